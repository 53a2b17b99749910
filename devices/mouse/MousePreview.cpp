// The mouse's preview renderers (light thread): the page shows them; the mouse lights itself
// from its settings record. They work on seven LED columns: column i (0-5) holds LEDs i and
// 13 - i, column 6 holds LEDs 6, 14 and 7.

#include "devices/ZentraMouseDevice.h"

#include <algorithm>

namespace quorix {
namespace {

// Each column holds up to three LEDs; -1 marks an unused slot.
constexpr int kColumns = 7;
constexpr std::array<std::array<int, 3>, kColumns> kColumnLeds = {
    {{0, 13, -1}, {1, 12, -1}, {2, 11, -1}, {3, 10, -1}, {4, 9, -1}, {5, 8, -1}, {6, 14, 7}}};
constexpr unsigned kWaveColumnStep = 7;      // wave: entries between neighbouring columns
constexpr unsigned kMarqueeColumnStep = 12;  // marquee: spectrum entries between columns
constexpr int kReactiveStep = 15;
constexpr int kWaveCurveLength = 96;

// Rises over entries 0-47 and falls back over 48-95 through the same values.
const std::array<uint8_t, kWaveCurveLength>& WaveCurve() {
    // Built once on first use. Entries i and 95 − i are the same value, so the curve wraps
    // smoothly at 96.
    static const std::array<uint8_t, kWaveCurveLength> curve = [] {
        constexpr uint8_t rise[48] = {22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
                                      77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
                                      158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};
        std::array<uint8_t, kWaveCurveLength> c{};
        for (int i = 0; i < 48; ++i) {
            c[size_t(i)] = rise[i];
            c[size_t(95 - i)] = rise[i];
        }
        return c;
    }();
    return curve;
}

// The colour goes out with the intensity as its fourth byte; intensities above 255 are clamped to
// 255.
LedColour Entry(RgbColour c, unsigned intensity) { return {c.red, c.green, c.blue, uint8_t(std::min(intensity, 255u))}; }
RgbColour OwnColour(const LightSetting& s) { return {s.red, s.green, s.blue}; }

}  // namespace

// LEDs with index -1 or at or beyond ledCount_ are skipped; with 14 LEDs, column 6 lights only
// LEDs 6 and 7.
void CZentraMouseDevice::SetColumn(int column, const LedColour& entry) {
    for (int led : kColumnLeds[size_t(column)])
        if (led >= 0 && led < ledCount_) SetLedColour(led, entry);
}

CZentraUSBDevice::LightMode CZentraMouseDevice::CurrentLightMode() const {
    const LightSetting s = GetLightSetting();
    LightMode m;
    // The speed setting decides how many ticks pass between frames.
    m.threshold = SpeedTicks(s.speed);
    switch (s.mode) {
    case 0: m.renderer = &CZentraUSBDevice::RenderDevice1; break;
    case 1: m.renderer = &CZentraUSBDevice::RenderSpectrum; break;
    case 2: m.renderer = &CZentraUSBDevice::RenderBreathing; break;
    case 3: m.renderer = &CZentraUSBDevice::RenderStatic; break;
    case 4: m.renderer = &CZentraUSBDevice::RenderBlink; break;
    case 5: m.renderer = &CZentraUSBDevice::RenderDevice2; break;
    case 6: m.renderer = &CZentraUSBDevice::RenderDevice3; break;
    case 7: m.renderer = &CZentraUSBDevice::RenderBreathingFourColours; break;
    case 8: m.renderer = &CZentraUSBDevice::RenderBlinkFourColours; break;
    case 9: m.renderer = &CZentraUSBDevice::RenderOff; break;
    // Modes above 9 keep the LightMode's default renderer.
    default: break;  // the custom effect sequence
    }
    return m;
}

void CZentraMouseDevice::RenderDevice1() {
    const LightSetting s = GetLightSetting();
    // A restart request is consumed here, and the wave begins again from phase 0.
    if (previewRestart_.exchange(false)) wavePhase_ = 0;
    wavePhase_ = StepPhase(s.direction, kSpectrumCycle, wavePhase_, 1);
    const unsigned bright = BrightnessOf(s.brightness);
    for (int c = 0; c < kColumns; ++c) {
        // Neighbouring columns read 7 entries apart: at phase 10, column 3 reads entry 31.
        const unsigned at = wavePhase_ + kWaveColumnStep * unsigned(c);
        if (s.multiColor)
            SetColumn(c, Entry(SpectrumTable()[at % kSpectrumCycle], bright));
        else
            SetColumn(c, Entry(OwnColour(s), WaveCurve()[at % kWaveCurveLength] * bright / 255));
    }
}

void CZentraMouseDevice::RenderDevice2() {
    const LightSetting s = GetLightSetting();
    if (previewRestart_.exchange(false)) {
        ClearEffectBuffers();
        wavePhase_ = 0;
    }
    auto& marquee = MarqueeBuffer();
    // An empty marquee is seeded with one set entry so the rotation always has something to move.
    if (std::all_of(marquee.begin(), marquee.end(), [](uint8_t b) { return b == 0; })) marquee[0] = 1;
    MarkPressedLeds();
    RotateMarquee(s.direction);
    wavePhase_ = StepPhase(s.direction, kSpectrumCycle, wavePhase_, 1);
    const unsigned bright = BrightnessOf(s.brightness);
    for (int c = 0; c < kColumns; ++c) {
        // Each column's key intensity advances one frame before it is read below.
        StepKeyIntensity(c, 0);
        const RgbColour colour =
            s.multiColor ? SpectrumTable()[(wavePhase_ + kMarqueeColumnStep * unsigned(c)) % kSpectrumCycle] : OwnColour(s);
        SetColumn(c, Entry(colour, KeyIntensities()[size_t(c)] * bright / 255));
    }
}

void CZentraMouseDevice::RenderDevice3() {
    const LightSetting s = GetLightSetting();
    const unsigned bright = BrightnessOf(s.brightness);
    // TriggerReactive changes the same LED states from another call, so both work under
    // effectLock_.
    std::lock_guard lock(effectLock_);
    if (previewRestart_.exchange(false)) reactive_.fill({});
    // The loop is bounded by kMaxLedCount as well as ledCount_, so the reactive_ array is never
    // overrun.
    for (int led = 0; led < ledCount_ && led < kMaxLedCount; ++led) {
        Reactive& r = reactive_[size_t(led)];
        if (r.rising) {
            // A rising LED climbs 15 per frame and turns to falling once it reaches 255; from 250
            // it goes to 255 and stops rising.
            r.level = uint8_t(std::min(r.level + kReactiveStep, 255));
            r.rising = r.level < 255;
        } else {
            // A falling LED drops 15 per frame and stays at 0.
            r.level = uint8_t(std::max(r.level - kReactiveStep, 0));
        }
        const RgbColour colour = s.multiColor ? SpectrumTable()[r.hue % kSpectrumCycle] : OwnColour(s);
        SetLedColour(led, Entry(colour, r.level * bright / 255));
    }
}

void CZentraMouseDevice::TriggerReactive() {
    std::lock_guard lock(effectLock_);
    for (int led = 0; led < ledCount_ && led < kMaxLedCount; ++led) {
        // A xorshift step; each LED gets its own random hue within the spectrum cycle.
        random_ ^= random_ << 13;
        random_ ^= random_ >> 17;
        random_ ^= random_ << 5;
        // Every LED starts rising from its current level; the next renders carry it up and back
        // down.
        reactive_[size_t(led)].rising = true;
        reactive_[size_t(led)].hue = uint8_t(random_ % kSpectrumCycle);
    }
}

}  // namespace quorix
