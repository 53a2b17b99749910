// The mouse's work on its device queue: a silent mouse never holds the UI thread, edits from
// several places reach the mouse and the profile file, and a cable pulled during an upload is
// reported.

#include "MouseTestUtil.h"
#include "devices/mouse/MouseSettingsPage.h"
#include "link/DeviceLink.h"

#include <chrono>
#include <thread>

namespace quorix {
namespace {

using mstest::MouseFixture;

// Each test runs once per model in kMouseModels, through the instantiation at the end of the
// suite.
class MouseQueue : public MouseFixture {};

// The file is read from disk each time, so the checks see what reached the profile file, not what
// the device holds in memory.
Json::Value StoredDocument(CZentraMouseDevice& d) {
    return JsonElement(JsonMember(ReadJsonValue(d.Profile()->GetProfilePath()), "Device"), 0);
}

// The current stages, active stage and system values are copied and only stage 0's X and Y steps
// change, so ApplyPageValues sees exactly one edit.
MousePageValues WithStage0(const CZentraMouseDevice& d, uint16_t steps) {
    MousePageValues v;
    v.stages = d.DpiStages();
    v.activeStage = d.ActiveDpiStage();
    v.system = d.SystemStages();
    v.stages[0].dpiX = v.stages[0].dpiY = steps;
    return v;
}

TEST_P(MouseQueue, ASilentMouseNeverHoldsTheUiThread) {
    Connect();
    // Short link timeouts make each request to the silent mouse fail within about 60 ms.
    ScopedLinkTimeouts fast(LinkTimeouts::All(std::chrono::milliseconds(60)));
    // The mouse answers nothing from here on, and the traffic is cleared so the count of requests
    // per thread starts at zero.
    sim->SetSilentAfter(product, 0);
    sim->ClearTraffic();
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<int> results;
    int told = 0;
    d->SetWriteFailedHandler([&](int) { ++told; });
    auto record = [&](const WorkResult& r, const CZentraUSBDevice::ProfileWriteOutcome&) { results.push_back(r.result); };

    d->ApplyPageValues(WithStage0(*d, 20), true);  // a page edit
    // ApplyPageValues only queues the write; Drain runs it and delivers its result on this thread.
    EXPECT_EQ(sim->RequestsFromThread(product, ui), 0u) << "nothing is sent from the UI thread";
    Drain();
    EXPECT_NE(d->LastPageWriteResult(), 1);
    EXPECT_EQ(told, 1) << "the failure is told";

    d->LoadProfile();  // a profile switch
    d->SubmitProfileWrite(record, nullptr, 0, 1, 1920, 1080);
    d->ReloadProfile();  // "default_btn"
    d->SubmitProfileWrite(record, nullptr, 0, 1, 1920, 1080);
    EXPECT_EQ(sim->RequestsFromThread(product, ui), 0u) << "nothing is sent from the UI thread";
    Drain();
    // The switch's job may be dropped for the reset that followed; the reset's job fails.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NE(results[1], 1);
    // The stored stage 0 X value is the one the reset leaves, so the profile file changed even
    // though the mouse write failed.
    EXPECT_EQ(JsonInt(JsonMember(JsonElement(JsonMember(JsonMember(StoredDocument(*d), "DPIStages"), "StageDPIs"), 0),
                                 "StageDPIX")),
              2)
        << "the reset profile is on disk";
}

TEST_P(MouseQueue, ALightingDragDuringDpiEditsReachesMouseAndFile) {
    Connect();
    // The light thread runs during every round, so lighting and DPI writes share the device at the
    // same time.
    ASSERT_TRUE(d->StartLightThread());
    constexpr int kRounds = 20;
    // Each round sets red to 100 + i and stage 0 to 40 + i, and delivers the finished results in
    // the middle of the loop; only the last round's values, 119 and 59, must end up on the mouse
    // and in the file.
    for (int i = 0; i < kRounds; ++i) {
        LightSetting light = d->GetLightSetting();
        light.red = uint8_t(100 + i);
        const auto words = LightSettingToWords(light);
        d->SetLightRecord(words[0], words[1], words[2], words[3]);
        d->ApplyLightSettings();
        d->SaveProfile();
        d->SubmitSettingsWrite(0, nullptr, nullptr, 0, 1, 1920, 1080);
        d->ApplyPageValues(WithStage0(*d, uint16_t(40 + i)), true);
        d->WorkQueue().DeliverResults();
    }
    Drain();
    d->StopLightThread();
    EXPECT_EQ(d->LastPageWriteResult(), 1);
    // Byte 6 of settings record 0 holds the red value and byte 16 holds stage 0's DPI step.
    const std::vector<uint8_t> record = Record(0);
    EXPECT_EQ(record[6], 100 + kRounds - 1);
    EXPECT_EQ(record[16], 40 + kRounds - 1);
    const Json::Value stored = StoredDocument(*d);
    EXPECT_EQ(JsonInt(JsonMember(JsonMember(stored, "LightInfo"), "Red")), 100 + kRounds - 1);
    EXPECT_EQ(JsonInt(JsonMember(JsonElement(JsonMember(JsonMember(stored, "DPIStages"), "StageDPIs"), 0), "StageDPIX")),
              40 + kRounds - 1);
}

INSTANTIATE_TEST_SUITE_P(Models, MouseQueue, ::testing::ValuesIn(mstest::kMouseModels), mstest::ModelName);

// Both products of one mouse: the cable goes during a recoil upload; the next save goes over
// the receiver.
TEST(MouseCableAndReceiver, APulledCableFailsTheUploadAndTheNextSaveTakesTheReceiver) {
    // Default data comes from the source tree, while the profile is written into the test folder.
    test::TestFolder folder;
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::MouseWired);
    sim->Plug(SimProduct::MouseReceiver);
    CZentraMouseDevice d(sim);
    ASSERT_TRUE(d.ApplyPageRow(0));
    d.SetFolders(std::string(QUORIX_SOURCE_DIR) + "/DefaultData/", folder.Path() + "/");
    d.SetDeviceFolderName("mouse");
    d.SetScreenSizeSource([] { return UiSize{1920, 1080}; });
    ASSERT_TRUE(devtest::OpenCommandLink(d, SimProduct::MouseWired));
    // With a no-op sleep, the link's waits between tries take no time.
    d.CommandLink().SetSleepFunction([](int) {});
    ASSERT_EQ(d.ReadDeviceState(), 1);
    d.LoadProfile();

    // USB timing slows the wired product, so the upload is still running when the cable goes; the
    // wait below lets at least five 0x17 commands through first.
    ScopedLinkTimeouts fast(LinkTimeouts::All(std::chrono::milliseconds(200)));
    sim->SetTiming(SimProduct::MouseWired, SimTiming::Usb);
    int upload = 0;
    ASSERT_NE(d.SubmitRecoilWrite([&](const WorkResult& r) { upload = r.result; }), 0u);
    ASSERT_TRUE(devtest::WaitFor([&] { return kbtest::CountCommand(sim->Traffic(SimProduct::MouseWired), 0x17) >= 5; }));
    sim->Unplug(SimProduct::MouseWired);
    // Up to 20000 is allowed for the queue to go idle after the unplug, and DeliverResults then
    // runs the upload callback here.
    ASSERT_TRUE(d.WorkQueue().WaitIdle(20000));
    d.WorkQueue().DeliverResults();
    EXPECT_NE(upload, 1) << "the failed upload is reported";

    // The owner moves the link to the receiver (as the device manager does).
    d.CommandLink().ChannelA().Close();
    ASSERT_TRUE(devtest::OpenCommandLink(d, SimProduct::MouseReceiver));
    // Cleared traffic leaves only this save's commands on the receiver.
    sim->ClearTraffic();
    MousePageValues v;
    v.stages = d.DpiStages();
    v.activeStage = 1;
    v.system = d.SystemStages();
    v.stages[1].dpiX = v.stages[1].dpiY = 30;
    d.ApplyPageValues(v, true);
    ASSERT_TRUE(d.WorkQueue().WaitIdle(20000));
    d.WorkQueue().DeliverResults();
    EXPECT_EQ(d.LastPageWriteResult(), 1);
    // The close the cable took goes first, then the settings bracket.
    EXPECT_EQ(kbtest::CommandSequence(sim->Traffic(SimProduct::MouseReceiver)),
              (std::vector<uint8_t>{0xAA, 0x02, 0xAA, 0x01, 0xAA, 0x06, 0xAA, 0x02}));
    // The receiver's record shows the new stage 1 value: 30 in byte 25 and 0 in byte 26.
    const std::vector<uint8_t> record = sim->SettingsRecord(SimModel::Mouse, 0);
    EXPECT_EQ(record[25], 30);
    EXPECT_EQ(record[26], 0);
}

}  // namespace
}  // namespace quorix
