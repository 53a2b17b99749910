// The simulator under threads: a sync thread blocked in an infinite read, exchanges from
// several threads, test-thread control calls, Cancel and unplug. Runs under TSan too.

#include "sim/SimBackend.h"
#include "tests/sim/SimTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace quorix;
using namespace simtest;

TEST(SimThreads, CancelWakesAnInfiniteRead) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    auto n = sim.Open(SimBackend::NotificationPath(SimProduct::KeyboardWired), HidOpenFlags{});
    std::atomic<int> result{42};
    std::thread reader([&] {
        uint8_t buf[8];
        result = n->Read(buf, sizeof buf, -1);
    });
    // Gives the reader time to block before Cancel.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    n->Cancel();
    reader.join();
    // Cancel makes the waiting read return 0; the starting value 42 shows if the read never
    // returned.
    EXPECT_EQ(result.load(), 0);
}

TEST(SimThreads, UnplugEndsAnInfiniteReadWithMinusOne) {
    SimBackend sim;
    sim.Plug(SimProduct::MousePad);
    auto n = sim.Open(SimBackend::NotificationPath(SimProduct::MousePad), HidOpenFlags{});
    std::atomic<int> events{0};
    std::atomic<int> last{0};
    std::thread sync([&] {
        uint8_t buf[8];
        for (;;) {
            int r = n->Read(buf, sizeof buf, -1);
            if (r <= 0) {
                last = r;
                return;
            }
            ++events;
        }
    });
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(sim.SendEvent(SimModel::MousePad, 0x404));
    while (events.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sim.Unplug(SimProduct::MousePad);
    sync.join();
    EXPECT_EQ(events.load(), 20);
    // Unplug, unlike Cancel, ends the read with -1.
    EXPECT_EQ(last.load(), -1);
}

TEST(SimThreads, ExchangesFromSeveralThreadsWhileTheTestThreadPlays) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    auto cmd = sim.Open(SimBackend::CommandPath(SimProduct::KeyboardWired), HidOpenFlags{true, true, true, false});
    auto note = sim.Open(SimBackend::NotificationPath(SimProduct::KeyboardWired), HidOpenFlags{});
    // Each worker holds this lock for its whole write and read, as the link does, so one worker
    // never reads the other's reply on the shared handle.
    std::mutex exchangeLock;  // the link's exchange lock
    std::atomic<int> mismatches{0}, exchanges{0}, notes{0};

    // Runs until Unplug makes the notification read return 0 or less.
    std::thread sync([&] {
        uint8_t buf[8];
        while (note->Read(buf, sizeof buf, -1) > 0) ++notes;
    });
    auto worker = [&](uint8_t command, uint8_t n) {
        for (int i = 0; i < 200; ++i) {
            std::lock_guard<std::mutex> lk(exchangeLock);
            Reply rep = Exchange(*cmd, Request(command, n, 0));
            // A reply that is short, echoes another command or has a non-zero status counts as a
            // mismatch.
            if (rep.bytes != 64 || rep.r[3] != command || rep.r[7] != 0) ++mismatches;
            ++exchanges;
        }
    };
    std::thread ui(worker, 0x05, 49);
    std::thread light(worker, 0x12, 56);
    // Control calls from the test thread run while both workers exchange.
    for (int i = 0; i < 50; ++i) {
        sim.PressKey(SimModel::Keyboard, unsigned(i % 100));
        sim.SwitchProfile(SimModel::Keyboard, unsigned(i % 4));
        (void)sim.ReadArea(SimModel::Keyboard, SimArea::Settings);
        if (i % 10 == 0) {
            (void)sim.Traffic(SimProduct::KeyboardWired);
            sim.ClearTraffic();
        }
        std::this_thread::yield();
    }
    ui.join();
    light.join();
    // Unplug only after the workers are joined, and before joining sync, which would otherwise
    // wait forever.
    sim.Unplug(SimProduct::KeyboardWired);
    sync.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Two workers of 200 exchanges each.
    EXPECT_EQ(exchanges.load(), 400);
    EXPECT_GT(notes.load(), 0);
    EXPECT_GT(sim.Counters(SimModel::Keyboard).lightFrames, 0u);
}

TEST(SimThreads, HandleOutlivesBackend) {
    std::unique_ptr<HidDeviceHandle> h;
    {
        SimBackend sim;
        sim.Plug(SimProduct::KeyboardWired);
        h = sim.Open(SimBackend::CommandPath(SimProduct::KeyboardWired), HidOpenFlags{});
    }
    uint8_t buf[64];
    // A handle kept past its backend's lifetime answers a read with -1.
    EXPECT_EQ(h->Read(buf, 64, 10), -1);
}
