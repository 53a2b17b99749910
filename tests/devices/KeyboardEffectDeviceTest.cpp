// The keyboard device draws its light modes with the light engine: a key pressed on the
// simulated keyboard lights the right keys, each mode steps at its own pace, and the
// host-driven modes keep their frames flowing when nobody sees the page.

#include "KeyboardTestUtil.h"

namespace quorix {
namespace {

using devtest::WaitFor;
using kbtest::KeyboardFixture;

class KeyboardEffectDevice : public KeyboardFixture {
protected:
    void SetMode(unsigned mode, unsigned speed = 4) {
        LightSetting s = d->GetLightSetting();
        s.mode = uint8_t(mode);
        s.speed = uint8_t(speed);
        s.brightness = 5;
        s.multiColor = 0;
        s.red = 200;
        s.direction = 1;
        d->SetLightSetting(s);
    }
};

TEST_F(KeyboardEffectDevice, KeyPressedOnTheKeyboardLightsItsKeyInFlashMode) {
    Connect();
    SetMode(8);
    d->LightTick(1, 1);
    ASSERT_EQ(d->NotificationLink().ChannelA().Open(SimBackend::NotificationPath(product), true, false, true, false), 1);
    ASSERT_TRUE(d->StartSyncThread(0));
    const uint8_t position = d->KeyPositions()[49];
    ASSERT_NE(position, 255);
    ASSERT_TRUE(sim->PressKey(SimModel::Keyboard, position));
    ASSERT_TRUE(WaitFor([&] { return d->LastKeyEffect() == (49 << 8 | 1); }));
    d->LightTick(1, 1);
    for (int k = 0; k < 170; ++k) EXPECT_EQ(d->GetLedColour(k).intensity > 0, k == 49) << k;
    EXPECT_EQ(d->GetLedColour(49), (LedColour{200, 0, 0, 254}));  // brightness × intensity / 256
    EXPECT_EQ(d->StopSyncThread(0), WorkerThread::StopResult::Ended);
}

// Each mode's picture moves on once per max(threshold, 1) elapsed milliseconds.
TEST_F(KeyboardEffectDevice, EachModeStepsAtItsThreshold) {
    struct Case {
        unsigned mode, speed, periodMs;
    } cases[] = {{3, 0, 8}, {3, 2, 3}, {3, 4, 1}, {10, 1, 5}, {15, 0, 5}, {15, 3, 2}, {18, 4, 4}, {26, 0, 8}};
    for (const Case& c : cases) {
        SetMode(c.mode, c.speed);
        d->LightTick(c.periodMs, c.periodMs);  // enters the mode: first frame
        const uint64_t before = d->LightEngine().FrameCount();
        d->LightTick(c.periodMs - 1, c.periodMs - 1);
        EXPECT_EQ(d->LightEngine().FrameCount(), before) << c.mode << "/" << c.speed;
        d->LightTick(1, 1);
        EXPECT_EQ(d->LightEngine().FrameCount(), before + 1) << c.mode << "/" << c.speed;
        d->LightTick(10 * c.periodMs, 10 * c.periodMs);
        EXPECT_EQ(d->LightEngine().FrameCount(), before + 11) << c.mode << "/" << c.speed;
    }
}

TEST_F(KeyboardEffectDevice, HostDrivenModesStreamEvenUnseen) {
    Connect();
    for (unsigned mode : {1u, 10u, 21u, 22u, 0u}) {
        SetMode(mode);
        EXPECT_EQ(d->StreamsFrames(), mode == 21 || mode == 22) << mode;
    }
    // Modes without a picture of their own play the custom effect sequence.
    SetMode(28);
    EXPECT_EQ(d->CurrentLightMode().renderer, nullptr);
    SetMode(7);
    EXPECT_NE(d->CurrentLightMode().renderer, nullptr);
}

TEST(KeyboardEffectWords, MusicSettingsFromThreeWords) {
    const AudioLightSetting a = CZentraKeyboardDevice::AudioSettingsFromWords(0x04030201, 0x08070605, 0x09);
    EXPECT_EQ(a.audioMode, 1);
    EXPECT_EQ(a.bkRed, 2);
    EXPECT_EQ(a.bkBlue, 4);
    EXPECT_EQ(a.fgRed, 5);
    EXPECT_EQ(a.fgBlue, 7);
    EXPECT_EQ(a.sevenColor, 8);
    EXPECT_EQ(a.colorType, 9);
}

}  // namespace
}  // namespace quorix
