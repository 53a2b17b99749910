#pragma once
// Constant tables of the software light engine: brightness, breathing curve, the 200-entry
// spectrum, the four-colour table and the ticks-per-frame speed tables.

#include <array>
#include <cstdint>

namespace quorix {

struct RgbColour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const RgbColour&) const = default;
};

inline constexpr int kBrightnessLevels = 6;
inline constexpr int kBreathingLength = 128;
inline constexpr int kSpectrumLength = 200;
inline constexpr int kSpectrumCycle = 192;  // the part of the spectrum the renderers walk
inline constexpr int kFourColourCount = 4;
inline constexpr int kSpeedLevels = 5;

// Light (0-5) -> intensity 0-255.
const std::array<uint8_t, kBrightnessLevels>& BrightnessTable();
// Rises 0..255 over entries 0-63, falls back over 64-127.
const std::array<uint8_t, kBreathingLength>& BreathingTable();
// Red -> yellow -> green -> cyan -> blue -> magenta -> red, then entries 0-7 again.
const std::array<RgbColour, kSpectrumLength>& SpectrumTable();
const std::array<RgbColour, kFourColourCount>& FourColourTable();
// Ticks per frame by Speed 0-4 (28, 23, 18, 13, 7); 0 for any other speed.
const std::array<uint8_t, kSpeedLevels>& SpeedTable();
// Ticks per frame of a custom effect sequence entry by its speed 0-4 (8, 5, 3, 1, 0).
const std::array<uint8_t, kSpeedLevels>& EffectThresholdTable();

// Table lookups with out-of-range indexes clamped (brightness) or mapped to 0 (speeds).
uint8_t BrightnessOf(unsigned light);
unsigned SpeedTicks(unsigned speed);
unsigned EffectTicks(unsigned speed);

// One step of a renderer phase: forwards (wrapping to 0 at limit) when direction is
// non-zero, else backwards (a phase at or above the limit is clamped to limit first, and
// 0 steps back to limit - step).
unsigned StepPhase(unsigned direction, unsigned limit, unsigned phase, unsigned step);

}  // namespace quorix
