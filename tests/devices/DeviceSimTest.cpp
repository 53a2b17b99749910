// The device against the simulator: host light control, the sync thread's events and the
// stopping of both threads while they wait.

#include "DeviceTestUtil.h"

namespace quorix {
namespace {

using devtest::DebugCapture;
using devtest::MakeDevice;
using devtest::OpenCommandLink;
using devtest::SlotOfKind;
using devtest::WaitFor;

// Counts the traffic entries of direction In whose first byte is 4 and whose fourth byte is
// `command`. Entries of three bytes or fewer are skipped, so bytes[3] is never read out of range.
unsigned CountCommand(const std::vector<SimTraffic>& traffic, uint8_t command) {
    unsigned n = 0;
    for (const SimTraffic& t : traffic)
        if (t.direction == SimTraffic::Direction::In && t.bytes.size() > 3 && t.bytes[0] == 4 && t.bytes[3] == command) ++n;
    return n;
}

// Each case binds a slot of the given kind, turns host light control on and sends once. Only the
// two cases bound as a wired keyboard expect a host-light command, seen both in the simulator's
// counter and as one 0x1C command in the traffic. SendHostLightControl still returns 1 for the
// other kinds, and again after switching off when nothing is due.
TEST(HostLightControl, CommandGoesOnlyToAWiredKeyboardKind) {
    struct Case {
        SimProduct product;
        DeviceKind kind;  // as bound: a receiver with a partner row is bound with its wired row
        int row;
        unsigned expected;
    } cases[] = {
        {SimProduct::KeyboardWired, DeviceKind::KeyboardWired, 1, 1},
        {SimProduct::KeyboardReceiver, DeviceKind::KeyboardWired, 1, 1},
        {SimProduct::MouseWired, DeviceKind::MouseWired, 0, 0},
        {SimProduct::MouseReceiver, DeviceKind::MouseReceiver, 0, 0},
        {SimProduct::MousePad, DeviceKind::MousePad, 2, 0},
    };
    for (const Case& c : cases) {
        // A fresh simulator for each case keeps one case's counters and traffic out of the next.
        auto sim = std::make_shared<SimBackend>();
        sim->Plug(c.product);
        auto d = MakeDevice(sim, c.row);
        ASSERT_TRUE(OpenCommandLink(*d, c.product));
        d->BindSlot(SlotOfKind(c.kind));
        d->SetHostLightControl(true);
        EXPECT_EQ(sim->Counters(SimModelOf(c.product)).hostLightOn, 0u) << "the flag alone sends nothing";
        EXPECT_EQ(d->SendHostLightControl(), 1) << SimProductName(c.product);
        d->SetHostLightControl(false);  // switching off sends nothing
        EXPECT_EQ(d->SendHostLightControl(), 1) << "nothing is due";
        EXPECT_FALSE(d->GetHostLightControl());
        const SimModel model = SimModelOf(c.product);
        EXPECT_EQ(sim->Counters(model).hostLightOn, c.expected) << SimProductName(c.product);
        EXPECT_EQ(CountCommand(sim->Traffic(c.product), 0x1C), c.expected) << SimProductName(c.product);
    }
}

// A sync thread on the notification channel of a plugged product.
class SyncThread : public ::testing::Test {
protected:
    // Plugs the mouse pad and gives the device page row 2. Each timer request is recorded under
    // the mutex, because requests arrive from the device while the test thread polls RequestCount.
    void SetUp() override {
        sim->Plug(SimProduct::MousePad);
        d = MakeDevice(sim, 2);
        d->SetTimerRequestSink([this](unsigned id, unsigned ms) {
            std::lock_guard lock(mutex);
            requests.emplace_back(id, ms);
        });
    }
    size_t RequestCount() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
    bool OpenNotification(int channel, SimProduct product) {
        // Channel 0 means the notification link's channel A and any other number means channel B.
        // Open counts as success only when it returns 1.
        HidChannel& ch = channel == 0 ? d->NotificationLink().ChannelA() : d->NotificationLink().ChannelB();
        return ch.Open(SimBackend::NotificationPath(product), true, false, true, false) == 1;
    }

    DebugCapture capture;
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    std::unique_ptr<CZentraUSBDevice> d;
    std::mutex mutex;
    std::vector<std::pair<unsigned, unsigned>> requests;
};

TEST_F(SyncThread, SettingsChangedOnTheDeviceAsksForTimer1002) {
    ASSERT_TRUE(OpenNotification(0, SimProduct::MousePad));
    ASSERT_TRUE(d->StartSyncThread(0));
    // Event 0x404 comes first and must raise no request of its own, so the single request awaited
    // next comes from the settings change alone.
    ASSERT_TRUE(sim->SendEvent(SimModel::MousePad, 0x404));  // not handled by the base
    ASSERT_TRUE(sim->ChangeSettingsOnDevice(SimModel::MousePad, 1, {3}));
    ASSERT_TRUE(WaitFor([&] { return RequestCount() == 1; }));
    // Blocked in its read again: the stop cancels the read and the thread ends in its wait.
    EXPECT_EQ(d->StopSyncThread(0), WorkerThread::StopResult::Ended);
    EXPECT_FALSE(d->IsSyncThreadRunning(0));
    {
        std::lock_guard lock(mutex);
        // The only request is for kTimerDeviceChanged with 500 ms.
        EXPECT_EQ(requests[0], (std::pair<unsigned, unsigned>(kTimerDeviceChanged, 500)));
    }
    // Count matches whole lines exactly, so the longer text appearing twice and the shorter one
    // once are independent counts.
    EXPECT_EQ(capture.Count("接收到自动添加设备的同步信息要求  TEST"), 2);
    EXPECT_EQ(capture.Count("接收到自动添加设备的同步信息要求"), 1);
    EXPECT_EQ(capture.Count("MS设备同步线程设定退出"), 1);
    EXPECT_EQ(capture.Count(kStopTextEnded), 1);
}

// Each channel gets its own product, and the settings event reaches channel 0 only. Both threads,
// each blocked in its read, must still stop with Ended. A second stop of channel 0 then reports
// NotRunning, and no stop times out.
TEST_F(SyncThread, BothChannelsStopWhileTheirReadsBlock) {
    sim->Plug(SimProduct::KeyboardWired);
    sim->Plug(SimProduct::KeyboardReceiver);
    ASSERT_TRUE(OpenNotification(0, SimProduct::KeyboardWired));
    ASSERT_TRUE(OpenNotification(1, SimProduct::KeyboardReceiver));
    ASSERT_TRUE(d->StartSyncThread(0));
    ASSERT_TRUE(d->StartSyncThread(1));
    ASSERT_TRUE(sim->SendEvent(SimModel::Keyboard, kEventSettingsChanged));  // over the cable: channel 0
    ASSERT_TRUE(WaitFor([&] { return RequestCount() == 1; }));
    EXPECT_EQ(d->StopSyncThread(1), WorkerThread::StopResult::Ended);
    EXPECT_EQ(d->StopSyncThread(0), WorkerThread::StopResult::Ended);
    EXPECT_EQ(d->StopSyncThread(0), WorkerThread::StopResult::NotRunning);
    EXPECT_EQ(capture.Count("MS设备同步线程设定退出"), 2);
    EXPECT_EQ(capture.Count(kStopTextEnded), 2);
    EXPECT_EQ(capture.Count(kStopTextTimeout), 0);
}

// Channel B's thread starts although B was never opened, and channel 0's reads fail once the
// product is unplugged; both still end. Only channels 0 and 1 start, so channel 2 is refused. None
// of this raises a timer request.
TEST_F(SyncThread, ClosedChannelOrUnpluggedDeviceStillStops) {
    ASSERT_TRUE(d->StartSyncThread(1));  // channel B never opened
    ASSERT_TRUE(OpenNotification(0, SimProduct::MousePad));
    ASSERT_TRUE(d->StartSyncThread(0));
    sim->Unplug(SimProduct::MousePad);  // reads now fail at once
    EXPECT_EQ(d->StopSyncThread(0), WorkerThread::StopResult::Ended);
    EXPECT_EQ(d->StopSyncThread(1), WorkerThread::StopResult::Ended);
    EXPECT_FALSE(d->StartSyncThread(2));
    EXPECT_EQ(RequestCount(), 0u);
}

TEST(LightThread, RendersWhileTheLinkIsOpenAndStopsInItsWait) {
    DebugCapture capture;
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::MousePad);
    auto d = MakeDevice(sim, 2);
    LightSetting s;
    s.mode = 3;  // static
    s.brightness = 5;
    s.speed = 4;
    s.red = 12;
    d->SetLightSetting(s);

    // The first run renders nothing, so LED 0 keeps the default colour after the stop.
    ASSERT_TRUE(d->StartLightThread());  // link closed: idles in 100 ms waits
    EXPECT_EQ(d->StopLightThread(), WorkerThread::StopResult::Ended);
    EXPECT_EQ(d->GetLedColour(0), LedColour{});

    ASSERT_TRUE(OpenCommandLink(*d, SimProduct::MousePad));
    ASSERT_TRUE(d->StartLightThread());
    const LedColour lit{12, 0, 0, 255};
    // With the command link open, the static setting with red 12 shows at LED 14 as {12, 0, 0,
    // 255}. The present buffer's first byte is then 12.
    ASSERT_TRUE(WaitFor([&] { return d->GetLedColour(14) == lit; }));
    d->PresentFrame();  // the UI side reads the frame while the thread writes it
    EXPECT_EQ(d->PresentBuffer()[0], 12);

    d->CommandLink().SetLightStreamSuspended(true);  // the light-sync thread takes over
    d->SetLedColour(0, {1, 1, 1, 1});
    EXPECT_TRUE(d->IsLightThreadRunning());
    // Suspending the stream leaves the thread running, and it still stops in its wait. Two runs
    // give two exit texts and two Ended texts.
    EXPECT_EQ(d->StopLightThread(), WorkerThread::StopResult::Ended);
    EXPECT_EQ(capture.Count("MS灯光线程设定退出"), 2);
    EXPECT_EQ(capture.Count(kStopTextEnded), 2);
    EXPECT_EQ(sim->Counters(SimModel::MousePad).requests, 0u);  // the base thread sends nothing
}

// Destroying the device while a light thread and a sync thread run ends both within their waits:
// two Ended texts and no timeout text.
TEST(LightThread, DestroyingTheDeviceStopsEveryThread) {
    DebugCapture capture;
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::MouseWired);
    auto d = MakeDevice(sim, 0);
    ASSERT_TRUE(OpenCommandLink(*d, SimProduct::MouseWired));
    ASSERT_TRUE(d->NotificationLink().ChannelA().Open(SimBackend::NotificationPath(SimProduct::MouseWired), true,
                                                       false, true, false) == 1);
    ASSERT_TRUE(d->StartLightThread());
    ASSERT_TRUE(d->StartSyncThread(0));
    d.reset();
    EXPECT_EQ(capture.Count(kStopTextEnded), 2);
    EXPECT_EQ(capture.Count(kStopTextTimeout), 0);
}

}  // namespace
}  // namespace quorix
