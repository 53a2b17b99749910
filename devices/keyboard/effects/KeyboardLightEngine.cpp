// The engine's input hand-over, restart initialisers, wave rows, key fade and glow effects.

#include "devices/keyboard/effects/KeyboardLightEngine.h"

#include <algorithm>

namespace quorix {

using namespace kbfx;

namespace {

// Saturates at zero instead of wrapping: Minus(200, 40) is 160 and Minus(20, 40) is 0.
constexpr uint8_t Minus(uint8_t v, unsigned d) { return v > d ? uint8_t(v - d) : 0; }
// Saturates at 255: Plus(200, 90) is 255, not the wrapped 34.
constexpr uint8_t Plus(uint8_t v, unsigned d) { return uint8_t(std::min(unsigned(v) + d, 255u)); }

// Glow neighbourhood: (column offset, row offset, added on press, taken on release).
struct GlowPlace {
    int dc, dr;
    uint8_t add, take;
};
// The twelve places around a key. The four direct neighbours gain 150 on press but lose only 15 on
// release. The eight places one step further gain 90, or 60 two columns away, and lose 90.
constexpr GlowPlace kGlowPlaces[] = {
    {0, -1, 150, 15}, {0, 1, 150, 15}, {-1, 0, 150, 15}, {1, 0, 150, 15},
    {0, -2, 90, 90},  {0, 2, 90, 90},  {-1, -1, 90, 90}, {1, -1, 90, 90},
    {-1, 1, 90, 90},  {1, 1, 90, 90},  {-2, 0, 60, 90},  {2, 0, 60, 90},
};

// Event kinds as the public calls take them; any other kind is dropped before queueing.
constexpr unsigned kPress = 1, kRelease = 2;
constexpr unsigned kBeatKey = 51;
// MarkWaveKey(kBeatKey) fires once the summed beat steps reach 71. With steps of 25 that happens
// on the third set (75).
constexpr int kBeatTotalLimit = 71;

}  // namespace

CKeyboardLightEngine::CKeyboardLightEngine() {
    // With both maps at kNoMap, no key index matches any position until SetKeyMaps arrives, so
    // position events are dropped until then.
    keyToLed_.fill(kNoMap);
    keyToPosition_.fill(kNoMap);
    // Matches ResetEffects, which also sets every column armed.
    armed_.fill(true);
}

bool CKeyboardLightEngine::DrawsMode(unsigned mode) { return (mode >= 1 && mode <= 27) || mode == 29 || mode == 30; }

unsigned CKeyboardLightEngine::FramePeriodTicks(unsigned mode, unsigned speed) {
    // A threshold of 0 still gives one tick per frame, so callers never get a zero period.
    return std::max(ModeThreshold(mode, speed), 1u);
}

// ---- input (any thread) ----

void CKeyboardLightEngine::SetKeyMaps(const KeyMap& keyToLed, const KeyMap& keyToPosition) {
    // Every setter writes under the lock and then raises the flag. A later call before the next
    // frame overwrites the earlier value, so only the newest maps, settings or groups reach the
    // engine.
    std::lock_guard lock(inboxLock_);
    inbox_.keyToLed = keyToLed;
    inbox_.keyToPosition = keyToPosition;
    inboxFull_.store(true, std::memory_order_release);
}

void CKeyboardLightEngine::SetAudioSettings(const AudioLightSetting& audio) {
    std::lock_guard lock(inboxLock_);
    inbox_.audio = audio;
    inboxFull_.store(true, std::memory_order_release);
}

void CKeyboardLightEngine::SetCustomColourGroups(std::vector<std::vector<CustomKeyColour>> groups) {
    std::lock_guard lock(inboxLock_);
    inbox_.customGroups = std::move(groups);
    inboxFull_.store(true, std::memory_order_release);
}

void CKeyboardLightEngine::SelectCustomGroup(int group) {
    std::lock_guard lock(inboxLock_);
    // Clamped because -1 in the inbox means "unchanged". A negative request selects group 0
    // instead of being lost.
    inbox_.customGroup = std::max(group, 0);
    inboxFull_.store(true, std::memory_order_release);
}

void CKeyboardLightEngine::RequestRestart() {
    std::lock_guard lock(inboxLock_);
    inbox_.restart = true;
    inboxFull_.store(true, std::memory_order_release);
}

void CKeyboardLightEngine::OnDeviceKeyEvent(int position, int kind) {
    // Range and kind are checked before taking the lock, so invalid events cost nothing and never
    // reach the queue.
    if (position < 0 || position >= kKeys || (kind != int(kPress) && kind != int(kRelease))) return;
    std::lock_guard lock(inboxLock_);
    // At most 256 events wait between two frames; later ones are dropped until TakeInbox empties
    // the queue.
    if (inbox_.keyEvents.size() >= kMaxQueuedKeyEvents) return;  // a burst nobody draws
    // The 0x100 tag marks a position rather than a key index; positions below 170 fit in the low
    // byte. For example, position 5 is queued as 0x105.
    inbox_.keyEvents.emplace_back(uint16_t(kPositionEvent | position), uint8_t(kind));
    inboxFull_.store(true, std::memory_order_release);
}

void CKeyboardLightEngine::TriggerKeyEffect(int key, int kind) {
    if (key < 0 || key >= kKeys || (kind != int(kPress) && kind != int(kRelease))) return;
    std::lock_guard lock(inboxLock_);
    if (inbox_.keyEvents.size() >= kMaxQueuedKeyEvents) return;
    inbox_.keyEvents.emplace_back(uint16_t(key), uint8_t(kind));
    inboxFull_.store(true, std::memory_order_release);
}

void CKeyboardLightEngine::OnAudioLevels(const uint32_t* levels, int count) {
    if (!levels || count <= 0) return;
    std::array<uint32_t, kAudioLevels> copy{};
    std::copy_n(levels, std::min(count, kAudioLevels), copy.begin());
    // Computed before locking to keep the locked section short. Each set's step is queued, while
    // the level array itself keeps only the newest set.
    const uint8_t step = BeatStep(copy);
    std::lock_guard lock(inboxLock_);
    inbox_.levels = copy;
    // Up to 4096 steps are kept, so the beat style loses none of the sets that arrive between
    // frames unless that many pile up.
    if (inbox_.beatSteps.size() < kMaxQueuedBeatSteps) inbox_.beatSteps.push_back(step);
    inboxFull_.store(true, std::memory_order_release);
}

void CKeyboardLightEngine::OnAudioBands(const uint32_t* values, int count) {
    if (!values || count <= 0) return;
    std::array<uint32_t, kAudioBands> copy{};
    // Bands beyond the sixth are ignored; missing ones stay 0.
    std::copy_n(values, std::min(count, kAudioBands), copy.begin());
    std::lock_guard lock(inboxLock_);
    inbox_.bands = copy;
    inboxFull_.store(true, std::memory_order_release);
}

void CKeyboardLightEngine::SetScreenColour(RgbColour c) {
    // Packed as 0xRRGGBB into one atomic word, so no lock is needed for a single value.
    screenColour_.store(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue, std::memory_order_relaxed);
}

// A zero seed is replaced because xorshift maps 0 to 0 forever.
void CKeyboardLightEngine::Seed(uint32_t seed) { random_ = seed ? seed : 0x2545F491u; }

// ---- hand-over (light thread) ----

void CKeyboardLightEngine::TakeInbox() {
    // Cheap check without the lock. Most frames find nothing waiting and skip the mutex entirely.
    if (!inboxFull_.load(std::memory_order_acquire)) return;
    Inbox in;
    {
        std::lock_guard lock(inboxLock_);
        // Swapping with a default Inbox empties the shared inbox in one step. All the work below
        // happens after the lock is released, so producers are not held up.
        std::swap(in, inbox_);
        // Cleared under the lock, so a setter that runs after the swap raises the flag again for
        // the next frame.
        inboxFull_.store(false, std::memory_order_relaxed);
    }
    if (in.keyToLed) keyToLed_ = *in.keyToLed;
    if (in.keyToPosition) keyToPosition_ = *in.keyToPosition;
    if (in.audio) audio_ = *in.audio;
    if (in.customGroups) customGroups_ = std::move(*in.customGroups);
    if (in.customGroup >= 0) customGroup_ = in.customGroup;
    // Restart runs before levels, bands and key events are applied, so this frame's input lands on
    // the fresh state rather than being wiped.
    if (in.restart) Restart(s_.mode);
    if (in.bands) bands_ = *in.bands;
    if (in.levels) {
        // The beat style takes every set at once; the other styles draw a frame from the newest.
        if (s_.mode == 21 && audio_.audioMode == 2) {
            for (uint8_t step : in.beatSteps) AddBeat(step);
        } else {
            levels_ = *in.levels;
        }
    }
    // The maps taken in this same hand-over are already installed, so position lookups use the
    // newest keyToPosition_.
    for (auto [code, kind] : in.keyEvents) {
        unsigned key = code;
        if (code & kPositionEvent) {
            const unsigned position = code & 0xFF;
            key = kKeys;
            // Linear search for the first key index with this position. Duplicate positions
            // resolve to the lowest index, and kNoMap (255) never equals a position below 170.
            for (unsigned j = 0; j < unsigned(kKeys); ++j)
                if (keyToPosition_[j] == position) {
                    key = j;
                    break;
                }
            if (key >= unsigned(kKeys)) continue;  // a position with no key index
        }
        ApplyKeyEvent(key, kind);
    }
}

void CKeyboardLightEngine::ApplyKeyEvent(unsigned key, unsigned kind) {
    // Only modes 25, 8, 4 and 6 react to keys; for other modes the events are consumed and
    // dropped. Modes 4 and 6 ignore releases.
    switch (s_.mode) {
    case 25: GlowAroundKey(key, kind); break;
    case 8: FlashKey(key, kind); break;
    case 4:
    case 6:
        if (kind == kPress) MarkWaveKey(key);
        break;
    default: break;
    }
}

uint8_t CKeyboardLightEngine::BeatStep(const std::array<uint32_t, kAudioLevels>& levels) {
    long long sum = 0;
    for (uint32_t x : levels) {
        // Each level is scaled by 600/2000 and turned into a quietness term. Level 0 gives 600,
        // 1000 gives 300, and 2000 gives 0.
        const long long y = (long long)x * 600 / 2000;
        sum += y > 600 ? 500 : 600 - y;
    }
    const long long m = sum / kAudioLevels;
    // The average term m is mapped to a step from 0 to 25. All levels at 0 give 0; all at 1000
    // give m = 300 and 25 - 12 = 13; all at 2000 give 25.
    return uint8_t(25 - m * 25 / 600);
}

void CKeyboardLightEngine::AddBeat(unsigned step) {
    beatTotal_ += int(step);
    if (beatTotal_ >= kBeatTotalLimit) {
        // The total restarts from 0 and the overshoot is dropped: 60 + 25 = 85 fires once and
        // leaves 0, not 14.
        beatTotal_ = 0;
        MarkWaveKey(kBeatKey);
    }
}

// ---- frame ----

void CKeyboardLightEngine::RenderFrame(const LightSetting& settings, uint32_t nowMs) {
    // The first frame and every mode change restart the effects before the inbox is taken, so
    // queued key events act on the new mode's state.
    const bool modeChanged = !started_ || settings.mode != lastMode_;
    // Settings are replaced every frame, so brightness and colour changes show without a restart.
    s_ = settings;
    if (modeChanged) {
        started_ = true;
        lastMode_ = settings.mode;
        Restart(settings.mode);
    }
    // Runs after s_ is set, because the restart and the beat check inside it read s_.mode.
    TakeInbox();
    // Counted for every frame, including frames that draw off.
    ++frames_;
    // Modes 8 and 25 share DrawGlow and differ only in how key events set the glow. Modes 5 and 30
    // share DrawTwinkle with steps 2 and 1 and have different initialisers. Modes 28 and above 30
    // draw off.
    switch (s_.mode) {
    case 1: DrawStaticRings(); break;
    case 2: DrawColumnBreathing(); break;
    case 3: DrawSpectrumCycle(); break;
    case 4: DrawKeyPress(); break;
    case 5: DrawTwinkle(2); break;
    case 6: DrawTravellingMarks(); break;
    case 7: DrawRain(); break;
    case 8: DrawGlow(); break;
    case 9: DrawColumnRainbow(); break;
    case 10: DrawHorizontalWave(); break;
    case 11: DrawConverge(); break;
    case 12: DrawFountain(); break;
    case 13: DrawPathWave(); break;
    case 14: DrawVerticalWave(); break;
    case 15: DrawKeyHueStep(); break;
    case 16: DrawRipple(); break;
    case 17: DrawFixedColour(); break;
    case 18: DrawRingRainbow(); break;
    case 19: DrawCustomColours(); break;
    case 20: DrawOff(); break;
    case 21: DrawMusic(); break;
    case 22: DrawScreenColour(); break;
    case 23: DrawBlink(false, nowMs); break;
    case 24: DrawSweep(); break;
    case 25: DrawGlow(); break;
    case 26: DrawBreathingFourColours(); break;
    case 27: DrawBlink(true, nowMs); break;
    case 29: DrawSnake(); break;
    case 30: DrawTwinkle(1); break;
    default: DrawOff(); break;
    }
}

// ---- restart ----

void CKeyboardLightEngine::Restart(unsigned mode) {
    // Every initialiser writes on top of cleared state; InitRipple and InitFountain rely on the
    // wave rows being empty.
    ResetEffects();
    switch (mode) {
    case 5: InitTwinkleColumns(); break;
    case 12: InitFountain(); break;
    case 16: InitRipple(); break;
    case 30: InitTwinkleDiagonals(); break;
    default: InitColumnHues(); break;  // 15, 19 and every other mode
    }
    // Undoes InitColumnHues for mode 24, so the sweep starts with every hue at 0.
    if (mode == 24) hue_.fill(0);
}

void CKeyboardLightEngine::ResetEffects() {
    phase_ = 0;
    step_ = 0;
    colourStep_ = 0;
    blinkOn_ = false;
    oddFrame_ = false;
    convergeStage_ = 0;
    convergeStep_ = 0;
    intensity_.fill(0);
    hue_.fill(0);
    hue2_.fill(0);
    phase2_.fill(0);
    glow_.fill(0);
    held_.fill(0);
    armed_.fill(true);
    levels_.fill(0);
    // Cleared so that a mode which writes only some keys does not keep colours from the previous
    // mode.
    frame_.fill({});
    ClearWaveRows();
}

void CKeyboardLightEngine::InitColumnHues() {
    const auto& offsets = ColumnHueOffsetTable();
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) {
            const uint8_t key = MatrixKey(c, r);
            // Empty matrix places (255) fail key < kKeys. A key that appears at several places
            // takes the offset of the last place visited, in column-then-row order.
            if (key < kKeys) hue_[key] = uint8_t(offsets[size_t(c)][size_t(r)] % kSpectrumCycle);
        }
}

void CKeyboardLightEngine::InitTwinkleColumns() {
    const auto& offsets = ColumnHueOffsetTable();
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) {
            const uint8_t key = MatrixKey(c, r);
            if (key >= kKeys) continue;
            phase2_[key] = uint8_t(offsets[size_t(c)][size_t(r)] % kFadeEnvelopeLength);
            // One random draw per key in column-then-row order, so the hues follow from the seed.
            hue2_[key] = RandomHue();
        }
}

void CKeyboardLightEngine::InitTwinkleDiagonals() {
    // Each diagonal starts one eighth of the envelope behind the one before, so the
    // twinkle runs across the keyboard.
    constexpr unsigned kDiagonalDelay = 8;
    const auto& diagonals = DiagonalTable();
    for (int g = 0; g < kDiagonals; ++g)
        for (uint8_t key : diagonals[size_t(g)])
            if (key < kKeys) {
                // Diagonal g starts at (192 - 8g mod 192) mod 192: g = 0 starts at 0, g = 1 at
                // 184, and g = 22 at 16.
                phase2_[key] = uint8_t((kFadeEnvelopeLength - (unsigned(g) * kDiagonalDelay) % kFadeEnvelopeLength) %
                                       kFadeEnvelopeLength);
                hue2_[key] = RandomHue();
            }
}

void CKeyboardLightEngine::InitRipple() {
    // A full column at each end of the layout, moving towards the other end.
    constexpr int kLeftEnd = 2, kRightEnd = 16;
    // Bits 0 to 5: all six rows of the column.
    constexpr uint8_t kAllRows = 0x3F;
    // ShiftWaveRows moves wave_[1] one column right and wave_[0] one column left per shift.
    wave_[1][kLeftEnd] = kAllRows;   // moves right
    wave_[0][kRightEnd] = kAllRows;  // moves left
}

void CKeyboardLightEngine::InitFountain() {
    constexpr int kFountainColumn = 9;
    // Bit 0 set in all four wave rows. As the rows shift, the mark spreads left, right and down;
    // the upward row drops it at once.
    for (auto& row : wave_) row[kFountainColumn] = 1;
}

// ---- wave rows ----

void CKeyboardLightEngine::MarkWaveKey(unsigned key) {
    const MatrixPlace p = FindInMatrix(key);
    if (!p.Valid()) return;
    // The bit is set in all four rows, so one mark spreads in every direction as the rows shift.
    for (auto& row : wave_) row[size_t(p.column)] |= uint8_t(1u << p.row);
}

void CKeyboardLightEngine::ApplyWaveRows() {
    for (int c = 0; c < kColumns; ++c) {
        // Bit r of the OR stands for matrix row r, whichever direction the bit came from.
        const unsigned mask = unsigned(wave_[0][size_t(c)] | wave_[1][size_t(c)] | wave_[2][size_t(c)] | wave_[3][size_t(c)]);
        // Bits 6 and 7 are not rows. Marks pushed past row 5 are ignored here.
        if (!(mask & 0x3F)) continue;
        for (int r = 0; r < kRows; ++r) {
            if (!(mask & (1u << r))) continue;
            const uint8_t key = MatrixKey(c, r);
            if (key >= kKeys) continue;
            // Covered keys are set to full intensity; dimming happens elsewhere through FadeAll.
            // With MultiColor, each frame under the wave picks a new hue.
            intensity_[key] = 255;
            if (Multi()) hue_[key] = RandomHue();
        }
    }
}

void CKeyboardLightEngine::ShiftWaveRows() {
    auto& left = wave_[0];
    auto& right = wave_[1];
    for (int c = 0; c + 1 < kColumns; ++c) left[size_t(c)] = left[size_t(c) + 1];
    left[kColumns - 1] = 0;
    for (int c = kColumns - 1; c > 0; --c) right[size_t(c)] = right[size_t(c) - 1];
    right[0] = 0;
    // Shifting right moves bits towards row 0; a bit leaving row 0 is lost.
    for (auto& m : wave_[2]) m = uint8_t(m >> 1);  // one keyboard row up
    // Shifting left moves bits towards row 5; past row 5 they are ignored and leave the byte after
    // bit 7.
    for (auto& m : wave_[3]) m = uint8_t(m << 1);  // one keyboard row down
}

void CKeyboardLightEngine::ClearWaveRows() {
    for (auto& row : wave_) row.fill(0);
}

bool CKeyboardLightEngine::WaveRowsEmpty() const {
    for (const auto& row : wave_)
        for (uint8_t m : row)
            if (m) return false;
    return true;
}

// ---- fade ----

uint8_t CKeyboardLightEngine::FadeStep(uint8_t v, unsigned mode) {
    if (mode == 0) {
        // Brighter keys fade faster. Starting at 255: 215, 175, 135, 95, 65, 35, 20, 12, then down
        // by 1 per step.
        if (v & 0x80) return Minus(v, 40);
        if (v & 0x40) return Minus(v, 30);
        if (v & 0x20) return Minus(v, 15);
        if (v > 16) return Minus(v, 8);
        return Minus(v, 1);
    }
    if (mode == 21) {
        // The masks are tried in order, and the first sharing any bit with v decides the step.
        // Starting at 255: 210, 165, 120, 75, 40, 5, 4.
        if (v & 0x90) return Minus(v, 45);
        if (v & 0x70) return Minus(v, 35);
        if (v & 0x60) return Minus(v, 30);
        if (v & 0x40) return Minus(v, 20);
        if (v & 0x20) return Minus(v, 10);
        if (v > 16) return Minus(v, 5);
        return Minus(v, 1);
    }
    // Other modes fade like mode 0, except that the 0x20 band loses 10 instead of 15.
    if (v & 0x80) return Minus(v, 40);
    if (v & 0x40) return Minus(v, 30);
    if (v & 0x20) return Minus(v, 10);
    if (v > 16) return Minus(v, 8);
    return Minus(v, 1);
}

void CKeyboardLightEngine::FadeAll(unsigned mode) {
    for (uint8_t& v : intensity_) v = FadeStep(v, mode);
}

// ---- glow ----

void CKeyboardLightEngine::FlashKey(unsigned key, unsigned kind) {
    if (key >= unsigned(kKeys)) return;
    intensity_[key] = 255;
    // The glow state records the event kind. A release also relights the key at 255 with a new
    // random hue.
    glow_[key] = uint8_t(kind);
    hue_[key] = RandomHue();
}

void CKeyboardLightEngine::GlowAroundKey(unsigned key, unsigned kind) {
    const MatrixPlace p = FindInMatrix(key);
    if (!p.Valid()) return;
    if (kind == kPress) {
        // On press the key goes to full and is marked held. Neighbours are raised with saturation:
        // 200 + 150 gives 255.
        intensity_[key] = 255;
        glow_[key] = 1;
        held_[key] = 1;
        for (const GlowPlace& g : kGlowPlaces) {
            // Places off the matrix return kEmpty and are skipped, so keys at the edges glow only
            // inward.
            const uint8_t k = MatrixKey(p.column + g.dc, p.row + g.dr);
            if (k >= kKeys) continue;
            intensity_[k] = Plus(intensity_[k], g.add);
            glow_[k] = 1;
        }
        return;
    }
    held_[key] = 0;
    // The released key's intensity is left unchanged; only its glow state switches to 2, and only
    // if no other held key is near.
    if (!IsNearHeldKey(p.column, p.row, key)) glow_[key] = 2;
    for (const GlowPlace& g : kGlowPlaces) {
        const int c = p.column + g.dc, r = p.row + g.dr;
        const uint8_t k = MatrixKey(c, r);
        // Places near another held key keep their intensity and glow, so releasing one key does
        // not dim a neighbour's glow.
        if (k >= kKeys || IsNearHeldKey(c, r, key)) continue;
        intensity_[k] = Minus(intensity_[k], g.take);
        glow_[k] = 2;
    }
}

// Checks the place itself and its twelve glow offsets for a held key other than key; places off
// the matrix count as not held.
bool CKeyboardLightEngine::IsNearHeldKey(int column, int row, unsigned key) const {
    auto heldOther = [&](int c, int r) {
        const uint8_t k = MatrixKey(c, r);
        return k < kKeys && k != key && held_[k];
    };
    if (heldOther(column, row)) return true;
    for (const GlowPlace& g : kGlowPlaces)
        if (heldOther(column + g.dc, row + g.dr)) return true;
    return false;
}

// ---- helpers ----

uint8_t CKeyboardLightEngine::Brightness() const { return BrightnessOf(s_.brightness); }

RgbColour CKeyboardLightEngine::Spectrum(unsigned hue) const {
    // Hues are kept inside the spectrum; an index past its end shows its last colour.
    return SpectrumTable()[std::min(hue, unsigned(kSpectrumLength - 1))];
}

void CKeyboardLightEngine::Put(unsigned key, RgbColour c, unsigned intensity) {
    // Intensity is capped at 255 to fit the byte.
    frame_[key] = {c.red, c.green, c.blue, uint8_t(std::min(intensity, 255u))};
}

void CKeyboardLightEngine::PutReactive(unsigned key) {
    const RgbColour c = Multi() ? Spectrum(hue_[key]) : OwnColour();
    // For example, brightness 200 and intensity 255 give 200 × 255 / 256 = 199.
    Put(key, c, unsigned(Brightness()) * intensity_[key] / 256);
}

unsigned CKeyboardLightEngine::Random(unsigned bound) {
    // xorshift32: fast, seedable, good enough for sparkles.
    uint32_t x = random_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random_ = x;
    // Random(0) returns 0 but still advances the state.
    return bound ? x % bound : 0;
}

// Hues fall in 0 to kSpectrumCycle - 1.
uint8_t CKeyboardLightEngine::RandomHue() { return uint8_t(Random(kSpectrumCycle)); }

}  // namespace quorix
