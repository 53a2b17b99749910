// Synchronised lighting without a window: the effect-code table, what a device takes over,
// the renderer and the shared device snapshot.

#include "app/commands/SyncLighting.h"

#include <gtest/gtest.h>

#include "devices/LightTables.h"

using namespace quorix;

namespace {
// The tables are keyed on the device kind as a plain int, so each kind is turned into one once
// here.
constexpr int kKeyboard = int(DeviceKind::KeyboardWired);
constexpr int kKeyboardReceiver = int(DeviceKind::KeyboardReceiver);
constexpr int kMouse = int(DeviceKind::MouseWired);
constexpr int kMouseReceiver = int(DeviceKind::MouseReceiver);
constexpr int kPad = int(DeviceKind::MousePad);
constexpr int kHeadset = int(DeviceKind::Headset);
}  // namespace

// Each kind's five codes are checked both ways: EffectCodeFor gives the code for an effect, and
// SyncEffectOf must give that effect back from the code.
TEST(SyncLighting, EffectCodesByKind) {
    struct Row {
        int kind;
        uint8_t codes[kSyncEffectCount];  // breathing, static, blink, spectrum, off
    };
    const Row rows[] = {
        {kKeyboard, {2, 1, 23, 3, 20}}, {kKeyboardReceiver, {2, 1, 23, 3, 20}},
        {kMouse, {2, 3, 4, 1, 9}},      {kMouseReceiver, {2, 3, 4, 1, 9}},
        {kPad, {2, 3, 4, 1, 8}},        {kHeadset, {2, 3, 4, 1, 8}},
    };
    for (const Row& row : rows) {
        for (int type = 0; type < kSyncEffectCount; ++type) {
            const auto effect = static_cast<SyncEffect>(type);
            EXPECT_EQ(EffectCodeFor(row.kind, effect), row.codes[type]) << row.kind << " " << type;
            EXPECT_EQ(SyncEffectOf(row.kind, row.codes[type]), effect) << row.kind << " " << type;
        }
    }
    // A code outside a kind's five, the unknown kind 0, and an effect number past the last all
    // give an empty optional rather than a nearby match.
    EXPECT_FALSE(SyncEffectOf(kKeyboard, 7).has_value());  // a custom mode
    EXPECT_FALSE(SyncEffectOf(kMouse, 8).has_value());
    EXPECT_FALSE(EffectCodeFor(0, SyncEffect::Static).has_value());
    EXPECT_FALSE(EffectCodeFor(kMouse, static_cast<SyncEffect>(5)).has_value());
}

// A keyboard's blink code 23 is read as the shared Blink effect and written as the pad's and
// mouse's own blink code 4; brightness, speed, direction, colour mode and colour carry over
// unchanged.
TEST(SyncLighting, KeyboardBlinkBecomesBlinkOnMiceAndPads) {
    LightSetting keyboard;
    keyboard.mode = 23;
    keyboard.brightness = 4;
    keyboard.speed = 2;
    keyboard.direction = 1;
    keyboard.multiColor = 1;
    keyboard.red = 10, keyboard.green = 20, keyboard.blue = 30;
    const auto sync = SyncSettingsFrom(kKeyboard, keyboard);
    ASSERT_TRUE(sync.has_value());
    EXPECT_EQ(sync->type, uint8_t(SyncEffect::Blink));

    LightSetting pad;
    pad.mode = 1;
    pad.customGroup = 5;
    pad.oldMode = 6;
    pad.zzccMode = 7;
    pad.present = 1;
    const LightSetting padAfter = ApplySyncSettings(kPad, pad, *sync);
    EXPECT_EQ(padAfter.mode, 4);
    EXPECT_EQ(ApplySyncSettings(kMouse, pad, *sync).mode, 4);
    EXPECT_EQ(padAfter.brightness, 4);
    EXPECT_EQ(padAfter.speed, 2);
    EXPECT_EQ(padAfter.direction, 1);
    EXPECT_EQ(padAfter.multiColor, 1);
    EXPECT_EQ(padAfter.red, 10);
    EXPECT_EQ(padAfter.blue, 30);
    // The device's own groups and saved modes are not the effect: they stay.
    EXPECT_EQ(padAfter.customGroup, 5);
    EXPECT_EQ(padAfter.oldMode, 6);
    EXPECT_EQ(padAfter.zzccMode, 7);
    EXPECT_EQ(padAfter.present, 1);

    // Mode 12 has no row in the keyboard's table, so the keyboard has nothing to share.
    LightSetting custom = keyboard;
    custom.mode = 12;
    EXPECT_FALSE(SyncSettingsFrom(kKeyboard, custom).has_value());
}

// From the rows, a tick is 2 ms. Only whole ticks are counted, and last moves on by those ticks
// alone, so any leftover millisecond is kept for the next reading.
TEST(SyncLighting, ATickNeedsTheClockToMoveOnByMoreThanOneMillisecond) {
    // Clock readings one after another from 0: the ticks counted at each, and the last
    // counted time after it.
    struct Row {
        uint32_t now;
        unsigned ticks;
        uint32_t last;
    };
    const Row rows[] = {
        {0, 0, 0}, {1, 0, 0}, {2, 1, 2}, {3, 0, 2}, {4, 1, 4},
        {9, 2, 8},  // a stall counts its whole ticks and carries the rest
        {10, 1, 10}, {10, 0, 10},
        {1010, 500, 1010},  // one second is 500 ticks
    };
    // At 9 with last at 4, 5 ms have passed: that is 2 ticks, last moves to 8, and the spare
    // millisecond counts toward the reading at 10.
    uint32_t last = 0;
    for (const Row& r : rows) {
        EXPECT_EQ(CountLightSyncTicks(last, r.now), r.ticks) << "at " << r.now;
        EXPECT_EQ(last, r.last) << "at " << r.now;
    }
}

TEST(SyncLighting, RecordWordsRoundTrip) {
    LightSetting s;
    s.mode = 3, s.brightness = 5, s.speed = 1, s.red = 200, s.customGroup = 9, s.oldMode = 4;
    // Converting to words and back must keep every field, including the device's own group and
    // saved mode.
    EXPECT_EQ(LightSettingFromWords(LightSettingToWords(s)), s);
}

// For each speed the renderer stays quiet until exactly kSyncSpeedTicks[speed] ticks have
// gathered, whether in one call or several. It then gives the colour at the brightness level's
// value and resets its count.
TEST(SyncLighting, RendersOneStepPerSpeedThreshold) {
    SyncLightSettings s;
    s.type = uint8_t(SyncEffect::Static);
    s.red = 1, s.green = 2, s.blue = 3;
    for (unsigned speed = 0; speed < 5; ++speed) {
        s.speed = uint8_t(speed);
        s.brightness = 5;
        SyncLightRenderer r;
        LedColour out;
        EXPECT_FALSE(r.Tick(s, kSyncSpeedTicks[speed] - 1, 0, out)) << speed;
        EXPECT_TRUE(r.Tick(s, 1, 0, out)) << speed;
        EXPECT_EQ(out, (LedColour{1, 2, 3, BrightnessOf(5)}));
        EXPECT_FALSE(r.Tick(s, 1, 0, out)) << "counting starts again from 0";
    }
}

TEST(SyncLighting, EffectSteps) {
    SyncLightSettings s;
    s.brightness = 5;
    s.red = 9;

    s.type = uint8_t(SyncEffect::Off);
    // Off gives an all-zero colour, whatever colour and brightness are set.
    EXPECT_EQ(SyncLightRenderer().Step(s, 0), LedColour{});

    s.type = uint8_t(SyncEffect::Spectrum);
    SyncLightRenderer spectrum;
    // A spectrum step moves to the next table entry first, so the first colour shown is entry 1,
    // not entry 0.
    EXPECT_EQ(spectrum.Step(s, 0), (LedColour{SpectrumTable()[1].red, SpectrumTable()[1].green, SpectrumTable()[1].blue,
                                              BrightnessOf(5)}));
    EXPECT_EQ(spectrum.ColourStep(), 1u);

    s.type = uint8_t(SyncEffect::Breathing);
    s.direction = 1;
    SyncLightRenderer breathing;
    // With direction 1, breathing advances its phase by one and scales the brightness by the
    // breathing table's entry out of 256, keeping the chosen colour.
    const LedColour first = breathing.Step(s, 0);
    EXPECT_EQ(breathing.Phase(), 1u);
    EXPECT_EQ(first.red, 9);
    EXPECT_EQ(first.intensity, BrightnessOf(5) * BreathingTable()[1] / 256);

    // Blink: the state turns every threshold x 200 ms of the clock.
    s.type = uint8_t(SyncEffect::Blink);
    s.speed = 4;  // 7 ticks: 1400 ms
    SyncLightRenderer blink;
    // Blink goes by the clock passed in, not by ticks. At 1400 ms the first period has passed and
    // the light turns on; 2000 is only 600 ms later, so it stays on; 2800 is a full period later,
    // so it turns off.
    const LedColour on = blink.Step(s, 1400);
    EXPECT_TRUE(blink.BlinkOn());
    EXPECT_EQ(on.red, 9);
    EXPECT_EQ(blink.Step(s, 2000).intensity, BrightnessOf(5)) << "not yet";
    EXPECT_EQ(blink.Step(s, 2800), LedColour{});
    EXPECT_FALSE(blink.BlinkOn());
}

TEST(SyncLighting, ForgottenSnapshotReachesNoDevice) {
    // A fresh snapshot has no synchronised device, so presenting reaches 0 devices.
    LightSyncShared shared;
    EXPECT_FALSE(shared.AnySynchronised());
    EXPECT_EQ(shared.Present(LedColour{1, 2, 3, 4}), 0);
    SyncLightSettings s;
    s.type = 3;
    shared.SetSettings(s);
    EXPECT_EQ(shared.Settings(), s);
    // After Forget, a turn reaches no device, even though settings were set and 100 ticks are
    // given.
    shared.Forget();
    SyncLightRenderer renderer;
    EXPECT_EQ(RunLightSyncTurn(shared, renderer, 100, 0), 0);
}
