/*
 * Tests a manual-reset stop event and a worker that runs one body at a time on its own thread.
 * Stop sets the body's stop event, runs an optional wake callback, waits up to a timeout and
 * writes one debug text saying whether the body ended or the wait ran out. After a missed wait the
 * thread is left to finish alone, or joined when SetJoinAfterTimeout(true) came first.
 */
#include "DeviceTestUtil.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace quorix {
namespace {

TEST(StopEvent, ManualReset) {
    StopEvent e;
    // Wait(0) only polls; false means the event is not set.
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));  // stays set
    e.Reset();
    EXPECT_FALSE(e.IsSet());
}

TEST(WorkerThread, StopEndsTheBodyAndWritesOneText) {
    devtest::DebugCapture capture;
    WorkerThread w;
    EXPECT_EQ(w.Stop(), WorkerThread::StopResult::NotRunning);
    std::atomic<int> loops{0};
    ASSERT_TRUE(w.Start([&](const StopEvent& stop) {
        while (!stop.Wait(1)) ++loops;
    }));
    // A second Start while a body runs is refused.
    EXPECT_FALSE(w.Start([](const StopEvent&) {}));  // one at a time
    bool woken = false;
    EXPECT_EQ(w.Stop(1000, [&] { woken = true; }), WorkerThread::StopResult::Ended);
    EXPECT_TRUE(woken);
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{devtest::DebugCapture::Line(kStopTextEnded)});

    // A fresh stop event per start.
    ASSERT_TRUE(w.Start([](const StopEvent& stop) { stop.Wait(-1); }));
    EXPECT_EQ(w.Stop(), WorkerThread::StopResult::Ended);
}

TEST(WorkerThread, BodyThatIgnoresTheStopIsLeftToFinishAfterTheWait) {
    devtest::DebugCapture capture;
    StopEvent release;
    std::atomic<bool> done{false};
    {
        WorkerThread w;
        // The event is captured by copy yet set later from outside, so copies of a StopEvent share
        // one state.
        ASSERT_TRUE(w.Start([release, &done](const StopEvent&) {
            release.Wait(-1);
            done = true;
        }));
        // The body is blocked on the release event; destroying the worker at the brace does not
        // wait for it, or release.Set below would never run.
        EXPECT_EQ(w.Stop(0), WorkerThread::StopResult::TimedOut);
    }
    EXPECT_EQ(capture.Count(kStopTextTimeout), 1);
    release.Set();
    ASSERT_TRUE(devtest::WaitFor([&] { return done.load(); }));
}

// A device's threads use the device: after the missed wait they are joined, so none is left
// running with a pointer to a device that is gone.
TEST(WorkerThread, ABodyThatUsesItsOwnerIsJoinedAfterTheWait) {
    devtest::DebugCapture capture;
    StopEvent release;
    std::atomic<bool> done{false};
    WorkerThread w;
    // Stop(0) still reports TimedOut but then joins, so done is already true when it returns.
    w.SetJoinAfterTimeout(true);
    ASSERT_TRUE(w.Start([release, &done](const StopEvent&) {
        release.Wait(-1);
        done = true;
    }));
    std::thread releaser([release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        StopEvent(release).Set();
    });
    EXPECT_EQ(w.Stop(0), WorkerThread::StopResult::TimedOut);
    EXPECT_TRUE(done) << "Stop returned while the body still ran";
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(capture.Count(kStopTextTimeout), 1);
    releaser.join();
}

}  // namespace
}  // namespace quorix
