// A device that stays plugged in but stops answering, the thread every request came from,
// and the one-shot cancel of a handle. Runs under TSan too.

#include "sim/SimBackend.h"
#include "tests/sim/SimTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quorix;
using namespace simtest;

namespace {

constexpr auto kGuard = std::chrono::seconds(20);  // a hang guard, not a timing check

bool Answers(SimBackend& sim, SimProduct product) {
    auto h = sim.Open(SimBackend::CommandPath(product), HidOpenFlags{true, true, true, false});
    if (!h) return false;
    return Exchange(*h, Request(kSimReadStatus, 6), 50).bytes == 64;
}

}  // namespace

TEST(SimSilence, SilentAfterParsesSecondsAndFractions) {
    SimSetup setup;
    std::string error;
    ASSERT_TRUE(ParseSimulateSetup("keyboard+receiver:silent-after=8, mouse:silent-after=0.2:usb, mousepad", "", setup,
                                   &error))
        << error;
    ASSERT_EQ(setup.silentAfter.size(), 3u);
    EXPECT_EQ(setup.silentAfter[0].product, SimProduct::KeyboardWired);
    EXPECT_EQ(setup.silentAfter[0].ms, 8000);
    EXPECT_EQ(setup.silentAfter[1].product, SimProduct::KeyboardReceiver);
    EXPECT_EQ(setup.silentAfter[2].product, SimProduct::MouseWired);
    EXPECT_EQ(setup.silentAfter[2].ms, 200);
    for (const char* bad : {"keyboard:silent-after=", "keyboard:silent-after=soon", "keyboard:silent-after=-1",
                            "keyboard:silent-after=2s", "keyboard:silent-after"}) {
        error.clear();
        EXPECT_FALSE(ParseSimulateSetup(bad, "", setup, &error)) << bad;
        EXPECT_NE(error.find("silent-after"), std::string::npos) << error;
    }
}

TEST(SimSilence, ASilentProductStaysPluggedAndSwallowsEveryRequest) {
    std::string error;
    auto sim = CreateSimBackend("keyboard:silent-after=0.05,mousepad:silent-after=600", "", &error);
    ASSERT_TRUE(sim) << error;
    const auto until = std::chrono::steady_clock::now() + kGuard;
    while (!sim->IsSilent(SimProduct::KeyboardWired) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(sim->IsSilent(SimProduct::KeyboardWired));
    EXPECT_TRUE(sim->IsPlugged(SimProduct::KeyboardWired));
    EXPECT_FALSE(sim->IsSilent(SimProduct::MousePad));
    EXPECT_TRUE(Answers(*sim, SimProduct::MousePad));

    auto h = sim->Open(SimBackend::CommandPath(SimProduct::KeyboardWired), HidOpenFlags{true, true, true, false});
    ASSERT_TRUE(h);
    const auto before = sim->ReadArea(SimModel::Keyboard, SimArea::Settings);
    const Report write = Request(kSimWriteSettings, 1, 1, {0x09});
    EXPECT_EQ(h->Write(write.data(), write.size(), 1000), 64);  // the write itself still goes out
    EXPECT_EQ(ReadReply(*h, 50).bytes, 0);
    EXPECT_EQ(sim->ReadArea(SimModel::Keyboard, SimArea::Settings), before);
    EXPECT_EQ(sim->Traffic(SimProduct::KeyboardWired).size(), 1u);  // logged in, nothing out

    // The same as a programmatic fault, and back.
    sim->SetSilentAfter(SimProduct::KeyboardWired, -1);
    EXPECT_TRUE(Answers(*sim, SimProduct::KeyboardWired));
    sim->SetSilentAfter(SimProduct::MousePad, 0);
    EXPECT_FALSE(Answers(*sim, SimProduct::MousePad));
}

TEST(SimSilence, EveryRequestRecordsTheThreadThatSentIt) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    sim.Plug(SimProduct::MousePad);
    auto kb = sim.Open(SimBackend::CommandPath(SimProduct::KeyboardWired), HidOpenFlags{true, true, true, false});
    auto pad = sim.Open(SimBackend::CommandPath(SimProduct::MousePad), HidOpenFlags{true, true, true, false});
    ASSERT_TRUE(kb && pad);
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        for (int i = 0; i < 3; ++i) Exchange(*kb, Request(kSimReadStatus, 6));
        Exchange(*pad, Request(kSimReadStatus, 6));
    });
    worker.join();
    const std::thread::id self = std::this_thread::get_id();
    Exchange(*kb, Request(kSimReadInfo, 8));
    ASSERT_TRUE(sim.PressKey(SimModel::Keyboard, 1));

    EXPECT_EQ(sim.RequestsFromThread(workerId), 4u);
    EXPECT_EQ(sim.RequestsFromThread(SimProduct::KeyboardWired, workerId), 3u);
    EXPECT_EQ(sim.RequestsFromThread(SimProduct::MousePad, workerId), 1u);
    EXPECT_EQ(sim.RequestsFromThread(self), 1u);
    EXPECT_EQ(sim.RequestsFromThread(std::thread::id()), 0u);
    // The log names the writer for what went in and for the replies it caused, and the
    // caller for a device event.
    const auto traffic = sim.Traffic(SimProduct::KeyboardWired);
    ASSERT_EQ(traffic.size(), 9u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(traffic[i].thread, workerId) << i;
    for (size_t i = 6; i < 9; ++i) EXPECT_EQ(traffic[i].thread, self) << i;
    EXPECT_EQ(traffic[8].direction, SimTraffic::Direction::Out);

    sim.ClearTraffic();
    EXPECT_EQ(sim.RequestsFromThread(workerId), 0u);
}

// A Cancel is used up by the one call it ends (or, with nobody waiting, by the next call);
// the handle works normally afterwards.
TEST(SimSilence, ACancelIsOneShot) {
    enum class Call { Read, Write };
    const struct {
        const char* what;
        Call call;
        bool whileWaiting;
    } cases[] = {
        {"read, cancelled while waiting", Call::Read, true},
        {"read, cancelled before", Call::Read, false},
        {"write, cancelled while waiting", Call::Write, true},
        {"write, cancelled before", Call::Write, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimBackend sim;
        sim.Plug(SimProduct::KeyboardWired);
        auto h = sim.Open(SimBackend::CommandPath(SimProduct::KeyboardWired), HidOpenFlags{true, true, true, false});
        ASSERT_TRUE(h);
        // A read waits with nothing queued; a write waits on a slow endpoint.
        if (c.call == Call::Write) sim.SetWriteDelay(SimProduct::KeyboardWired, 60000);
        const Report req = Request(kSimReadStatus, 6);
        auto blockingCall = [&] {
            uint8_t buf[64];
            return c.call == Call::Read ? h->Read(buf, sizeof buf, 60000) : h->Write(req.data(), req.size(), 60000);
        };
        if (c.whileWaiting) {
            std::atomic<int> result{42};
            std::thread waiter([&] { result = blockingCall(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Cancel until the waiter has taken it (it may not be waiting yet).
            const auto until = std::chrono::steady_clock::now() + kGuard;
            while (result.load() == 42 && std::chrono::steady_clock::now() < until) {
                h->Cancel();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            waiter.join();
            EXPECT_EQ(result.load(), 0);
            // A cancel that came after the waiter had ended is still pending: use it up.
            uint8_t buf[64];
            (void)h->Read(buf, sizeof buf, 0);
        } else {
            h->Cancel();
            EXPECT_EQ(blockingCall(), 0);
        }
        // Used up: the handle works again.
        sim.SetWriteDelay(SimProduct::KeyboardWired, 0);
        const Reply r = Exchange(*h, req, 1000);
        EXPECT_EQ(r.bytes, 64);
        EXPECT_EQ(r.r[3], kSimReadStatus);
    }
}
