// The base renderers against the light tables, driven by hand on the test thread.

#include "DeviceTestUtil.h"

namespace quorix {
namespace {

using devtest::MakeDevice;

// Maps the arguments straight into the setting: light becomes brightness and fx becomes direction,
// and the colour defaults to {10, 20, 30}.
LightSetting Setting(uint8_t mode, uint8_t light, uint8_t speed, uint8_t fx, uint8_t multi,
                     RgbColour c = {10, 20, 30}) {
    LightSetting s;
    s.mode = mode;
    s.brightness = light;
    s.speed = speed;
    s.direction = fx;
    s.multiColor = multi;
    s.red = c.red;
    s.green = c.green;
    s.blue = c.blue;
    return s;
}

// Packs a colour with the intensity the renderers are expected to write, as the fourth member.
LedColour Entry(RgbColour c, uint8_t intensity) { return {c.red, c.green, c.blue, intensity}; }

// ASSERT stops at the first LED that differs, and the message names its index.
void ExpectAll(const CZentraUSBDevice& d, LedColour e) {
    for (int i = 0; i < d.GetLedCount(); ++i) ASSERT_EQ(d.GetLedColour(i), e) << "LED " << i;
}

class Renderers : public ::testing::Test {
protected:
    // A fresh 170-LED device per test, so renderer phase, colour step and blink state never carry
    // over between tests.
    std::unique_ptr<CZentraUSBDevice> d = MakeDevice(nullptr, 1);  // 170 LEDs
};

using RenderFn = void (CZentraUSBDevice::*)();
// Called through member pointers so one loop can run every renderer under the same setting.
const RenderFn kAllRenderers[] = {
    &CZentraUSBDevice::RenderBreathing, &CZentraUSBDevice::RenderBreathingFourColours,
    &CZentraUSBDevice::RenderStatic,    &CZentraUSBDevice::RenderSpectrum,
    &CZentraUSBDevice::RenderBlink,     &CZentraUSBDevice::RenderBlinkFourColours,
    &CZentraUSBDevice::RenderOff,
};

TEST_F(Renderers, LightZeroGivesIntensityZeroEverywhere) {
    for (RenderFn fn : kAllRenderers) {
        for (uint8_t multi : {0, 1}) {
            // A new device for each renderer and MultiColor value keeps phase, step and blink
            // state of one run out of the next.
            auto dev = MakeDevice(nullptr, 1);
            dev->SetLightSetting(Setting(0, 0, 5, 1, multi, {255, 255, 255}));
            // 300 calls go past the 128-call breathing cycle and the 192-phase spectrum walk
            // traced below, so brightness 0 is checked over whole cycles.
            for (int call = 0; call < 300; ++call) {
                ((*dev).*fn)();
                for (int i = 0; i < dev->GetLedCount(); ++i) ASSERT_EQ(dev->GetLedColour(i).intensity, 0);
            }
        }
    }
}

TEST_F(Renderers, LightFiveGivesFullIntensity) {
    const RgbColour own{10, 20, 30};
    // Mode 3, brightness 5, direction 1; the same device then runs the spectrum, whose first
    // forward call lands on phase 1.
    d->SetLightSetting(Setting(3, 5, 0, 1, 0, own));
    d->RenderStatic();
    ExpectAll(*d, Entry(own, 255));

    d->RenderSpectrum();
    ExpectAll(*d, Entry(SpectrumTable()[1], 255));

    d->SetLightSetting(Setting(4, 5, 5, 1, 0, own));  // speed 5: toggles on every call
    // The first toggle of a fresh device turns the blink on, so the own colour shows at full
    // intensity.
    d->RenderBlink();
    ASSERT_TRUE(d->BlinkOn());
    ExpectAll(*d, Entry(own, 255));

    // Breathing scales by breathing × brightness / 256: its peak (255) gives 254.
    auto b = MakeDevice(nullptr, 0);
    b->SetLightSetting(Setting(2, 5, 0, 1, 0, own));
    // 128 calls cover one whole breathing cycle, so the largest intensity seen is the scaled top
    // of the curve.
    unsigned peak = 0;
    for (int call = 0; call < 128; ++call) {
        b->RenderBreathing();
        peak = std::max<unsigned>(peak, b->GetLedColour(0).intensity);
    }
    EXPECT_EQ(peak, 255u * 255u / 256u);
}

TEST_F(Renderers, StaticUsesTheBrightnessTable) {
    // Brightness 0 to 5 each index the table; the tests above pin its ends, 0 giving intensity 0
    // and 5 giving 255.
    for (uint8_t light = 0; light < 6; ++light) {
        d->SetLightSetting(Setting(3, light, 0, 0, 0, {1, 2, 3}));
        d->RenderStatic();
        ExpectAll(*d, Entry({1, 2, 3}, BrightnessTable()[light]));
    }
}

TEST_F(Renderers, SpectrumWalksForwardOrBackward) {
    // Direction 0 walks backward, so the first call goes from phase 0 to 191, the last of the 192
    // phases.
    d->SetLightSetting(Setting(1, 5, 0, 0, 0));
    const unsigned backward[] = {191, 190, 189};
    for (unsigned expected : backward) {
        d->RenderSpectrum();
        EXPECT_EQ(d->RendererPhase(), expected);
        ExpectAll(*d, Entry(SpectrumTable()[expected], 255));
    }
    auto f = MakeDevice(nullptr, 0);
    f->SetLightSetting(Setting(1, 5, 0, 1, 0));
    for (unsigned expected : {1u, 2u, 3u}) {
        f->RenderSpectrum();
        ExpectAll(*f, Entry(SpectrumTable()[expected], 255));
    }
    // Three calls left the phase at 3; these 189 more bring it to 192, which wraps to 0.
    for (int i = 3; i < 192; ++i) f->RenderSpectrum();
    EXPECT_EQ(f->RendererPhase(), 0u);  // wrapped at 192
}

TEST_F(Renderers, BreathingFollowsTheCurveAndStepsColourAtEachWrap) {
    // With brightness 4 the intensity is the curve value × 201 / 256, and MultiColor 1 takes the
    // colour from the spectrum table, moving 16 entries at each wrap.
    d->SetLightSetting(Setting(2, 4, 0, 1, 1));
    // Call n leaves the phase at n, so the expected intensity reads the curve at that index while
    // the colour stays at step 0.
    for (int call = 1; call < 128; ++call) {
        d->RenderBreathing();
        ASSERT_EQ(d->GetLedColour(7), Entry(SpectrumTable()[0], uint8_t(BreathingTable()[size_t(call)] * 201 / 256)));
    }
    d->RenderBreathing();  // wraps to phase 0
    EXPECT_EQ(d->RendererStep(), 16u);
    d->RenderBreathing();
    EXPECT_EQ(d->GetLedColour(0), Entry(SpectrumTable()[16], uint8_t(BreathingTable()[1] * 201 / 256)));
    // Steps 0, 16, ..., 192, then back to 0.
    for (int wrap = 2; wrap <= 13; ++wrap)
        for (int call = 0; call < 128; ++call) d->RenderBreathing();
    // Each 128-call block starting at phase 1 holds exactly one wrap: 16 + 12 × 16 = 208 passes
    // 192, the last step, and goes back to 0.
    EXPECT_EQ(d->RendererStep(), 0u);
}

TEST_F(Renderers, BreathingFourColoursStepsThroughTheTable) {
    d->SetLightSetting(Setting(2, 5, 0, 1, 1));  // MultiColor does not matter here
    for (unsigned expected : {1u, 2u, 3u, 0u, 1u}) {
        for (int call = 0; call < 128; ++call) d->RenderBreathingFourColours();  // phases 1..127, then 0
        EXPECT_EQ(d->RendererPhase(), 0u);
        EXPECT_EQ(d->RendererStep(), expected);
        // At phase 0 the expected intensity is 0, so only the colour shows which of the four
        // entries the step picked.
        EXPECT_EQ(d->GetLedColour(3), Entry(FourColourTable()[expected], 0));
    }
    d->RenderBreathingFourColours();
    EXPECT_EQ(d->GetLedColour(3), Entry(FourColourTable()[1], uint8_t(BreathingTable()[1] * 255 / 256)));
}

// Blink through the light thread's step function: base mode 4, speed 0 (28 ticks per
// frame, toggle every 28 × 200 ms of engine time).
TEST_F(Renderers, BlinkTogglesAndStepsItsColour) {
    // Elapsed time carries across ticks: 100 ms then 5500 ms add up to the 5600 ms period, while
    // 5599 ms falls 1 ms short. The colour step moves by 16 at every toggle, on and off alike.
    d->SetLightSetting(Setting(4, 5, 0, 1, 1));
    struct Step {
        uint32_t ms;
        bool on;
        unsigned colourStep;
    } steps[] = {
        {5600, true, 16}, {100, true, 16}, {5500, false, 32}, {5600, true, 48}, {5599, true, 48},
    };
    for (const Step& s : steps) {
        d->LightTick(28, s.ms);
        EXPECT_EQ(d->BlinkOn(), s.on);
        EXPECT_EQ(d->RendererStep(), s.colourStep);
        // An off frame is the all-zero LedColour, not the colour at intensity 0.
        ExpectAll(*d, s.on ? Entry(SpectrumTable()[s.colourStep], 255) : LedColour{});
    }
    // The step goes back to 0 from 192.
    for (int i = 0; i < 9; ++i) d->LightTick(28, 5600);
    EXPECT_EQ(d->RendererStep(), 0u);
}

TEST_F(Renderers, BlinkFourColoursAndOwnColour) {
    // Speed 5 toggles on every call and brightness 3 gives intensity 153; the four-colour step
    // advances at each call, 1, 2, 3, then back to 0.
    d->SetLightSetting(Setting(4, 3, 5, 1, 0, {9, 8, 7}));
    const unsigned steps[] = {1, 2, 3, 0, 1};
    for (unsigned step : steps) {
        d->RenderBlinkFourColours();
        EXPECT_EQ(d->RendererStep(), step);
        ExpectAll(*d, d->BlinkOn() ? Entry(FourColourTable()[step], 153) : LedColour{});
    }
    auto own = MakeDevice(nullptr, 0);
    own->SetLightSetting(Setting(4, 3, 5, 1, 0, {9, 8, 7}));
    // With MultiColor 0 the own colour alternates with an all-zero frame, one per call.
    own->RenderBlink();
    ExpectAll(*own, Entry({9, 8, 7}, 153));
    own->RenderBlink();
    ExpectAll(*own, LedColour{});
}

TEST_F(Renderers, OffClearsTheFrame) {
    d->SetLightSetting(Setting(3, 5, 0, 0, 0, {1, 1, 1}));
    d->RenderStatic();
    d->RenderOff();
    ExpectAll(*d, LedColour{});
}

TEST_F(Renderers, LedColourOutOfRange) {
    auto m = MakeDevice(nullptr, 0);  // 15 LEDs
    const LedColour red{255, 0, 0, 255};
    // The device has 15 LEDs, so 15 is the first index past the end; out-of-range writes are
    // dropped and reads give the all-zero colour.
    for (int index : {-1, -1000, 15, 170, 100000}) {
        m->SetLedColour(index, red);
        EXPECT_EQ(m->GetLedColour(index), LedColour{}) << index;
    }
    // None of the rejected writes landed on a valid LED.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(m->GetLedColour(i), LedColour{});
    m->SetLedColour(14, red);
    EXPECT_EQ(m->GetLedColour(14), red);
}

TEST_F(Renderers, LightRecordWordsRoundTrip) {
    // Bytes are read low first: word 0 gives mode 1 and brightness 2, the top byte of word 1 is
    // blue, and the low byte of word 3 is oldMode.
    d->SetLightRecord(0x04030201, 0x08070605, 0x0C0B0A09, 0xFFFF0E0D);
    const LightSetting s = d->GetLightSetting();
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.brightness, 2);
    EXPECT_EQ(s.blue, 8);
    EXPECT_EQ(s.oldMode, 0x0E);
    // Only the low half of the last word comes back, so 0xFFFF0E0D returns as 0x0E0D.
    EXPECT_EQ(d->GetLightRecord(), (std::array<uint32_t, 4>{0x04030201, 0x08070605, 0x0C0B0A09, 0x0E0D}));
}

TEST(ReactiveBuffers, KeyFadeMarqueeAndClear) {
    auto d = MakeDevice(nullptr, 1);
    auto& m = d->MarqueeBuffer();
    m[0] = 1;
    m[22] = 2;
    // A left rotation moves each byte down one place and byte 0 wraps round to index 22; the right
    // rotation after it undoes this.
    d->RotateMarquee(0x100);  // low byte 0: left
    EXPECT_EQ(d->MarqueeBuffer()[0], 0);
    EXPECT_EQ(d->MarqueeBuffer()[21], 2);
    EXPECT_EQ(d->MarqueeBuffer()[22], 1);
    d->RotateMarquee(1);  // right
    EXPECT_EQ(d->MarqueeBuffer()[0], 1);
    EXPECT_EQ(d->MarqueeBuffer()[22], 2);

    d->MarkPressedLeds();  // marquee byte 0 set (bytes 0-8 are looked at)
    EXPECT_EQ(d->KeyIntensities()[0], 255);
    EXPECT_EQ(d->KeyIntensities()[22], 0);
    // The step down depends on both the mode and the current value: mode 0 takes 40 from 255, 30
    // from 100 and 8 from 20, and 0 stays 0.
    struct Fade {
        int mode;
        uint8_t from, to;
    } fades[] = {{0, 255, 215}, {0, 100, 70}, {0, 40, 25}, {0, 20, 12}, {0, 3, 2}, {0, 0, 0},
                 {21, 0x90, 0x90 - 45}, {21, 0x60, 0x60 - 35}, {21, 0x41, 0x41 - 35}, {21, 15, 14},
                 {21, 17, 0} /* 0x10 falls by 45: saturates at 0 */, {21, 1, 0}, {5, 0x80, 0x58}, {5, 0x21, 0x17}, {5, 17, 9}};
    for (const Fade& f : fades) {
        d->KeyIntensities()[5] = f.from;
        d->StepKeyIntensity(5, f.mode);
        EXPECT_EQ(d->KeyIntensities()[5], f.to) << "mode " << f.mode << " from " << int(f.from);
    }
    // Indices -1 and 170 lie outside the 170 LEDs; they are called only to show that the calls
    // return.
    d->StepKeyIntensity(-1, 0);
    d->StepKeyIntensity(170, 0);
    // Clears the key intensities and the marquee bytes together.
    d->ClearEffectBuffers();
    EXPECT_EQ(d->KeyIntensities()[0], 0);
    EXPECT_EQ(d->MarqueeBuffer()[0], 0);
}

}  // namespace
}  // namespace quorix
