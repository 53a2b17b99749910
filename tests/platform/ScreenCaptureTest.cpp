// The screen colour capture: sampling on its own thread, and giving up once (no retry loop)
// where the screen cannot be captured.

#include "platform/ScreenCapture.h"

#include "platform/DebugSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quorix {
namespace {

// Polls the condition every 5 ms for 400 rounds, about two seconds in all. It then checks once
// more, so a condition met during the last sleep still counts.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(ScreenCapture, AverageOfThePixels) {
    // Average ignores the top byte: the second pixel has 0 there but still counts, and all four
    // pixels divide each sum. For example, red is (0x10 + 0x30 + 0xFF + 0x00) / 4 = 319 / 4 = 79.
    // An empty input gives the default colour instead of dividing by zero.
    const uint32_t pixels[] = {0xFF102030, 0x00304050, 0xFFFFFFFF, 0xFF000000};
    EXPECT_EQ(CScreenCapture::Average(pixels, 4), (ScreenColour{(0x10 + 0x30 + 0xFF) / 4, (0x20 + 0x40 + 0xFF) / 4,
                                                                (0x30 + 0x50 + 0xFF) / 4}));
    EXPECT_EQ(CScreenCapture::Average(nullptr, 0), ScreenColour{});
}

TEST(ScreenCapture, SamplesOffTheCallersThreadUntilStopped) {
    std::atomic<int> calls{0};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> otherThread{true};
    // The sampler returns its call count as red, so the colour kept after Stop can be matched to
    // the last call. Any call made on the test's own thread clears otherThread.
    CScreenCapture capture([&](std::string*) -> std::optional<ScreenColour> {
        if (std::this_thread::get_id() == caller) otherThread = false;
        const int n = ++calls;
        return ScreenColour{uint8_t(n), 2, 3};
    });
    EXPECT_EQ(capture.Colour(), ScreenColour{});
    capture.Start();
    ASSERT_TRUE(WaitFor([&] { return capture.Samples() >= 2; }));
    EXPECT_TRUE(capture.IsRunning());
    capture.Stop();
    EXPECT_FALSE(capture.IsRunning());
    // calls is read only after Stop has returned. The test relies on this to mean that no sample
    // is still in flight.
    const int stoppedAt = calls;
    EXPECT_EQ(capture.Colour(), (ScreenColour{uint8_t(stoppedAt), 2, 3}));
    EXPECT_TRUE(otherThread);
    EXPECT_TRUE(capture.Unavailable().empty());
    // No new calls during 80 ms shows that Stop ended the sampling thread rather than merely
    // stopping its reports.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(calls, stoppedAt);  // nothing after Stop
}

TEST(ScreenCapture, AScreenThatCannotBeCapturedIsReportedOnceAndShowsBlack) {
    std::vector<std::string> texts;
    std::mutex textsLock;
    // The capture thread writes the debug text, so the vector is filled under a lock.
    DebugSink::Instance().SetCapture([&](std::string_view t) {
        std::lock_guard lock(textsLock);
        texts.emplace_back(t);
    });
    std::atomic<int> calls{0};
    CScreenCapture capture([&](std::string* why) -> std::optional<ScreenColour> {
        ++calls;
        *why = "no screen here";
        return std::nullopt;
    });
    capture.Start();
    // The sampler fails on its first call and writes the reason. The thread must then record that
    // reason and stop by itself.
    ASSERT_TRUE(WaitFor([&] { return !capture.Unavailable().empty(); }));
    EXPECT_EQ(capture.Unavailable(), "no screen here");
    ASSERT_TRUE(WaitFor([&] { return !capture.IsRunning(); }));
    // Start after a failure must not run the sampler again. calls therefore stays at 1, and the
    // colour stays at the default.
    capture.Start();  // does not try again
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(capture.Colour(), ScreenColour{});
    capture.Stop();
    // Clears the capture hook before the vector and the lambda that refers to it go out of scope.
    DebugSink::Instance().SetCapture({});
    EXPECT_EQ(texts, std::vector<std::string>{"screen colour unavailable: no screen here"});
}

}  // namespace
}  // namespace quorix
