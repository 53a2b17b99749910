// A device's work queue: one job at a time in order, settings and polls coalesce (newest
// wins), jobs of a profile that is no longer current are dropped, every job reports once on
// the delivering thread, shutdown drops what waits.

#include "devices/DeviceWorkQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace quorix {
namespace {

// A job that holds the worker until released.
struct Gate {
    // entered tells the test that the worker has begun this job. release is shared as a future
    // because the job waits on it while the test sets it once. A Gate's job can run only once,
    // since a second set_value on entered would throw.
    std::promise<void> entered, release;
    std::shared_future<void> released{release.get_future().share()};
    std::function<int()> Job() {
        return [this] {
            entered.set_value();
            released.wait();
            return 1;
        };
    }
};

// A job of key 1 first waits behind the gate job. The second and third Settings jobs of key 1 each
// replace the waiting one, and the survivor keeps the first one's place before the Keys job. After
// the gate, therefore, 13, 20, 30 and 31 run, and Started counts 5 with the gate job included.
TEST(DeviceWorkQueue, NewestSettingsJobOfAKeyWinsAndEveryJobReportsOnce) {
    CDeviceWorkQueue queue;
    Gate gate;
    std::vector<WorkResult> reported;
    auto record = [&](const WorkResult& r) { reported.push_back(r); };
    queue.Submit(WorkKind::Other, 9, gate.Job(), record);
    gate.entered.get_future().wait();  // the worker is busy: what follows waits

    std::mutex m;
    std::vector<int> ran;
    auto job = [&](int v) {
        return [&, v] {
            std::lock_guard lock(m);
            ran.push_back(v);
            // Job 13 returns 0, so the test can see a zero result passed back unchanged.
            return v == 13 ? 0 : 1;
        };
    };
    queue.Submit(WorkKind::Settings, 1, job(10), record);
    queue.Submit(WorkKind::Keys, 1, job(20), record);
    queue.Submit(WorkKind::Settings, 1, job(11), record);
    queue.Submit(WorkKind::Settings, 1, job(13), record);  // replaces 10 and 11, keeps its place
    queue.Submit(WorkKind::Colours, 5, job(30), record);
    queue.Submit(WorkKind::Colours, 5, job(31), record);  // colours never coalesce
    EXPECT_FALSE(queue.Idle());
    gate.release.set_value();
    ASSERT_TRUE(queue.WaitIdle());

    EXPECT_EQ(ran, (std::vector<int>{13, 20, 30, 31}));
    EXPECT_EQ(queue.Replaced(), 2u);
    EXPECT_EQ(queue.Started(), 5u);
    EXPECT_EQ(queue.MostRunningAtOnce(), 1);
    EXPECT_TRUE(reported.empty()) << "results wait for the delivering thread";
    // The 7 results are the gate job, the two replaced Settings jobs and the four that ran. A
    // second call finds nothing left.
    EXPECT_EQ(queue.DeliverResults(), 7);
    ASSERT_EQ(reported.size(), 7u);
    EXPECT_TRUE(reported[0].dropped && reported[1].dropped) << "the replaced ones first";
    // Index 3 is job 13, after the two drops and the gate job's result.
    EXPECT_EQ(reported[3].kind, WorkKind::Settings);
    EXPECT_EQ(reported[3].result, 0);  // failures (0 included) come back to the caller
    EXPECT_FALSE(reported[3].dropped);
    EXPECT_EQ(queue.DeliverResults(), 0);
}

// The profile switches to B#2 while A#1's Colours job still waits, so that job is dropped and
// reports kWorkDropped with its profile id. The Connection job carries no profile and runs. The
// gate job was submitted without a done callback, so only two results are reported.
TEST(DeviceWorkQueue, AJobOfAProfileThatIsNoLongerCurrentIsDropped) {
    CDeviceWorkQueue queue;
    queue.SetCurrentProfile("A#1");
    Gate gate;
    queue.Submit(WorkKind::Other, 0, gate.Job());
    gate.entered.get_future().wait();
    std::vector<std::string> ran;
    std::vector<WorkResult> reported;
    auto submit = [&](const char* profile) {
        WorkJob job;
        job.kind = WorkKind::Colours;
        job.profileId = profile;
        // The bytes hold the profile's first character and run receives them. A ran entry such as
        // "B#2B" therefore shows the bytes reached the job.
        job.bytes = {uint8_t(profile[0])};
        job.run = [&ran, profile](const std::vector<uint8_t>& bytes) {
            ran.push_back(std::string(profile) + char(bytes.at(0)));
            return 1;
        };
        job.done = [&](const WorkResult& r) { reported.push_back(r); };
        queue.Submit(std::move(job));
    };
    submit("A#1");
    queue.SetCurrentProfile("B#2");  // the switch comes before A's job runs
    submit("B#2");
    queue.Submit(WorkKind::Connection, 0, [&ran] {        // not tied to a profile: always runs
        ran.push_back("connection");
        return 1;
    });
    gate.release.set_value();
    ASSERT_TRUE(queue.WaitIdle());
    queue.DeliverResults();
    EXPECT_EQ(ran, (std::vector<std::string>{"B#2B", "connection"}));
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_TRUE(reported[0].dropped);
    EXPECT_EQ(reported[0].profileId, "A#1");
    EXPECT_EQ(reported[0].result, kWorkDropped);
    EXPECT_EQ(reported[1].result, 1);
    EXPECT_EQ(queue.Dropped(), 1u);
}

// A single notifier call covers the gate job's batch. A WhenDone queued while a job runs fires
// after that job's result during DeliverResults, and with nothing pending it fires at once.
TEST(DeviceWorkQueue, TheNotifierWakesTheUiThreadAndWhenDoneFollowsEarlierJobs) {
    CDeviceWorkQueue queue;
    std::atomic<int> wakes{0};
    queue.SetNotifier([&] { ++wakes; });
    std::vector<std::string> order;
    Gate gate;
    queue.Submit(WorkKind::Connection, 0, gate.Job(), [&](const WorkResult&) { order.push_back("job"); });
    gate.entered.get_future().wait();
    queue.WhenDone([&] { order.push_back("after"); });
    EXPECT_TRUE(order.empty()) << "WhenDone never waits";
    gate.release.set_value();
    ASSERT_TRUE(queue.WaitIdle());
    EXPECT_EQ(wakes.load(), 1) << "one wake-up per batch";
    queue.DeliverResults();
    EXPECT_EQ(order, (std::vector<std::string>{"job", "after"}));
    queue.WhenDone([&] { order.push_back("idle"); });  // nothing pending: at once
    EXPECT_EQ(order.back(), "idle");

    // An owner that goes away hears nothing.
    int owner = 0, heard = 0;
    // The result is tied to &owner. After ForgetOwner it still counts in DeliverResults, but its
    // callback is not called, and the notifier fires a second time.
    queue.Submit(WorkKind::Other, 0, [] { return 1; }, [&](const WorkResult&) { ++heard; }, &owner);
    queue.ForgetOwner(&owner);
    ASSERT_TRUE(queue.WaitIdle());
    EXPECT_EQ(queue.DeliverResults(), 1);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(wakes.load(), 2);
}

// Two threads each submit 100 jobs, alternating Settings and Keys over keys 0 to 6. Jobs that
// coalesce count in Replaced, so Started plus Replaced is 200, and all 200 report once.
TEST(DeviceWorkQueue, ManySubmittersNeverRunTwoJobsAtOnce) {
    CDeviceWorkQueue queue;
    std::atomic<int> running{0}, most{0}, count{0};
    auto submitter = [&](int base) {
        for (int i = 0; i < 100; ++i)
            queue.Submit(i % 2 ? WorkKind::Settings : WorkKind::Keys, (base + i) % 7, [&] {
                const int now = ++running;
                int seen = most.load();
                // Raises most to now unless it is already at least now. On failure
                // compare_exchange_weak reloads seen, so the loop ends once most is at least now.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {}
                ++count;
                --running;
                return 1;
            });
    };
    std::thread other(submitter, 3);
    submitter(0);
    other.join();
    ASSERT_TRUE(queue.WaitIdle());
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(queue.MostRunningAtOnce(), 1);
    EXPECT_EQ(uint64_t(count.load()), queue.Started());
    EXPECT_EQ(queue.Started() + queue.Replaced(), 200u);
    EXPECT_EQ(queue.DeliverResults(), 200);
}

TEST(DeviceWorkQueue, ShutdownWakesTheRunningJobWaitsForItAndDropsTheRest) {
    CDeviceWorkQueue queue;
    Gate gate;
    std::atomic<bool> laterRan{false};
    queue.Submit(WorkKind::Keys, 1, gate.Job());
    gate.entered.get_future().wait();
    queue.Submit(WorkKind::Keys, 2, [&] {
        laterRan = true;
        return 1;
    });
    std::atomic<bool> woken{false};
    // Shutdown runs on another thread because it blocks until the gate job returns. It is still
    // pending 20 ms later, before the gate opens.
    auto stopping = std::async(std::launch::async, [&] { queue.Shutdown([&] { woken = true; }); });
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);  // still running
    gate.release.set_value();
    stopping.get();
    EXPECT_TRUE(woken);
    EXPECT_FALSE(laterRan);
    // A Submit after shutdown returns 0 and its job never runs.
    EXPECT_EQ(queue.Submit(WorkKind::Keys, 3, [&] {
        laterRan = true;
        return 1;
    }), 0u);
    EXPECT_TRUE(queue.Idle());
    EXPECT_FALSE(laterRan);
}

}  // namespace
}  // namespace quorix
