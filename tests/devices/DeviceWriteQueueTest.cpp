// A device page's writer: one job at a time, the newest job of a key wins, keys keep
// their order, shutdown drops what waits.

#include "devices/DeviceWriteQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace quorix {
namespace {

// A job that holds the worker until released.
struct Gate {
    std::promise<void> entered, release;
    std::shared_future<void> released{release.get_future().share()};
    CDeviceWriteQueue::Job Job() {
        return [this] {
            entered.set_value();
            released.wait();
            return 1;
        };
    }
};

TEST(DeviceWriteQueue, NewestJobOfAKeyWinsAndKeysKeepTheirOrder) {
    CDeviceWriteQueue queue;
    Gate gate;
    queue.Submit(9, gate.Job());
    gate.entered.get_future().wait();  // the worker is busy: what follows waits

    std::mutex m;
    std::vector<int> ran;
    auto job = [&](int v) {
        return [&, v] {
            std::lock_guard lock(m);
            ran.push_back(v);
            return v == 13 ? -1 : 1;
        };
    };
    queue.Submit(1, job(10));
    queue.Submit(2, job(20));
    queue.Submit(1, job(11));
    queue.Submit(1, job(13));  // replaces 10 and 11, keeps key 1's place before key 2
    EXPECT_FALSE(queue.Idle());
    gate.release.set_value();
    ASSERT_TRUE(queue.WaitIdle());

    EXPECT_EQ(ran, (std::vector<int>{13, 20}));
    EXPECT_EQ(queue.Replaced(), 2u);
    EXPECT_EQ(queue.Started(), 3u);
    EXPECT_EQ(queue.MostRunningAtOnce(), 1);
    const auto results = queue.TakeResults();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].key, 1);
    EXPECT_EQ(results[1].result, -1);  // failures come back to the caller
    EXPECT_TRUE(queue.TakeResults().empty());
}

TEST(DeviceWriteQueue, ManySubmittersNeverRunTwoJobsAtOnce) {
    CDeviceWriteQueue queue;
    std::atomic<int> running{0}, most{0}, count{0};
    for (int i = 0; i < 200; ++i)
        queue.Submit(i % 7, [&] {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {}
            ++count;
            --running;
            return 1;
        });
    ASSERT_TRUE(queue.WaitIdle());
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(queue.MostRunningAtOnce(), 1);
    EXPECT_EQ(uint64_t(count.load()), queue.Started());
    EXPECT_EQ(queue.Started() + queue.Replaced(), 200u);
}

TEST(DeviceWriteQueue, ShutdownWaitsForTheRunningJobAndDropsTheRest) {
    CDeviceWriteQueue queue;
    Gate gate;
    std::atomic<bool> laterRan{false};
    queue.Submit(1, gate.Job());
    gate.entered.get_future().wait();
    queue.Submit(2, [&] {
        laterRan = true;
        return 1;
    });
    auto stopping = std::async(std::launch::async, [&] { queue.Shutdown(); });
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);  // still running
    gate.release.set_value();
    stopping.get();
    EXPECT_FALSE(laterRan);
    queue.Submit(3, [&] {
        laterRan = true;
        return 1;
    });
    EXPECT_TRUE(queue.Idle());
    EXPECT_FALSE(laterRan);
}

}  // namespace
}  // namespace quorix
