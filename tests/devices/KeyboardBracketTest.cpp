// A closing 0x02 that got no answer is sent again before the next 0x01, so the keyboard
// never stays in its configuration state because one reply was lost; and writes queued on
// the device's work queue never open a bracket inside another.

#include "KeyboardTestUtil.h"
#include "link/DeviceLink.h"

#include <chrono>

namespace quorix {
namespace {

using kbtest::KeyboardFixture;

class KeyboardBracket : public KeyboardFixture {};

TEST_F(KeyboardBracket, ALostCloseIsSentAgainBeforeTheNextBracket) {
    Connect();
    {
        ScopedLinkTimeouts fast(LinkTimeouts::All(std::chrono::milliseconds(40)));
        sim->InjectFault(product, {SimFaultKind::NoReply, 0x02, 1});
        EXPECT_NE(d->WriteSettings(0, 0), 1) << "a lost close is a failure";
    }
    sim->ClearTraffic();
    EXPECT_EQ(d->WriteSettings(0, 0), 1);
    const std::vector<uint8_t> seq = kbtest::CommandSequence(sim->Traffic(product));
    ASSERT_GE(seq.size(), 4u);
    EXPECT_EQ(seq[0], 0x02) << "the lost close first";
    EXPECT_EQ(seq[1], 0x01);
    EXPECT_EQ(seq.back(), 0x02);
    // Once it got through, nothing more is repeated.
    sim->ClearTraffic();
    EXPECT_EQ(d->WriteSettings(0, 0), 1);
    EXPECT_EQ(kbtest::CommandSequence(sim->Traffic(product)).front(), 0x01);
}

TEST_F(KeyboardBracket, QueuedWritesNeverNestTheirBrackets) {
    Connect();
    sim->SetTiming(product, SimTiming::Usb);
    int failures = 0;
    for (int i = 0; i < 6; ++i) {
        d->SubmitSettingsWrite(0, [&](const WorkResult& r) { failures += !r.dropped && r.result != 1; });
        d->SubmitKeyWrite(d->KeyList(), [&](const WorkResult& r, const CZentraUSBDevice::KeyWriteOutcome&) {
            failures += r.result != 1;
        });
    }
    ASSERT_TRUE(d->WorkQueue().WaitIdle(20000));
    d->WorkQueue().DeliverResults();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Counters().maxDepth, 1u);
    EXPECT_EQ(d->WorkQueue().MostRunningAtOnce(), 1);
}

}  // namespace
}  // namespace quorix
