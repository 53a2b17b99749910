// Worker slots: a thread that misses its stop wait is left to end by itself and must still
// find everything it uses alive, after the slots themselves are gone.

#include "app/WorkerSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace quorix;

TEST(WorkerSlots, ThreadLeftBehindOwnsItsStopEvent) {
    auto release = std::make_shared<SlotStopEvent>();
    auto finished = std::make_shared<SlotStopEvent>();
    auto sawStop = std::make_shared<std::atomic<bool>>(false);
    {
        WorkerSlots slots;
        ASSERT_TRUE(slots.Start(3, [release, finished, sawStop](SlotStopEvent& stop) {
            release->Wait(60000);  // busy with something that does not look at the stop event
            sawStop->store(stop.IsSet());
            finished->Set();
        }));
        slots.StopAll(1);  // misses its wait: detached
        EXPECT_FALSE(slots.IsRunning(3) && finished->IsSet());
    }
    // The slots are gone; the thread now reads its stop event.
    release->Set();
    ASSERT_TRUE(finished->Wait(60000));
    EXPECT_TRUE(sawStop->load());
}

TEST(WorkerSlots, EachRunGetsAFreshStopEvent) {
    WorkerSlots slots;
    std::atomic<int> runs{0};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(slots.Start(5, [&runs](SlotStopEvent& stop) {
            ++runs;
            stop.Wait(60000);
        }));
        EXPECT_FALSE(slots.Start(5, [](SlotStopEvent&) {})) << "the slot is busy";
        EXPECT_FALSE(slots.Stop(5).IsSet());
        slots.StopAll();
        EXPECT_FALSE(slots.IsRunning(5));
    }
    EXPECT_EQ(runs.load(), 2);
}
