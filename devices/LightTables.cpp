/*
 * Holds the light engine's constant tables and the lookups the renderers use. The breathing curve
 * and the spectrum are built from shorter halves and ramps into function-local statics, once, on
 * first use. The other tables are constant arrays returned by reference. The clamped lookups and
 * StepPhase keep any index or phase a caller passes within its table.
 */
#include "devices/LightTables.h"

namespace quorix {
namespace {

constexpr std::array<uint8_t, kBrightnessLevels> kBrightness = {0, 51, 102, 153, 201, 255};

// The rising half of the breathing curve; the falling half mirrors it.
constexpr std::array<uint8_t, 64> kBreathRise = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

constexpr std::array<uint8_t, 32> kRampUp = {1,   3,   5,   7,   10,  14,  18,  22,  26,  32,  38,
                                             44,  50,  57,  65,  73,  81,  89,  99,  109, 119, 129,
                                             140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<uint8_t, 32> kRampDown = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124,
                                               114, 104, 94,  85,  77,  69,  61,  53,  47,  41,  35,
                                               29,  24,  20,  16,  12,  8,   6,   4,   2,   0};

constexpr std::array<RgbColour, kFourColourCount> kFourColours = {
    RgbColour{0, 255, 180}, RgbColour{0, 255, 0}, RgbColour{255, 255, 255}, RgbColour{255, 0, 0}};

constexpr std::array<uint8_t, kSpeedLevels> kSpeedTicks = {28, 23, 18, 13, 7};
constexpr std::array<uint8_t, kSpeedLevels> kEffectTicks = {8, 5, 3, 1, 0};

std::array<uint8_t, kBreathingLength> MakeBreathing() {
    std::array<uint8_t, kBreathingLength> t{};
    for (int i = 0; i < 64; ++i) {
        // Entries 0-63 follow kBreathRise and 64-127 mirror it, so entries 63 and 64 are both 255
        // and entry 127 is back at 0.
        t[i] = kBreathRise[i];
        t[64 + i] = kBreathRise[63 - i];
    }
    return t;
}

std::array<RgbColour, kSpectrumLength> MakeSpectrum() {
    std::array<RgbColour, kSpectrumLength> t{};
    // Each of the six 32-entry segments holds one channel at 255, one at 0 and one moving. kRampUp
    // rises in the red-to-yellow, green-to-cyan and blue-to-magenta segments, and kRampDown falls
    // in the other three.
    for (int i = 0; i < 32; ++i) {
        const uint8_t u = kRampUp[i], d = kRampDown[i];
        t[i] = {255, u, 0};
        t[32 + i] = {d, 255, 0};
        t[64 + i] = {0, 255, u};
        t[96 + i] = {0, d, 255};
        t[128 + i] = {u, 0, 255};
        t[160 + i] = {255, 0, d};
    }
    // Entries 192-199 repeat entries 0-7, so indexes just past the 192-entry cycle continue from
    // red.
    for (int i = 0; i < 8; ++i) t[192 + i] = t[i];
    return t;
}

}  // namespace

const std::array<uint8_t, kBrightnessLevels>& BrightnessTable() { return kBrightness; }

const std::array<uint8_t, kBreathingLength>& BreathingTable() {
    // Built on the first call; C++ initialises a function-local static only once, even when
    // threads call concurrently.
    static const auto table = MakeBreathing();
    return table;
}

const std::array<RgbColour, kSpectrumLength>& SpectrumTable() {
    static const auto table = MakeSpectrum();
    return table;
}

const std::array<RgbColour, kFourColourCount>& FourColourTable() { return kFourColours; }
const std::array<uint8_t, kSpeedLevels>& SpeedTable() { return kSpeedTicks; }
const std::array<uint8_t, kSpeedLevels>& EffectThresholdTable() { return kEffectTicks; }

// Light levels above 5 read the top entry (255), and speeds above 4 give 0 ticks.
uint8_t BrightnessOf(unsigned light) { return kBrightness[light < kBrightnessLevels ? light : kBrightnessLevels - 1]; }
unsigned SpeedTicks(unsigned speed) { return speed < kSpeedLevels ? kSpeedTicks[speed] : 0; }
unsigned EffectTicks(unsigned speed) { return speed < kSpeedLevels ? kEffectTicks[speed] : 0; }

unsigned StepPhase(unsigned direction, unsigned limit, unsigned phase, unsigned step) {
    // A zero limit leaves 0 as the only phase.
    if (limit == 0) return 0;
    if (direction != 0) {
        phase += step;
        // Forward: an overshoot wraps to 0, not to the remainder. With limit 192 and step 5, phase
        // 190 becomes 0.
        return phase >= limit ? 0 : phase;
    }
    // Backward: a phase above the limit is clamped to it, and 0 becomes the limit before the step.
    // With limit 128 and step 1 the phases run 2, 1, 0, 127. A step larger than the phase stops at
    // 0.
    if (phase > limit) phase = limit;
    if (phase == 0) phase = limit;
    return phase >= step ? phase - step : 0;
}

}  // namespace quorix
