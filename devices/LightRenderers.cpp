// The base renderers: each call computes the next frame into the LED frame.

#include "devices/ZentraUSBDevice.h"

namespace quorix {
namespace {

// Pairs a colour with its intensity (0-255) in one LED entry; the channels themselves are not
// scaled here.
LedColour Entry(RgbColour c, unsigned intensity) { return {c.red, c.green, c.blue, uint8_t(intensity)}; }
RgbColour OwnColour(const LightSetting& s) { return {s.red, s.green, s.blue}; }

constexpr unsigned kColourStepSpectrum = 16;  // spectrum step per breath or blink
constexpr unsigned kWaveLedStep = 12;        // spectrum entries between neighbouring LEDs of a wave

}  // namespace

void CZentraUSBDevice::DrawBreathing(const LightSetting& s) {
    phase_ = StepPhase(s.direction, kBreathingLength, phase_, 1);
    // The phase reaches 0 once per 128-step breath in either direction, so the colour moves on
    // once per breath.
    if (phase_ == 0) {
        colourStep_ += kColourStepSpectrum;
        // colourStep_ runs 0, 16, ..., 192, and the step to 208 resets it to 0. Step 192 still
        // draws, because spectrum entry 192 repeats entry 0.
        if (colourStep_ > unsigned(kSpectrumCycle)) colourStep_ = 0;
    }
    const RgbColour c = s.multiColor ? SpectrumTable()[colourStep_ % kSpectrumLength] : OwnColour(s);
    // The curve value times the brightness, divided by 256. At the top brightness (255) and a
    // curve value of 255, this gives 254.
    FillFrame(Entry(c, BreathingTable()[phase_] * BrightnessOf(s.brightness) / 256));
}

void CZentraUSBDevice::DrawBreathingFourColours(const LightSetting& s) {
    phase_ = StepPhase(s.direction, kBreathingLength, phase_, 1);
    // Advances to the next of the four colours once per breath, wrapping from 3 to 0.
    if (phase_ == 0) colourStep_ = colourStep_ + 1 >= unsigned(kFourColourCount) ? 0 : colourStep_ + 1;
    const RgbColour c = FourColourTable()[colourStep_ % kFourColourCount];
    FillFrame(Entry(c, BreathingTable()[phase_] * BrightnessOf(s.brightness) / 256));
}

void CZentraUSBDevice::DrawStatic(const LightSetting& s) { FillFrame(Entry(OwnColour(s), BrightnessOf(s.brightness))); }

void CZentraUSBDevice::DrawSpectrum(const LightSetting& s) {
    phase_ = StepPhase(s.direction, kSpectrumCycle, phase_, 1);
    FillFrame(Entry(SpectrumTable()[phase_], BrightnessOf(s.brightness)));
}

void CZentraUSBDevice::DrawBlink(const LightSetting& s, bool fourColours) {
    const uint32_t now = EngineTimeMs();
    // Toggles every SpeedTicks(speed) * 200 ms of engine time: speed 0 gives 5600 ms and speed 4
    // gives 1400 ms. An out-of-range speed gives 0, so every call toggles. The unsigned
    // subtraction still measures correctly across a wrap of the engine clock.
    if (now - blinkTimeMs_ >= SpeedTicks(s.speed) * 200u) {
        blinkTimeMs_ = now;
        blinkOn_ = !blinkOn_;
        if (fourColours) {
            colourStep_ = colourStep_ + 1 >= unsigned(kFourColourCount) ? 0 : colourStep_ + 1;
        } else {
            colourStep_ += kColourStepSpectrum;
            // Unlike breathing, this uses >=, so 192 resets to 0 at once.
            if (colourStep_ >= unsigned(kSpectrumCycle)) colourStep_ = 0;
        }
    }
    if (!blinkOn_) {
        FillFrame({});
        return;
    }
    RgbColour c;
    if (fourColours) c = FourColourTable()[colourStep_ % kFourColourCount];
    else c = s.multiColor ? SpectrumTable()[colourStep_ % kSpectrumLength] : OwnColour(s);
    FillFrame(Entry(c, BrightnessOf(s.brightness)));
}

void CZentraUSBDevice::DrawWave(const LightSetting& s) {
    phase_ = StepPhase(s.direction, kSpectrumCycle, phase_, 1);
    const unsigned intensity = BrightnessOf(s.brightness);
    for (int i = 0; i < ledCount_; ++i)
        SetLedColour(i, Entry(SpectrumTable()[(phase_ + kWaveLedStep * unsigned(i)) % kSpectrumCycle], intensity));
}

// These wrappers read the current light setting and match the no-argument Renderer pointer the
// light thread calls. The effect sequence calls the Draw forms with its own settings.
void CZentraUSBDevice::RenderBreathing() { DrawBreathing(GetLightSetting()); }
void CZentraUSBDevice::RenderBreathingFourColours() { DrawBreathingFourColours(GetLightSetting()); }
void CZentraUSBDevice::RenderStatic() { DrawStatic(GetLightSetting()); }
void CZentraUSBDevice::RenderSpectrum() { DrawSpectrum(GetLightSetting()); }
void CZentraUSBDevice::RenderBlink() { DrawBlink(GetLightSetting(), false); }
void CZentraUSBDevice::RenderBlinkFourColours() { DrawBlink(GetLightSetting(), true); }
void CZentraUSBDevice::RenderOff() { FillFrame({}); }

}  // namespace quorix
