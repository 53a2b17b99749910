// Keyboard work done on the device's work queue: stopping the queue ends the running
// exchange, a key write whose table was never read reads it first, the power record is read
// on the queue and shown apart, and host light control sends only when asked to.

#include "KeyboardTestUtil.h"
#include "devices/WirelessDevice.h"
#include "link/DeviceLink.h"

#include <chrono>
#include <memory>
#include <thread>

namespace quorix {
namespace {

using kbtest::KeyboardFixture;

class KeyboardQueueJobs : public KeyboardFixture {};

// An exchange of the running job still waiting for the exchange lock when the queue stops
// ends there: it sends nothing and waits for no reply.
TEST_F(KeyboardQueueJobs, StoppingTheQueueEndsAnExchangeWaitingForTheLock) {
    Connect();
    ScopedLinkTimeouts slow(LinkTimeouts::All(std::chrono::milliseconds(3000)));
    sim->SetSilentAfter(product, 0);
    sim->ClearTraffic();
    DeviceLink& link = d->CommandLink();
    std::unique_lock held(link.ExchangeLock());
    d->WorkQueue().Submit(WorkKind::Other, 0, [&link] {
        DeviceInfoBlock info;
        return link.ReadDeviceInfo(info.bytes.data());
    });
    ASSERT_TRUE(devtest::WaitFor([&] { return link.Busy() != 0; }));
    std::thread stopper([this] { d->StopWorkQueue(); });
    ASSERT_TRUE(devtest::WaitFor([&] { return d->WorkQueue().IsShutDown(); }));
    // The wake follows the flag at once; leave it ample time before the job gets the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.unlock();
    stopper.join();
    EXPECT_EQ(kbtest::CountCommand(sim->Traffic(product), 0x03), 0u);
}

// The first table read failed; a later key save or profile write reads the table on the
// queue and goes through once the keyboard answers (and is refused while it does not).
TEST_F(KeyboardQueueJobs, AKeyWriteReadsATableThatWasNeverReadFirst) {
    for (const bool profileWrite : {false, true}) {
        SCOPED_TRACE(profileWrite ? "profile write" : "key save");
        Make(product);
        // Short waits only where the keyboard does not answer: a loaded machine must not turn
        // an answering exchange into a time-out.
        const auto quick = [] { return std::make_unique<ScopedLinkTimeouts>(LinkTimeouts::All(std::chrono::milliseconds(40))); };
        auto fast = quick();
        sim->InjectFault(product, {SimFaultKind::NoReply, 0x03, 1});
        ASSERT_NE(d->ReadDeviceTables(), 1);
        fast.reset();
        ASSERT_FALSE(d->KeyImageRead());
        ASSERT_EQ(d->InfoBlock().KeyCount(), 0u);
        d->LoadProfile();
        ASSERT_EQ(d->ReadActiveSettings(), 1);

        auto submit = [&](int& result) {
            result = -1;
            if (profileWrite)
                d->SubmitProfileWrite([&](const WorkResult& r, const auto&) { result = r.result; });
            else
                d->SubmitKeyWrite(d->KeyList(), [&](const WorkResult& r, const auto&) { result = r.result; });
            ASSERT_TRUE(d->WorkQueue().WaitIdle(20000));
            d->WorkQueue().DeliverResults();
        };
        int result = -1;
        sim->SetSilentAfter(product, 0);
        fast = quick();
        submit(result);
        fast.reset();
        EXPECT_NE(result, 1);
        if (!profileWrite) {
            EXPECT_EQ(result, kResultImageNotRead) << "no table, no write";
        }
        EXPECT_FALSE(d->KeyImageRead());

        sim->SetSilentAfter(product, -1);
        sim->ClearTraffic();
        submit(result);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(d->KeyImageRead());
        const std::vector<uint8_t> seq = kbtest::CommandSequence(sim->Traffic(product));
        EXPECT_EQ(std::count(seq.begin(), seq.end(), 0x07), 1) << "one table read";
        EXPECT_EQ(std::count(seq.begin(), seq.end(), 0x09), 1) << "one table write";
        EXPECT_GT(d->InfoBlock().KeyCount(), 0u) << "the block read on the queue reached the UI side";
        // Read once: the next save sends at once.
        sim->ClearTraffic();
        submit(result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(kbtest::CountCommand(sim->Traffic(product), 0x07), 0u);
    }
}

// The power record: the receiver's link first on the receiver, byte 3 the receiver flag; a
// silent keyboard fails and leaves the record alone.
TEST_F(KeyboardQueueJobs, PowerRecordIsReadOnTheQueueAndLeftAloneOnFailure) {
    struct Case {
        SimProduct product;
        std::vector<uint8_t> commands;
        uint8_t receiverFlag;
    } cases[] = {
        {SimProduct::KeyboardWired, {0x1A}, 0},
        {SimProduct::KeyboardReceiver, {0xAA, 0x1A}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SimProductName(c.product));
        Make(c.product);
        sim->ClearTraffic();
        std::array<uint8_t, 64> record{};
        record[3] = 0x5A;
        int result = 0;
        d->WorkQueue().Submit(WorkKind::Poll, 0, [&] { return result = d->ReadPowerRecord(record); });
        ASSERT_TRUE(d->WorkQueue().WaitIdle(20000));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(kbtest::CommandSequence(sim->Traffic(c.product)), c.commands);
        EXPECT_EQ(record[3], c.receiverFlag);

        sim->SetSilentAfter(c.product, 0);
        ScopedLinkTimeouts fast(LinkTimeouts::All(std::chrono::milliseconds(40)));
        record.fill(0x5A);
        d->WorkQueue().Submit(WorkKind::Poll, 0, [&] { return result = d->ReadPowerRecord(record); });
        ASSERT_TRUE(d->WorkQueue().WaitIdle(20000));
        EXPECT_NE(result, 1);
        EXPECT_EQ(record[3], 0x5A);
        sim->SetSilentAfter(c.product, -1);
    }
}

}  // namespace
}  // namespace quorix
