// Light timing: one tick is one elapsed millisecond, and what an effect shows does not depend
// on how often the light thread wakes; the thread rests while nobody needs its frames.

#include "DeviceTestUtil.h"

namespace quorix {
namespace {

using devtest::MakeDevice;
using devtest::OpenCommandLink;
using devtest::WaitFor;

LightSetting Spectrum(unsigned speed) {
    LightSetting s;
    s.mode = 1;  // base table: spectrum cycle
    s.brightness = 5;
    s.speed = uint8_t(speed);
    s.direction = 1;
    return s;
}

// The same 700 ms stepped one millisecond at a time or in display-frame wakes.
TEST(LightTiming, WakeRateDoesNotChangeThePicture) {
    for (unsigned speed = 0; speed < 5; ++speed) {
        CZentraUSBDevice fine, coarse;
        fine.ApplyPageRow(1);
        coarse.ApplyPageRow(1);
        fine.SetLightSetting(Spectrum(speed));
        coarse.SetLightSetting(Spectrum(speed));
        for (int ms = 0; ms < 700; ++ms) fine.LightTick(1, 1);
        for (int wake = 0; wake < 43; ++wake) coarse.LightTick(16, 16);
        coarse.LightTick(12, 12);
        EXPECT_EQ(fine.RendererPhase(), coarse.RendererPhase()) << "speed " << speed;
        EXPECT_EQ(fine.RendererPhase(), (700 / SpeedTicks(speed)) % kSpectrumCycle) << "speed " << speed;
        EXPECT_EQ(fine.GetLedColour(9), coarse.GetLedColour(9)) << "speed " << speed;
        EXPECT_EQ(fine.EngineTimeMs(), coarse.EngineTimeMs());
    }
}

TEST(LightTiming, ALongStallDoesNotReplayEveryFrame) {
    CZentraUSBDevice d;
    d.ApplyPageRow(1);
    d.SetLightSetting(Spectrum(4));  // a frame every 7 ms
    d.LightTick(100000, 100000);
    EXPECT_EQ(d.RendererPhase(), 250u % kSpectrumCycle);  // at most 250 frames per wake
}

TEST(LightTiming, ThreadRestsWhileNobodyNeedsItsFrames) {
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::MousePad);
    auto d = MakeDevice(sim, 2);
    LightSetting s = Spectrum(4);
    s.mode = 3;  // static
    s.red = 12;
    d->SetLightSetting(s);
    ASSERT_TRUE(OpenCommandLink(*d, SimProduct::MousePad));
    d->SetFramesWanted(false);
    EXPECT_GE(d->PresentIntervalMs(), 250u);  // a slow look, on the half-second clock
    ASSERT_TRUE(d->StartLightThread());
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(d->GetLedColour(3), LedColour{});
    EXPECT_EQ(d->EngineTimeMs(), 0u);
    d->PresentFrame();  // no window: a page that can be seen wants its frames
    EXPECT_TRUE(d->FramesWanted());
    EXPECT_LT(d->PresentIntervalMs(), 50u);  // the next picture frame
    ASSERT_TRUE(WaitFor([&] { return d->GetLedColour(3) == LedColour{12, 0, 0, 255}; }));
    EXPECT_EQ(d->StopLightThread(), WorkerThread::StopResult::Ended);
}

// A thread that rests until frames are wanted still stops within the stop's wait.
TEST(LightTiming, ARestingThreadStopsAtOnce) {
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::MousePad);
    auto d = MakeDevice(sim, 2);
    ASSERT_TRUE(OpenCommandLink(*d, SimProduct::MousePad));
    d->SetFramesWanted(false);
    ASSERT_TRUE(d->StartLightThread());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(d->StopLightThread(), WorkerThread::StopResult::Ended);
}

}  // namespace
}  // namespace quorix
