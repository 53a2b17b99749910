// The mouse page's preview: which renderer draws each light mode, the seven LED columns, the
// reactive trigger from the mouse, and the extra LED buttons of the page.

#include "DeviceTestUtil.h"
#include "devices/ZentraMouseDevice.h"

namespace quorix {
namespace {

using Renderer = CZentraUSBDevice::Renderer;

// Every field but mode, multi-colour and speed is fixed, so one test varies one thing at a time;
// the colour 200, 100, 50 is the one the wave check below expects to see unchanged.
LightSetting Setting(uint8_t mode, uint8_t multiColor = 0, uint8_t speed = 0) {
    LightSetting s;
    s.mode = mode;
    s.multiColor = multiColor;
    s.speed = speed;
    s.brightness = 5;
    s.direction = 1;
    s.red = 200;
    s.green = 100;
    s.blue = 50;
    return s;
}

class MousePreview : public ::testing::Test {
protected:
    // Each test starts from page row 0 on a device built with a null argument, unlike the reactive
    // test, which gives it a SimBackend.
    void SetUp() override { ASSERT_TRUE(d.ApplyPageRow(0)); }
    CZentraMouseDevice d{nullptr};
};

TEST_F(MousePreview, EachModeHasItsRendererAndSpeedsTheirThresholds) {
    // Modes 0 to 9 each name a render method of CZentraUSBDevice, while mode 10 has a null
    // renderer.
    const std::pair<uint8_t, Renderer> modes[] = {
        {0, &CZentraUSBDevice::RenderDevice1},  {1, &CZentraUSBDevice::RenderSpectrum},
        {2, &CZentraUSBDevice::RenderBreathing}, {3, &CZentraUSBDevice::RenderStatic},
        {4, &CZentraUSBDevice::RenderBlink},     {5, &CZentraUSBDevice::RenderDevice2},
        {6, &CZentraUSBDevice::RenderDevice3},   {7, &CZentraUSBDevice::RenderBreathingFourColours},
        {8, &CZentraUSBDevice::RenderBlinkFourColours}, {9, &CZentraUSBDevice::RenderOff},
        {10, nullptr},  // the custom effect sequence
    };
    for (const auto& [mode, renderer] : modes) {
        d.SetLightSetting(Setting(mode));
        EXPECT_TRUE(d.CurrentLightMode().renderer == renderer) << int(mode);
    }
    // Speed 0 gives the highest threshold, 28, and speed 5 gives 0, so the threshold falls as the
    // speed rises.
    const unsigned thresholds[] = {28, 23, 18, 13, 7, 0};
    for (uint8_t speed = 0; speed < 6; ++speed) {
        d.SetLightSetting(Setting(0, 0, speed));
        EXPECT_EQ(d.CurrentLightMode().threshold, thresholds[speed]) << int(speed);
    }
}

TEST_F(MousePreview, TheWaveLightsSevenColumns) {
    for (uint8_t multi : {0, 1}) {
        d.SetLightSetting(Setting(0, multi));
        d.RenderDevice1();
        // LED i matches LED 13 - i for i from 0 to 5, and LED 6 matches 7 and 14, so the fifteen
        // entries form seven columns, for example 0 and 13, or 5 and 8.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(d.GetLedColour(i), d.GetLedColour(13 - i)) << i;
        EXPECT_EQ(d.GetLedColour(6), d.GetLedColour(14));
        EXPECT_EQ(d.GetLedColour(6), d.GetLedColour(7));
        EXPECT_NE(d.GetLedColour(0), d.GetLedColour(1)) << "columns 7 entries apart";
    }
    // Without multi-colour: the record's colour along the wave curve (one step in: entries 1, 8).
    CZentraMouseDevice fresh(nullptr);
    ASSERT_TRUE(fresh.ApplyPageRow(0));
    fresh.SetLightSetting(Setting(0));
    fresh.RenderDevice1();
    // Only the intensity follows the curve: 24 at entry 0 and 45 at entry 1, while red, green and
    // blue stay as Setting gave them.
    EXPECT_EQ(fresh.GetLedColour(0), (LedColour{200, 100, 50, 24}));
    EXPECT_EQ(fresh.GetLedColour(1), (LedColour{200, 100, 50, 45}));
}

TEST(MousePreviewReactive, AnEventFromTheMouseLightsEveryLedUpAndDown) {
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::MouseWired);
    CZentraMouseDevice d(sim);
    ASSERT_TRUE(d.ApplyPageRow(0));
    d.SetLightSetting(Setting(6));
    // The sim's notification path is opened on channel A, and the call must return 1 before the
    // sync thread is started on it.
    ASSERT_EQ(d.NotificationLink().ChannelA().Open(SimBackend::NotificationPath(SimProduct::MouseWired), true, false,
                                                    true, false),
              1);
    ASSERT_TRUE(d.StartSyncThread(0));
    ASSERT_TRUE(sim->SendEvent(SimModel::Mouse, kEventReactiveTrigger));
    // WaitFor keeps rendering until the trigger shows, so every frame drawn while waiting counts
    // toward the ramp checked below.
    ASSERT_TRUE(devtest::WaitFor([&] {
        d.RenderDevice3();
        return d.GetLedColour(0).intensity > 0;
    }));
    // With the thread stopped, only the frames drawn below move the intensity: 15 after the
    // trigger, 255 after 16 more frames, 0 after 17 more.
    EXPECT_EQ(d.StopSyncThread(0), WorkerThread::StopResult::Ended);
    EXPECT_EQ(d.GetLedColour(0).intensity, 15);
    EXPECT_EQ(d.GetLedColour(14).intensity, 15) << "every LED";
    for (int frame = 0; frame < 16; ++frame) d.RenderDevice3();
    EXPECT_EQ(d.GetLedColour(0).intensity, 255);
    for (int frame = 0; frame < 17; ++frame) d.RenderDevice3();
    EXPECT_EQ(d.GetLedColour(0).intensity, 0);
}

TEST_F(MousePreview, TheExtraLedButtonsShowTheirLed) {
    // The button named light_0_3 becomes extra LED button 3 at BuildPage, and PresentFrame paints
    // it with LedButtonColour of LED 3.
    CControlUI* extra = devtest::AddButton(&d, "light_0_3");
    d.BuildPage();
    ASSERT_EQ(d.ExtraLedButtons().at(3), extra);
    const LedColour colour{10, 20, 30, 255};
    d.SetLedColour(3, colour);
    d.PresentFrame();
    EXPECT_EQ(extra->GetBkColor(), LedButtonColour(colour));
}

}  // namespace
}  // namespace quorix
