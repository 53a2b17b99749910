// The pattern renderers of the keyboard light engine: one frame each.

#include "devices/keyboard/effects/KeyboardLightEngine.h"

#include <algorithm>

namespace quorix {

using namespace kbfx;

namespace {

// Hue indices are stepped or reduced against this limit before they reach Spectrum, for example
// (hue + 7) % kCycle turns 188 into 3.
constexpr unsigned kCycle = kSpectrumCycle;  // hues run 0..191
constexpr unsigned kHalf = kHalfBreathLength;

}  // namespace

// Value-initialises every key, so colour and intensity both go to zero. DrawBlink uses this for
// its dark half.
void CKeyboardLightEngine::DrawOff() { frame_.fill({}); }

// A single colour paints every key the same. In multi-colour each ring band gets one hue, taking
// 150, 138, 126 and so on outward. With twelve bands the last hue is 18, so the reset to 150 only
// comes into play if there are more bands. MapRingKey lets through only keys that lie on the path.
void CKeyboardLightEngine::DrawStaticRings() {
    const unsigned b = Brightness();
    if (!Multi()) {
        for (unsigned k = 0; k < unsigned(kKeys); ++k) Put(k, OwnColour(), b);
        return;
    }
    // Rings around key 49, from spectrum entry 150 down by 12 per ring.
    constexpr int kFirstHue = 150, kRingStep = 12;
    int hue = kFirstHue;
    for (const auto& band : RingBandTable()) {
        for (uint8_t key : band) {
            const uint8_t k = MapRingKey(key);
            if (k < kKeys) Put(k, Spectrum(unsigned(hue)), b);
        }
        hue -= kRingStep;
        if (hue < 0 || hue >= int(kCycle)) hue = kFirstHue;
    }
}

// The phase moves forward one step per frame whatever the direction, and wraps at
// kBreathingLength. Intensity is the table value times the brightness divided by 256, so a table
// value of 128 at brightness 200 gives 100. In multi-colour, column c takes spectrum entry 7c.
void CKeyboardLightEngine::DrawColumnBreathing() {
    constexpr unsigned kColumnHueStep = 7;
    phase_ = phase_ + 1 >= unsigned(kBreathingLength) ? 0 : phase_ + 1;
    const unsigned intensity = BreathingTable()[phase_] * unsigned(Brightness()) / 256;
    for (int c = 0; c < kColumns; ++c) {
        const RgbColour colour = Multi() ? Spectrum(kColumnHueStep * unsigned(c)) : OwnColour();
        for (int r = 0; r < kRows; ++r) {
            const uint8_t key = MatrixKey(c, r);
            if (key < kKeys) Put(key, colour, intensity);
        }
    }
}

// Every key shows the same hue. StepPhase moves it one place per frame in the set direction,
// within the 0..191 cycle.
void CKeyboardLightEngine::DrawSpectrumCycle() {
    phase_ = StepPhase(s_.direction, kCycle, phase_, 1);
    const RgbColour c = Spectrum(phase_);
    const unsigned b = Brightness();
    for (unsigned k = 0; k < unsigned(kKeys); ++k) Put(k, c, b);
}

// The marked rows are applied and then cleared, not shifted, so a press lights only its own key
// and then fades by FadeAll(4). DrawTravellingMarks and DrawRipple shift the rows instead, which
// makes their marks travel.
void CKeyboardLightEngine::DrawKeyPress() {
    ApplyWaveRows();
    ClearWaveRows();
    FadeAll(4);
    for (unsigned k = 0; k < unsigned(kKeys); ++k) PutReactive(k);
}

// Each path key has its own place in the fade envelope, advanced by step each frame. On passing
// the end it wraps by one subtraction and takes a new random hue. step must therefore stay below
// kFadeEnvelopeLength to keep pos in range.
void CKeyboardLightEngine::DrawTwinkle(unsigned step) {
    const unsigned b = Brightness();
    const auto& envelope = FadeEnvelopeTable();
    for (uint8_t key : PathOrderTable()) {
        if (key >= kKeys) continue;
        unsigned pos = phase2_[key] + step;
        if (pos >= unsigned(kFadeEnvelopeLength)) {
            pos -= kFadeEnvelopeLength;
            hue2_[key] = RandomHue();
        }
        phase2_[key] = uint8_t(pos);
        Put(key, Multi() ? Spectrum(hue2_[key]) : OwnColour(), envelope[pos] * b / 256);
    }
}

// The marks move one place per frame and fade by 6. Every key's stored hue also advances 7 per
// frame, so a lit trail changes colour as it fades.
void CKeyboardLightEngine::DrawTravellingMarks() {
    constexpr unsigned kHueStep = 7;
    ApplyWaveRows();
    ShiftWaveRows();
    FadeAll(6);
    for (unsigned k = 0; k < unsigned(kKeys); ++k) {
        hue_[k] = uint8_t((hue_[k] + kHueStep) % kCycle);
        PutReactive(k);
    }
}

// Six drops fall per frame. A random index picks a path position from the random-order table, and
// that position gives the key. The key is set to full intensity with a random hue, and everything
// then fades by 7.
void CKeyboardLightEngine::DrawRain() {
    constexpr int kDropsPerFrame = 6;
    for (int i = 0; i < kDropsPerFrame; ++i) {
        const uint8_t pathPosition = RandomOrderTable()[Random(kPathKeys)];
        const uint8_t key = PathOrderTable()[pathPosition];
        if (key >= kKeys) continue;
        intensity_[key] = 255;
        hue_[key] = RandomHue();
    }
    FadeAll(7);
    for (unsigned k = 0; k < unsigned(kKeys); ++k) PutReactive(k);
}

// glow_ 1 raises a key by 15 up to 255, so 250 becomes 255. glow_ 2 lowers it by 5, and at zero
// the key returns to state 0, so 3 goes to 0 and stops. A key in state 0 keeps its intensity.
void CKeyboardLightEngine::DrawGlow() {
    constexpr unsigned kRise = 15, kFall = 5;
    for (unsigned k = 0; k < unsigned(kKeys); ++k) {
        if (glow_[k] == 1) {
            intensity_[k] = uint8_t(std::min(intensity_[k] + kRise, 255u));
        } else if (glow_[k] == 2) {
            intensity_[k] = intensity_[k] > kFall ? uint8_t(intensity_[k] - kFall) : 0;
            if (!intensity_[k]) glow_[k] = 0;
        }
        PutReactive(k);
    }
}

// Neighbouring columns sit two hues apart. At phase 190, column 3 shows (190 + 6) % 192 = 4.
void CKeyboardLightEngine::DrawColumnRainbow() {
    constexpr unsigned kColumnStep = 2;
    phase_ = StepPhase(s_.direction, kCycle, phase_, 1);
    const unsigned b = Brightness();
    for (int c = 0; c < kColumns; ++c) {
        const RgbColour colour = Spectrum((phase_ + kColumnStep * unsigned(c)) % kCycle);
        for (int r = 0; r < kRows; ++r) {
            const uint8_t key = MatrixKey(c, r);
            if (key < kKeys) Put(key, colour, b);
        }
    }
}

// The wave family: the phase walks the spectrum (MultiColor) or the half breath; each
// place of the walked table is offset by a fixed step from the one before, wrapping
// inside the table.
void CKeyboardLightEngine::DrawHorizontalWave() {
    // In multi-colour the limit is 192. At phase 190 the first column takes hue 191 and the next
    // takes (191 + 7) % 192 = 6. In single colour the half-breath values start at 22, so at
    // brightness 255 no column goes below 255 * 22 / 256 = 21.
    constexpr unsigned kStep = 7;
    const unsigned limit = Multi() ? kCycle : kHalf;
    phase_ = StepPhase(s_.direction, limit, phase_, 1);
    const unsigned b = Brightness();
    unsigned i = (phase_ + 1) % limit;
    for (int c = 0; c < kColumns; ++c) {
        const RgbColour colour = Multi() ? Spectrum(i) : OwnColour();
        const unsigned intensity = Multi() ? b : b * HalfBreathTable()[i] / 256;
        for (int r = 0; r < kRows; ++r) {
            const uint8_t key = MatrixKey(c, r);
            if (key < kKeys) Put(key, colour, intensity);
        }
        i = (i + kStep) % limit;
    }
}

void CKeyboardLightEngine::DrawVerticalWave() {
    // Here each row, not each column, moves 24 places further along the walked table. In
    // multi-colour starting from 0, the rows take hues 0, 24, 48 and so on.
    constexpr unsigned kStep = 24;
    const unsigned limit = Multi() ? kCycle : kHalf;
    phase_ = StepPhase(s_.direction, limit, phase_, 1);
    const unsigned b = Brightness();
    unsigned i = (phase_ + 1) % limit;
    for (int r = 0; r < kRows; ++r) {
        const RgbColour colour = Multi() ? Spectrum(i) : OwnColour();
        const unsigned intensity = Multi() ? b : b * HalfBreathTable()[i] / 256;
        for (int c = 0; c < kColumns; ++c) {
            const uint8_t key = MatrixKey(c, r);
            if (key < kKeys) Put(key, colour, intensity);
        }
        i = (i + kStep) % limit;
    }
}

void CKeyboardLightEngine::DrawPathWave() {
    // The offset grows by 5 for each key in path order, so the colour or brightness moves along
    // the path rather than across rows or columns.
    constexpr unsigned kStep = 5;
    const unsigned limit = Multi() ? kCycle : kHalf;
    phase_ = StepPhase(s_.direction, limit, phase_, 1);
    const unsigned b = Brightness();
    unsigned i = (phase_ + 1) % limit;
    for (uint8_t key : PathOrderTable()) {
        if (key >= kKeys) continue;
        if (Multi()) Put(key, Spectrum(i), b);
        else Put(key, OwnColour(), b * HalfBreathTable()[i] / 256);
        i = (i + kStep) % limit;
    }
}

void CKeyboardLightEngine::DrawConverge() {
    // Stage 0 lights one converge row per frame, empty rows included, and runs until it has gone
    // past the last row.
    constexpr unsigned kLastRow = kConvergeRows - 1;
    constexpr unsigned kPairSteps = 30;
    // Key 72 gates the move from stage 1 to stage 2. Key 69 is where the travelling marks begin,
    // and key 115 is where they are expected to end.
    constexpr unsigned kGateKey = 72, kStartKey = 69, kEndKey = 115;
    auto light = [&](uint8_t key) {
        if (key >= kKeys) return;
        intensity_[key] = 255;
        if (Multi()) hue_[key] = RandomHue();
    };
    switch (convergeStage_) {
    case 0:
        for (uint8_t key : ConvergeTable()[convergeStep_]) light(key);
        if (++convergeStep_ > kLastRow) {
            convergeStage_ = 1;
            convergeStep_ = 0;
        }
        break;
    case 1:
        // Steps 0 to 30 light a pair each, cycling through the pair table by step %
        // kConvergePairs. After that the stage waits until key 72 has faded to 0 before the marks
        // start.
        if (convergeStep_ <= kPairSteps) {
            for (uint8_t key : ConvergePairTable()[convergeStep_ % kConvergePairs]) light(key);
            ++convergeStep_;
        } else if (intensity_[kGateKey] == 0) {
            convergeStage_ = 2;
            convergeStep_ = 0;
        }
        break;
    case 2:
        MarkWaveKey(kStartKey);
        convergeStage_ = 3;
        break;
    case 3:
        ApplyWaveRows();
        ShiftWaveRows();
        // The marks never reach the end key from every start; an empty set of rows ends
        // the stage as well, so the animation always comes round again.
        if (intensity_[kEndKey] || WaveRowsEmpty()) convergeStage_ = 4;
        break;
    default:
        // The last stage waits until the end key has faded out. It then clears the rows and starts
        // again at stage 0, step 0.
        if (intensity_[kEndKey] == 0) {
            convergeStage_ = 0;
            convergeStep_ = 0;
            ClearWaveRows();
        }
        break;
    }
    // Every stage fades by 11 each frame, so keys lit by earlier stages die away while later ones
    // run.
    FadeAll(11);
    for (unsigned k = 0; k < unsigned(kKeys); ++k) PutReactive(k);
}

// The marks move only on every second frame, while fading runs on every frame.
void CKeyboardLightEngine::DrawFountain() {
    constexpr int kColumn = 9;
    oddFrame_ = !oddFrame_;
    if (oddFrame_) {
        // The bits of column 9 from the four wave rows are ORed together. When the result is
        // exactly 1 or 64, that bit is copied into column 9 of every row.
        const unsigned all = unsigned(wave_[0][kColumn] | wave_[1][kColumn] | wave_[2][kColumn] | wave_[3][kColumn]);
        if (all == 1 || all == 64)
            for (auto& row : wave_) row[kColumn] |= uint8_t(all);
        ApplyWaveRows();
        ShiftWaveRows();
        // Nothing left to travel (a restart in between): start again from the top.
        if (WaveRowsEmpty()) InitFountain();
    }
    FadeAll(12);
    for (unsigned k = 0; k < unsigned(kKeys); ++k) PutReactive(k);
}

// Each key keeps its own hue and adds 1 per frame modulo 192. The gaps between keys' hues stay the
// same.
void CKeyboardLightEngine::DrawKeyHueStep() {
    const unsigned b = Brightness();
    for (unsigned k = 0; k < unsigned(kKeys); ++k) {
        hue_[k] = uint8_t((hue_[k] + 1) % kCycle);
        Put(k, Spectrum(hue_[k]), b);
    }
}

void CKeyboardLightEngine::DrawRipple() {
    // The ripple is seeded again before the marks are applied whenever none are left, so it
    // restarts without a blank frame.
    if (WaveRowsEmpty()) InitRipple();
    ApplyWaveRows();
    ShiftWaveRows();
    FadeAll(16);
    for (unsigned k = 0; k < unsigned(kKeys); ++k) PutReactive(k);
}

void CKeyboardLightEngine::DrawFixedColour() {
    // zzccMode 1 to 3 pick hues 25, 70 and 95. Any other value, 0 included, keeps 174.
    unsigned hue = 174;
    switch (s_.zzccMode) {
    case 1: hue = 25; break;
    case 2: hue = 70; break;
    case 3: hue = 95; break;
    default: break;
    }
    const RgbColour c = Spectrum(hue);
    const unsigned b = Brightness();
    for (unsigned k = 0; k < unsigned(kKeys); ++k) Put(k, c, b);
}

void CKeyboardLightEngine::DrawRingRainbow() {
    // Ring bands sit seven hues apart from the centre out. At phase 189 the bands take 189, 4, 11
    // and so on.
    constexpr unsigned kRingStep = 7;
    phase_ = StepPhase(s_.direction, kCycle, phase_, 1);
    const unsigned b = Brightness();
    unsigned hue = phase_;
    for (const auto& band : RingBandTable()) {
        for (uint8_t key : band) {
            const uint8_t k = MapRingKey(key);
            if (k < kKeys) Put(k, Spectrum(hue), b);
        }
        hue = (hue + kRingStep) % kCycle;
    }
}

void CKeyboardLightEngine::DrawCustomColours() {
    const unsigned b = Brightness();
    static const std::vector<CustomKeyColour> kNone;
    // A group index outside the stored groups gives the empty list. Because of the size_t cast, a
    // negative index lands there too.
    const auto& list = size_t(customGroup_) < customGroups_.size() ? customGroups_[size_t(customGroup_)] : kNone;
    for (unsigned k = 0; k < unsigned(kKeys); ++k) {
        // Keys past the end of the list take a value-initialised colour, which is black. Alpha is
        // not used here.
        const CustomKeyColour c = k < list.size() ? list[k] : CustomKeyColour{};
        Put(k, {c.red, c.green, c.blue}, b);
    }
}

void CKeyboardLightEngine::DrawScreenColour() {
    // The screen colour is held as one packed word, with red in bits 16-23, green in bits 8-15 and
    // blue in bits 0-7. It is read with a relaxed atomic load.
    const uint32_t packed = screenColour_.load(std::memory_order_relaxed);
    const RgbColour c{uint8_t(packed >> 16), uint8_t(packed >> 8), uint8_t(packed)};
    const unsigned b = Brightness();
    for (unsigned k = 0; k < unsigned(kKeys); ++k) Put(k, c, b);
}

void CKeyboardLightEngine::DrawBlink(bool fourColours, uint32_t nowMs) {
    constexpr unsigned kColourStep = 16;
    // The on and off halves each last SpeedTicks(speed) * 200 ms, so 3 ticks gives 600 ms each.
    // The unsigned subtraction keeps this working when the millisecond counter wraps.
    if (nowMs - blinkTimeMs_ >= SpeedTicks(s_.speed) * 200u) {
        blinkTimeMs_ = nowMs;
        blinkOn_ = !blinkOn_;
        if (fourColours) colourStep_ = (colourStep_ + 1) % kFourColourCount;
        else colourStep_ = colourStep_ + kColourStep >= kCycle ? 0 : colourStep_ + kColourStep;
    }
    if (!blinkOn_) {
        DrawOff();
        return;
    }
    RgbColour c;
    if (fourColours) c = FourColourTable()[colourStep_ % kFourColourCount];
    else c = Multi() ? Spectrum(colourStep_) : OwnColour();
    const unsigned b = Brightness();
    for (unsigned k = 0; k < unsigned(kKeys); ++k) Put(k, c, b);
}

void CKeyboardLightEngine::DrawBreathingFourColours() {
    // The colour moves on to the next of the four each time the phase comes back to 0.
    phase_ = StepPhase(s_.direction, kBreathingLength, phase_, 1);
    if (phase_ == 0) colourStep_ = (colourStep_ + 1) % kFourColourCount;
    const RgbColour c = FourColourTable()[colourStep_ % kFourColourCount];
    const unsigned intensity = BreathingTable()[phase_] * unsigned(Brightness()) / 256;
    for (unsigned k = 0; k < unsigned(kKeys); ++k) Put(k, c, intensity);
}

void CKeyboardLightEngine::DrawSweep() {
    constexpr unsigned kFall = 5, kHueStep = 3;
    constexpr unsigned kLastHue = kCycle - 1;  // hues stop here, inside the spectrum
    // The min below keeps the row index inside the table even if the phase were kSweepRows or
    // more.
    phase_ = StepPhase(s_.direction, kSweepRows, phase_, 1);
    for (uint8_t key : SweepTable()[std::min(phase_, unsigned(kSweepRows - 1))]) {
        if (key >= kKeys) continue;
        intensity_[key] = 255;
        hue_[key] = 0;
    }
    const unsigned b = Brightness();
    // Every key fades by 5 and moves 3 hues further, stopping at 191. In multi-colour a key's age
    // shows as its hue at full brightness. In single colour it shows as falling intensity.
    for (unsigned k = 0; k < unsigned(kKeys); ++k) {
        if (intensity_[k]) intensity_[k] = intensity_[k] > kFall ? uint8_t(intensity_[k] - kFall) : 0;
        hue_[k] = uint8_t(std::min(hue_[k] + kHueStep, kLastHue));
        if (Multi()) Put(k, Spectrum(hue_[k]), b);
        else Put(k, OwnColour(), b * intensity_[k] / 256);
    }
}

void CKeyboardLightEngine::DrawSnake() {
    constexpr uint8_t kHeadIntensity = 254;
    constexpr unsigned kHueStep = 3;
    const auto& order = SerpentineOrderTable();
    // The head walks the places that hold a key, forwards or backwards, and wraps.
    constexpr unsigned kPlaces = kOrderLength;
    // The head moves at most kPlaces places and stops on the first one that holds a key. If none
    // do, it ends where it started and the check below leaves the head unlit.
    for (unsigned tries = 0; tries < kPlaces; ++tries) {
        step_ = s_.direction ? (step_ + 1) % kPlaces : (step_ + kPlaces - 1) % kPlaces;
        if (order[step_] < kKeys) break;
    }
    const uint8_t head = order[step_];
    if (head < kKeys) {
        intensity_[head] = kHeadIntensity;
        // The hue follows the head's place, so step 70 gives (70 * 3) % 192 = 18.
        hue_[head] = uint8_t((step_ * kHueStep) % kCycle);
    }
    FadeAll(29);
    for (unsigned k = 0; k < unsigned(kKeys); ++k) PutReactive(k);
}

}  // namespace quorix
