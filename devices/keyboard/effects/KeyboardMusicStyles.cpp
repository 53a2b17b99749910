// The music styles of the keyboard light engine (mode 21), fed by the audio levels.
// Every style draws one frame from the levels stored since the last frame and clears them.

#include "devices/keyboard/effects/KeyboardLightEngine.h"

#include <algorithm>

namespace quorix {

using namespace kbfx;

namespace {

// Length of the hue cycle; every phase and hue value in these styles wraps at it.
constexpr unsigned kCycle = kSpectrumCycle;
constexpr uint8_t kPeakMin = 10;  // a key this bright outside the bar shows as a falling peak

// A level mapped onto 600 (silence) .. 0 (full scale); styles that do not keep negative
// values (louder than full scale) use 500 for them.
long long LevelValue(uint32_t x, bool keepNegative) {
    // Integer mapping: level 0 gives 600, 1000 gives 300, 2000 gives 0 and 2500 gives -150, which
    // becomes 500 unless keepNegative is set.
    const long long v = 600 - (long long)x * 600 / 2000;
    return v < 0 && !keepNegative ? 500 : v;
}

// One line of the matrix for the bar styles: the places from the base end to the tip end.
struct Line {
    // Places are stored base first, so place i + 1 is the tip-side neighbour of place i. Both
    // arrays have kColumns slots, so a line holds at most kColumns places.
    std::array<uint8_t, kColumns> keys{};
    std::array<int, kColumns> at{};  // column or row of each place
    int count = 0;
};

Line ColumnLine(int column) {  // base row 5, tip row 0
    Line l;
    // Walks from the bottom row upward, so the first place is the base; `at` records each place's
    // row.
    for (int r = kRows - 1; r >= 0; --r) {
        l.keys[size_t(l.count)] = MatrixKey(column, r);
        l.at[size_t(l.count++)] = r;
    }
    return l;
}

// Both ends are included, stepping one column towards tipColumn. For example, RowLine(r, 8, 0)
// holds columns 8, 7 .. 0, nine places.
Line RowLine(int row, int baseColumn, int tipColumn) {
    Line l;
    const int dir = tipColumn >= baseColumn ? 1 : -1;
    for (int c = baseColumn;; c += dir) {
        l.keys[size_t(l.count)] = MatrixKey(c, row);
        l.at[size_t(l.count++)] = c;
        if (c == tipColumn) break;
    }
    return l;
}

// Band values: consecutive groups of levels, each summed and divided by 3.
std::array<uint32_t, kAudioBands> Bands(const std::array<uint32_t, kAudioLevels>& levels, const BandGroups& groups) {
    std::array<uint32_t, kAudioBands> bands{};
    size_t next = 0;
    // Each band takes the next groups.sizes[b] levels. Once the levels run out, later bands sum
    // nothing and stay 0. For example, levels 300, 600 and 900 in a group of three give 1800 / 3 =
    // 600.
    for (size_t b = 0; b < bands.size(); ++b) {
        unsigned long long sum = 0;
        for (unsigned i = 0; i < groups.sizes[b] && next < levels.size(); ++i) sum += levels[next++];
        bands[b] = uint32_t(std::min<unsigned long long>(sum / 3, UINT32_MAX));
    }
    return bands;
}

}  // namespace

void CKeyboardLightEngine::DrawMusic() {
    // Styles 0 and 4 share the column walk, and styles 5 and 6 share the band walk.
    switch (audio_.audioMode) {
    case 0: MusicBarsColumns(0); break;
    case 1: MusicBarsSplitRows(); break;
    case 2: MusicBeats(); break;
    case 3: MusicRings(); break;
    case 4: MusicBarsColumns(4); break;
    case 5: MusicBarsBands(5); break;
    case 6: MusicBarsBands(6); break;
    default: MusicBarsColumns(0); break;  // unknown styles show the first one
    }
    // Cleared after drawing, so the next frame sees only levels stored after this one.
    levels_.fill(0);
}

// The common bar walk: fade each key unless its tip-side neighbour still shines, then
// show the bar, falling peaks and background.
template <typename Inside, typename Fore>
static void WalkBar(const Line& line, std::array<uint8_t, CKeyboardLightEngine::kKeys>& intensity, uint8_t fadeGuard,
                    unsigned b, RgbColour background, Inside inside, Fore fore,
                    std::array<KeyLight, CKeyboardLightEngine::kKeys>& frame) {
    for (int i = 0; i < line.count; ++i) {
        const uint8_t k = line.keys[size_t(i)];
        // A place with no key is skipped, and a missing neighbour never guards.
        if (k >= CKeyboardLightEngine::kKeys) continue;
        const bool last = i + 1 == line.count;
        const uint8_t next = last ? kEmpty : line.keys[size_t(i) + 1];
        // The neighbour is drawn after this key, so its intensity here is the one left by the
        // previous frame. While that is at least fadeGuard, this key does not fade, so a bar
        // empties from the tip towards the base.
        const bool guarded = !last && next < CKeyboardLightEngine::kKeys && intensity[next] >= fadeGuard;
        if (!guarded) intensity[k] = CKeyboardLightEngine::FadeStep(intensity[k], 21);
        const int at = line.at[size_t(i)];
        if (inside(at)) {
            // Keys inside the bar are reset to full intensity every frame. Their alpha b * 255 /
            // 256 gives 254 at brightness 255.
            intensity[k] = 255;
            const RgbColour c = fore(at, k);
            frame[k] = {c.red, c.green, c.blue, uint8_t(b * 255 / 256)};
        } else if (intensity[k] >= kPeakMin) {
            const RgbColour c = fore(at, k);
            // A falling peak keeps the bar colour, with alpha scaled by its remaining intensity: b
            // 255 and intensity 128 give 127.
            frame[k] = {c.red, c.green, c.blue, uint8_t(b * intensity[k] / 256)};
        } else {
            // Below kPeakMin the key shows the background at full brightness b.
            frame[k] = {background.red, background.green, background.blue, uint8_t(b)};
        }
    }
}

void CKeyboardLightEngine::MusicBarsColumns(int style) {
    constexpr unsigned kColumnHueStep = 10;
    const unsigned b = Brightness();
    const RgbColour bg{audio_.bkRed, audio_.bkGreen, audio_.bkBlue};
    const RgbColour fg{audio_.fgRed, audio_.fgGreen, audio_.fgBlue};
    const bool seven = audio_.sevenColor != 0;
    // Only style 0 moves the phase, by 1 per frame in s_.direction. Style 4 colours each key from
    // hue_ instead.
    if (style == 0) phase_ = StepPhase(s_.direction, kCycle, phase_, 1);
    unsigned hue = phase_;
    for (int c = 0; c < kColumns; ++c) {
        const Line line = ColumnLine(c);
        if (style == 0) {
            // Each column is 10 further round the hue, so column 0 already uses phase_ + 10.
            hue = (hue + kColumnHueStep) % kCycle;
            const long long v = LevelValue(levels_[size_t(c)], true);
            // The bar covers rows h .. 5. Level 1000 gives v 300 and h 4, lighting rows 4 and 5.
            // Full scale gives h 1, and silence gives h 7 with nothing lit. Above full scale v
            // goes negative and h truncates to 0, lighting the whole column.
            const long long h = (v + 100) * 6 / 600;
            const RgbColour fore = seven ? Spectrum(hue) : fg;
            WalkBar(line, intensity_, kPeakMin, b, bg, [&](int r) { return r >= h; },
                    [&](int, uint8_t) { return fore; }, frame_);
            continue;
        }
        // Style 4: a single flash per column at the level's height, armed again once the
        // column's bottom key has faded.
        const unsigned level = (step_ + unsigned(c) + 1) % kAudioLevels;
        const long long v = LevelValue(levels_[level], true);
        const long long h = (v + 100) * 6 / 600;
        int flashRow = -1;
        if (armed_[size_t(c)] && h < kRows) {
            // The flash takes the first existing key at or below row h, towards the base, with a
            // negative h counting as row 0. The column is disarmed only when such a key exists.
            for (int r = int(std::max<long long>(h, 0)); r < kRows; ++r)
                if (MatrixKey(c, r) < kKeys) {
                    flashRow = r;
                    break;
                }
            if (flashRow >= 0) armed_[size_t(c)] = false;
        }
        // Uses a fade guard of 5 instead of kPeakMin. Non-flash keys only fade or show as peaks.
        WalkBar(line, intensity_, 5, b, bg, [&](int r) { return r == flashRow; },
                [&](int, uint8_t k) { return seven ? Spectrum(hue_[k]) : fg; }, frame_);
        const uint8_t bottom = MatrixKey(c, kRows - 1);
        // Checked after this frame's walk. A flash on the bottom row (intensity 255) therefore
        // keeps the column disarmed until that key drops below kPeakMin.
        if (bottom >= kKeys || intensity_[bottom] < kPeakMin) armed_[size_t(c)] = true;
    }
}

void CKeyboardLightEngine::MusicBarsSplitRows() {
    constexpr unsigned kColumnHueStep = 7;
    // Each row holds two bars growing outwards from the middle: the left one walks columns 8 down
    // to 0, the right one 9 up to 22.
    constexpr int kLeftBase = 8, kLeftTip = 0, kRightBase = 9, kRightTip = 22;
    const unsigned b = Brightness();
    const RgbColour bg{audio_.bkRed, audio_.bkGreen, audio_.bkBlue};
    const RgbColour fg{audio_.fgRed, audio_.fgGreen, audio_.fgBlue};
    const bool seven = audio_.sevenColor != 0;
    // step_ rotates which level the left bars read; the right bars always read level 2r + 1.
    step_ = StepPhase(s_.direction, kAudioLevels, step_, 1);
    phase_ = StepPhase(s_.direction, kCycle, phase_, 1);
    // The colour depends on the column, 7 per column further round from phase_.
    auto fore = [&](int c, uint8_t) { return seven ? Spectrum((phase_ + kColumnHueStep * unsigned(c + 1)) % kCycle) : fg; };
    for (int r = 0; r < kRows; ++r) {
        const long long vl = LevelValue(levels_[(step_ + 3u * unsigned(r + 1)) % kAudioLevels], false);
        const long long vr = LevelValue(levels_[size_t(2 * r + 1)], false);
        // On this scale silence gives 14 and full scale gives 2. Full scale lights left columns 2
        // .. 8 and right columns 9 .. 19 (21 - 2). Level 1000 gives v 300 and 8, lighting left
        // column 8 and right columns 9 .. 13.
        const long long a = (vl + 100) * 12 / 600;
        const long long e = (vr + 100) * 12 / 600;
        WalkBar(RowLine(r, kLeftBase, kLeftTip), intensity_, kPeakMin, b, bg,
                [&](int c) { return a <= c && c <= kLeftBase; }, fore, frame_);
        WalkBar(RowLine(r, kRightBase, kRightTip), intensity_, kPeakMin, b, bg,
                [&](int c) { return kRightBase <= c && c <= 21 - e; }, fore, frame_);
    }
}

void CKeyboardLightEngine::MusicBarsBands(int style) {
    const unsigned b = Brightness();
    const RgbColour bg{audio_.bkRed, audio_.bkGreen, audio_.bkBlue};
    const RgbColour fg{audio_.fgRed, audio_.fgGreen, audio_.fgBlue};
    const bool seven = audio_.sevenColor != 0;
    phase_ = StepPhase(s_.direction, kCycle, phase_, 1);
    const auto bands = Bands(levels_, style == 5 ? BandGroupsStyle5() : BandGroupsStyle6());
    for (int r = 0; r < kRows; ++r) {
        if (style == 5) {
            constexpr unsigned kColumnHueStep = 3;
            // The bottom row shows band 0 and the top row the last band.
            const long long v = LevelValue(bands[size_t(kRows - 1 - r)], false);
            // The bar covers columns 0 .. w. Full scale gives 23 - 3 = 20, v 300 gives 23 - 15 =
            // 8, and silence gives -3, lighting nothing.
            const long long w = 23 - (v + 100) * 23 / 600;
            WalkBar(RowLine(r, 0, kColumns - 1), intensity_, kPeakMin, b, bg, [&](int c) { return c <= w; },
                    [&](int c, uint8_t) {
                        return seven ? Spectrum((phase_ + kColumnHueStep * unsigned(c + 1)) % kCycle) : fg;
                    },
                    frame_);
            continue;
        }
        // Style 6: rows alternate their direction; the hue moves on with every coloured key.
        constexpr unsigned kKeyHueStep = 2;
        const long long v = LevelValue(bands[size_t(r)], false);
        // w runs from 0 at full scale to 23 in silence. With v 300, w is 11: odd rows light
        // columns 0 .. 12, and even rows light columns 11 onwards, walking from the right end.
        const long long w = v * 23 / 600;
        unsigned hue = phase_;
        // The hue advances by 2 on each call, that is, for each key drawn in the bar colour,
        // inside or peak. It restarts from phase_ on every row.
        auto fore = [&](int, uint8_t) {
            if (!seven) return fg;
            hue = (hue + kKeyHueStep) % kCycle;
            return Spectrum(hue);
        };
        if (r % 2) WalkBar(RowLine(r, 0, kColumns - 1), intensity_, kPeakMin, b, bg, [&](int c) { return c <= 23 - w; }, fore, frame_);
        else WalkBar(RowLine(r, kColumns - 1, 0), intensity_, kPeakMin, b, bg, [&](int c) { return c >= w; }, fore, frame_);
    }
}

void CKeyboardLightEngine::MusicBeats() {
    constexpr unsigned kHueStep = 9;
    const unsigned b = Brightness();
    const RgbColour bg{audio_.bkRed, audio_.bkGreen, audio_.bkBlue};
    const RgbColour fg{audio_.fgRed, audio_.fgGreen, audio_.fgBlue};
    // Wave rows are applied and shifted before the fade. Each key then fades and turns its own
    // stored hue by 9 per frame, independently of the phase.
    ApplyWaveRows();
    ShiftWaveRows();
    for (unsigned k = 0; k < unsigned(kKeys); ++k) {
        intensity_[k] = FadeStep(intensity_[k], 21);
        hue_[k] = uint8_t((hue_[k] + kHueStep) % kCycle);
        if (intensity_[k] >= kPeakMin) Put(k, audio_.sevenColor ? Spectrum(hue_[k]) : fg, b * intensity_[k] / 256);
        else Put(k, bg, b);
    }
}

void CKeyboardLightEngine::MusicRings() {
    constexpr unsigned kRingHueStep = 9;
    constexpr long long kQuietRings = 20;
    const unsigned b = Brightness();
    long long sum = 0;
    for (uint32_t x : levels_) sum += LevelValue(x, false);
    // The average value (0 .. 600) is mapped onto 0 .. 20: an average of 300 gives 10, and levels
    // above full scale count as 500.
    const long long quiet = (sum / kAudioLevels) * kQuietRings / 600;  // 0 loud .. 20 silent
    // The quieter the sound, the faster the hue turns: the phase steps by quiet, 0 to 20, each
    // frame.
    phase_ = StepPhase(s_.direction, kCycle, phase_, unsigned(std::clamp<long long>(quiet, 0, kQuietRings)));
    unsigned hue = phase_;
    int n = 0;
    for (const auto& band : RingBandTable()) {
        // Each band in the ring table is 9 further round the hue than the one before; n counts
        // bands, not keys.
        hue = (hue + kRingHueStep) % kCycle;
        for (uint8_t key : band) {
            const uint8_t k = MapRingKey(key);
            if (k >= kKeys) continue;
            // The first 20 - quiet bands light fully and take the current hue: quiet 10 lights
            // bands 0 .. 9, and silence lights none. Later bands fade with FadeStep(..., 0).
            if (n < kQuietRings - quiet) {
                intensity_[k] = 255;
                hue_[k] = uint8_t(hue);
            } else {
                intensity_[k] = FadeStep(intensity_[k], 0);
            }
            // Always drawn in spectrum colours; sevenColor and the foreground colour are not
            // consulted.
            Put(k, Spectrum(hue_[k]), b * intensity_[k] / 256);
        }
        ++n;
    }
}

}  // namespace quorix
