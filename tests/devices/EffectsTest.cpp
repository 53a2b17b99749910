// Custom effect sequence and per-LED light list, stepped by hand with LightTick.

#include "DeviceTestUtil.h"

namespace quorix {
namespace {

using devtest::MakeDevice;

// Builds an effect-sequence entry with direction 1 and brightness 5 by default. timeMs is how long
// the entry stays before the sequence moves on, as AdvancesAfterItsTimeAndWraps traces.
LightEffectFrame Frame(uint8_t mode, RgbColour c, int32_t timeMs, uint8_t speed = 4, uint8_t brightness = 5) {
    LightEffectFrame f;
    f.mode = mode;
    f.brightness = brightness;
    f.speed = speed;  // 4: a frame every tick
    f.direction = 1;
    f.red = c.red;
    f.green = c.green;
    f.blue = c.blue;
    f.time = timeMs;
    return f;
}

// A base setting with brightness and speed 5. With kModeWithoutRenderer the effect sequence alone
// sets the LEDs; with mode 3 it gives the static colour under an LED list.
LightSetting Record(uint8_t mode, RgbColour c = {0, 0, 0}) {
    LightSetting s;
    s.mode = mode;
    s.brightness = 5;
    s.speed = 5;
    s.red = c.red;
    s.green = c.green;
    s.blue = c.blue;
    return s;
}

// One entry of a per-LED list, marked present. When multi is 1 the tests expect spectrum hues;
// when it is 0 they expect the given colour.
LightSetting Led(uint8_t mode, uint8_t speed, uint8_t multi, RgbColour c = {200, 100, 50}, uint8_t brightness = 5) {
    LightSetting s;
    s.mode = mode;
    s.brightness = brightness;
    s.speed = speed;
    s.multiColor = multi;
    s.red = c.red;
    s.green = c.green;
    s.blue = c.blue;
    s.present = 1;
    return s;
}

constexpr uint8_t kModeWithoutRenderer = 9;

// Times add up across ticks. After 1 + 98 = 99 ms the LED is still red, and the next 1 ms reaches
// 100 ms and moves to blue. 50 ms of blue and 30 ms of white then wrap back to position 0, and a
// full 100 ms later blue shows again.
TEST(EffectSequence, AdvancesAfterItsTimeAndWraps) {
    auto d = MakeDevice(nullptr, 0);
    d->SetLightSetting(Record(kModeWithoutRenderer));
    const RgbColour red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255};
    d->SetEffectSequence({Frame(1, red, 100), Frame(1, blue, 50), Frame(1, white, 30)});
    struct Step {
        uint32_t ms;
        int position;
        RgbColour colour;
    } steps[] = {
        {1, 0, red},   {98, 0, red},   {1, 1, blue},  {49, 1, blue}, {1, 2, white},
        {29, 2, white}, {1, 0, red} /* wrapped */, {100, 1, blue},
    };
    for (const Step& s : steps) {
        d->LightTick(1, s.ms);
        EXPECT_EQ(d->GetEffectSequencePosition(), s.position) << "at " << d->EngineTimeMs();
        EXPECT_EQ(d->GetLedColour(0), (LedColour{s.colour.red, s.colour.green, s.colour.blue, 255}))
            << "at " << d->EngineTimeMs();
    }
}

// With no sequence set, a tick clears LED 3's colour to the default.
TEST(EffectSequence, EmptySequenceIsOffAndEntriesUseTheirThreshold) {
    auto d = MakeDevice(nullptr, 0);
    d->SetLightSetting(Record(kModeWithoutRenderer));
    d->SetLedColour(3, {1, 2, 3, 4});
    d->LightTick();
    EXPECT_EQ(d->GetLedColour(3), LedColour{});

    // Speed 0: one frame per 8 ticks.
    d->SetEffectSequence({Frame(1, {9, 9, 9}, 100000, 0)});
    for (int i = 0; i < 7; ++i) d->LightTick();
    EXPECT_EQ(d->GetLedColour(3), LedColour{});
    d->LightTick();
    EXPECT_EQ(d->GetLedColour(3), (LedColour{9, 9, 9, 255}));
}

TEST(EffectSequence, WaveAndSpectrumEntries) {
    auto d = MakeDevice(nullptr, 0);
    d->SetLightSetting(Record(kModeWithoutRenderer));
    d->SetEffectSequence({Frame(4, {}, 1000), Frame(5, {}, 1000)});
    d->LightTick();  // wave: phase 1, LED i at 1 + 12 i
    for (int i = 0; i < 15; ++i) {
        // The index is taken modulo 192; for LED 14 it is 1 + 168 = 169.
        const RgbColour c = SpectrumTable()[size_t((1 + 12 * i) % 192)];
        EXPECT_EQ(d->GetLedColour(i), (LedColour{c.red, c.green, c.blue, 255})) << i;
    }
    d->LightTick(1, 1000);  // spectrum cycle: every LED the same entry
    const LedColour first = d->GetLedColour(0);
    for (int i = 1; i < 15; ++i) EXPECT_EQ(d->GetLedColour(i), first);
}

// A device with no backend on row 0, with static green as its base, so LEDs outside a list must
// show Static().
class LedList : public ::testing::Test {
protected:
    void SetUp() override {
        d->SetLightSetting(Record(3, green));  // static green under the list
    }
    LedColour Static() const { return {green.red, green.green, green.blue, 255}; }
    RgbColour green{0, 255, 0};
    std::unique_ptr<CZentraUSBDevice> d = MakeDevice(nullptr, 0);
};

// LED 2 at speed 0 grows by 4 per tick, and its alpha is the breathing table entry at 4 × step
// scaled by 255/256; step 15 reads entry 60. LED 3 at speed 4 grows by 8 per tick. Its hue moves
// to 1 with alpha 0 on tick 16.
TEST_F(LedList, BreathingGrowsBySpeedPlusFourAndStepsItsHueAtEachWrap) {
    std::vector<LightSetting> list(15);
    list[2] = Led(0, 0, 0, {200, 100, 50}, 5);  // + 4 per step
    list[3] = Led(0, 4, 1);                      // + 8 per step, spectrum
    d->SetLedLightList(list);
    for (int step = 1; step <= 15; ++step) {
        d->LightTick();
        EXPECT_EQ(d->GetLedColour(2), (LedColour{200, 100, 50, uint8_t(BreathingTable()[size_t(4 * step)] * 255 / 256)}));
        EXPECT_EQ(d->GetLedColour(0), Static());  // not in the list
    }
    d->LightTick();  // LED 3: 16 × 8 = 128 wraps to 0, hue 1
    const RgbColour c = SpectrumTable()[1];
    EXPECT_EQ(d->GetLedColour(3), (LedColour{c.red, c.green, c.blue, 0}));
}

// At speed 4 a toggle comes every 1400 ms: after 1399 ms LED 5 is still dark, and one more
// millisecond turns it on. LED 6, with multi 0, shows its own colour. Each toggle adds 14 to the
// hue, so the third toggle shows hue 42.
TEST_F(LedList, BlinkTogglesEverySpeedTimesTwoHundredMs) {
    std::vector<LightSetting> list(15);
    list[5] = Led(2, 4, 1);  // 7 × 200 ms
    list[6] = Led(2, 4, 0);
    d->SetLedLightList(list);
    d->LightTick(1, 1399);
    EXPECT_EQ(d->GetLedColour(5), LedColour{});
    d->LightTick(1, 1);  // on, hue 14
    const RgbColour c = SpectrumTable()[14];
    EXPECT_EQ(d->GetLedColour(5), (LedColour{c.red, c.green, c.blue, 255}));
    EXPECT_EQ(d->GetLedColour(6), (LedColour{200, 100, 50, 255}));
    d->LightTick(1, 1399);
    EXPECT_EQ(d->GetLedColour(6), (LedColour{200, 100, 50, 255}));
    d->LightTick(1, 1);  // off
    EXPECT_EQ(d->GetLedColour(5), LedColour{});
    EXPECT_EQ(d->GetLedColour(6), LedColour{});
    d->LightTick(1, 1400);  // on again: hue + 14 per toggle, 42
    const RgbColour c2 = SpectrumTable()[42];
    EXPECT_EQ(d->GetLedColour(5), (LedColour{c2.red, c2.green, c2.blue, 255}));
}

// Brightness 3 gives alpha 153, which is 255 × 3 / 5, throughout. The hue steps on the seventh
// tick, and setting the list again restarts that count.
TEST_F(LedList, SpectrumCycleStepsAtItsThreshold) {
    std::vector<LightSetting> list(15);
    list[7] = Led(3, 4, 1, {}, 3);  // hue + 1 every 7 steps
    d->SetLedLightList(list);
    for (int step = 1; step <= 6; ++step) {
        d->LightTick();
        const RgbColour c0 = SpectrumTable()[0];
        EXPECT_EQ(d->GetLedColour(7), (LedColour{c0.red, c0.green, c0.blue, 153}));
    }
    d->LightTick();
    const RgbColour c1 = SpectrumTable()[1];
    EXPECT_EQ(d->GetLedColour(7), (LedColour{c1.red, c1.green, c1.blue, 153}));
    // A new list resets the counters.
    d->SetLedLightList(list);
    d->LightTick();
    const RgbColour c0 = SpectrumTable()[0];
    EXPECT_EQ(d->GetLedColour(7), (LedColour{c0.red, c0.green, c0.blue, 153}));
}

// With the base at speed 0 a frame comes every 28 ticks, and the list steps only on a frame. After
// 27 ticks LED 4 is still unset, the 28th tick draws hue 1, and the next 28 ticks draw hue 2.
TEST_F(LedList, AdvancesOnlyAfterAFrame) {
    LightSetting slow = Record(3, green);
    slow.speed = 0;  // a static frame every 28 ticks
    d->SetLightSetting(slow);
    std::vector<LightSetting> list(15);
    list[4] = Led(3, 5, 1);  // spectrum cycle, hue + 1 per step
    d->SetLedLightList(list);
    for (int tick = 1; tick < 28; ++tick) d->LightTick();
    EXPECT_EQ(d->GetLedColour(4), LedColour{});  // nothing drawn yet
    d->LightTick();
    const RgbColour c1 = SpectrumTable()[1];
    EXPECT_EQ(d->GetLedColour(4), (LedColour{c1.red, c1.green, c1.blue, 255}));
    EXPECT_EQ(d->GetLedColour(0), Static());
    for (int tick = 0; tick < 28; ++tick) d->LightTick();
    const RgbColour c2 = SpectrumTable()[2];
    EXPECT_EQ(d->GetLedColour(4), (LedColour{c2.red, c2.green, c2.blue, 255}));
}

}  // namespace
}  // namespace quorix
