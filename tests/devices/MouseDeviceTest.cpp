// The mouse device object against the simulated mice (wired, over the receiver, and the
// two-slope model): what it reads on connection, the bytes it writes, and how it reports
// failures.

#include "MouseTestUtil.h"
#include "link/DeviceLink.h"
#include "profiles/RecoilPattern.h"

#include <filesystem>

namespace quorix {
namespace {

using mstest::MouseFixture;

// Runs every TEST_P below once for each entry of mstest::kMouseModels, named by mstest::ModelName,
// through the instantiation at the end.
class MouseDevice : public MouseFixture {};

// The position map a connected mouse should report: the factory positions first, and
// kMouseNoPosition in every slot after them.
KeyMap FactoryMap() {
    KeyMap map;
    map.fill(kMouseNoPosition);
    std::copy(mstest::kFactoryPositions.begin(), mstest::kFactoryPositions.end(), map.begin());
    return map;
}

// Reads a little-endian 16-bit word at offset at; bytes 0x38, 0x04 give 0x0438.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A connection sends exactly 0x01, 0x03, 0x07, 0x02 in that order, finds the factory positions and
// leaves the simulator's bracket depth at zero.
TEST_P(MouseDevice, ConnectionReadsTheTablesAndFindsTheShuffledButtons) {
    sim->ClearTraffic();
    ASSERT_EQ(d->ReadDeviceState(), 1);
    EXPECT_EQ(Sent(), Expected({0x01, 0x03, 0x07, 0x02}));
    EXPECT_EQ(d->KeyPositionMap(), FactoryMap());
    EXPECT_EQ(d->InfoBlock().KeyCount(), 11u);
    EXPECT_EQ(Counters().depth, 0u);
    // The factory table's positions are remembered for the model.
    EXPECT_TRUE(std::filesystem::exists(DataFolder() + kMouseLayoutFileName));
}

// Each case starts from the factory profile, applies one edit, writes the record for slot 0 and
// compares a slice from the case's byte offset. The record holds 5 - speed, so speed 0 gives 5 and
// speed 5 gives 0. Out-of-range values are replaced: SelectItem 12 becomes 0, speed above 5
// becomes 0, brightness above 5 becomes 5, and a report rate or active stage above 4 becomes 0.
TEST_P(MouseDevice, SettingsRecordBytes) {
    Connect();
    struct Case {
        const char* what;
        std::function<void(Json::Value&)> edit;
        size_t byte;
        std::vector<uint8_t> expected;
    };
    const std::vector<Case> cases = {
        {"SelectItem past the list: entry 0", [](Json::Value& p) { p["LightInfo"]["SelectItem"] = 12; }, 1, {0}},
        {"SelectItem 3", [](Json::Value& p) { p["LightInfo"]["SelectItem"] = 3; }, 1, {3}},
        {"speed 0", [](Json::Value& p) { p["LightInfo"]["Speed"] = 0; }, 3, {5}},
        {"speed 5", [](Json::Value& p) { p["LightInfo"]["Speed"] = 5; }, 3, {0}},
        {"speed above 5", [](Json::Value& p) { p["LightInfo"]["Speed"] = 9; }, 3, {0}},
        {"brightness above 5", [](Json::Value& p) { p["LightInfo"]["Light"] = 9; }, 2, {5}},
        {"report rate 3", [](Json::Value& p) { p["ReportStages"]["StageActive"] = 3; }, 11, {3}},
        {"report rate above 4", [](Json::Value& p) { p["ReportStages"]["StageActive"] = 7; }, 11, {0}},
        {"active stage above 4", [](Json::Value& p) { p["DPIStages"]["StageActive"] = 6; }, 12, {0}},
        {"stage 1", [](Json::Value&) {}, 14 + 9, {1, 0, 6, 0, 6, 0, 0, 255, 0}},
        {"screen size", [](Json::Value&) {}, 59, {1, 0x80, 0x07, 0x38, 0x04}},
        {"no preset selected",
         [](Json::Value& p) {
             // With every preset cleared the two bytes at 64 stay zero.
             for (auto& e : p["CorrectInfo"]) e["CorrectSelect"] = 0;
         },
         64, {0, 0}},
        {"first selected preset",
         [](Json::Value& p) {
             // Clearing preset 0 and selecting preset 2 makes preset 2 the first selected one,
             // whose values are expected at byte 64.
             p["CorrectInfo"][0]["CorrectSelect"] = 0;
             p["CorrectInfo"][2]["CorrectSelect"] = 1;
         },
         64, {25, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d->ReloadProfile();  // factory profile, then the case's change
        EditProfile(c.edit);
        // The last two arguments are what byte 59 onward records: a 1, then 1920 as 0x80 0x07 and
        // 1080 as 0x38 0x04, low byte first.
        ASSERT_EQ(d->WriteSettings(0, 0, 1, 1920, 1080), 1);
        const std::vector<uint8_t> record = Record(0);
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + ptrdiff_t(c.byte),
                                       record.begin() + ptrdiff_t(c.byte + c.expected.size())),
                  c.expected);
    }
    // Every bracket begun across the cases was also ended.
    EXPECT_EQ(Counters().begins, Counters().ends);
}

// Writing a three-stage profile after a five-stage one must clear the two stage slots that are no
// longer used instead of leaving the earlier values in the record.
TEST_P(MouseDevice, AProfileWithThreeStagesAfterOneWithFiveWritesZerosThere) {
    Connect();
    ASSERT_EQ(d->DpiStages().size(), 5u);
    ASSERT_EQ(d->WriteSettings(0, 0, 1, 1920, 1080), 1);
    EditProfile([](Json::Value& p) { p["DPIStages"]["StageDPIs"].resize(3); });
    EXPECT_EQ(d->DpiStages().size(), 3u) << "the stages of the profile before are gone";
    ASSERT_EQ(d->WriteSettings(0, 0, 1, 1920, 1080), 1);
    const std::vector<uint8_t> record = Record(0);
    EXPECT_EQ(record[14 + 18], 1) << "stage 2 is written";
    // Stages take 9 bytes each from offset 14, so stages 3 and 4 span 14 + 27 = 41 up to 59, the
    // 18 bytes that must be zero.
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 14 + 27, record.begin() + 59), std::vector<uint8_t>(18, 0));
}

// Macros are packed in the order keys first use them, not by macro index: key 3 uses macro 2
// before key 4 uses macro 0, so the list is {2, 0}.
TEST_P(MouseDevice, MacrosAreWrittenInOrderOfFirstUse) {
    Connect();
    MakeMacros({3, 4, 5});
    std::vector<KeyListEntry> keys = d->KeyList();
    keys[3].current = {3, kKeyTypeMacro, 2, 0};  // forward plays macro 2
    keys[4].current = {4, kKeyTypeMacro, 0, 0};  // back plays macro 0
    d->SetKeyList(keys);
    EXPECT_EQ(d->CollectUsedMacros(), (std::vector<int>{2, 0}));
    int result = 0;
    d->SubmitKeyWrite(d->KeyList(), [&](const WorkResult& r, const CZentraUSBDevice::KeyWriteOutcome&) { result = r.result; });
    Drain();
    EXPECT_EQ(result, 1);
    const std::vector<uint8_t> area = Area(SimArea::Macros);
    // Word 4 of the macro area is the block count and words 16 and 18 are the offsets of blocks 0
    // and 1; the word at each offset equals that macro's event count, 5 for macro 2 and 3 for
    // macro 0.
    EXPECT_EQ(Word(area, 4), 2) << "two blocks";
    EXPECT_EQ(Word(area, Word(area, 16)), 5) << "block 0 is macro 2";
    EXPECT_EQ(Word(area, Word(area, 18)), 3) << "block 1 is macro 0";
    const std::vector<uint8_t> table = Area(SimArea::KeyTable);
    // Key table entries are three bytes each; entries 4 and 3 both start with 0x70 and differ only
    // in the second byte, 0 and 1.
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 3 * 4, table.begin() + 3 * 4 + 3), (std::vector<uint8_t>{0x70, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 3 * 3, table.begin() + 3 * 3 + 3), (std::vector<uint8_t>{0x70, 1, 0}));
}

// The 422 bytes needed exceed the 256-byte area, so WriteMacros returns 42 after sending only
// 0x03, with no bracket opened.
TEST_P(MouseDevice, MacrosLargerThanTheAreaSendNothing) {
    ASSERT_TRUE(sim->WriteArea(model, SimArea::Info, 6, {2}));  // 256 bytes
    Connect();
    MakeMacros({100});  // 16 + 6 + 400 = 422 bytes
    sim->ClearTraffic();
    EXPECT_EQ(d->WriteMacros({0}), 42);
    EXPECT_EQ(Sent(), Expected({0x03}));
}

// A remap written to the mouse changes its key table but not the remembered position map: after a
// restart and reconnection the map is still the factory one.
TEST_P(MouseDevice, ARemapAndAReconnectKeepTheMap) {
    Connect();
    std::vector<KeyListEntry> keys = d->KeyList();
    std::swap(keys[0].current, keys[1].current);  // left and right swapped
    // Swapping whole entries also swapped their key fields, so those are swapped back to keep each
    // entry on its own index.
    std::swap(keys[0].current.key, keys[1].current.key);
    d->SetKeyList(keys);
    ASSERT_EQ(d->WriteProfileKeyAssignments(), 1);
    const std::vector<uint8_t> table = Area(SimArea::KeyTable);
    EXPECT_EQ(table[1], 0x02) << "position 0 now sends the right button";
    Make();  // a restart
    Connect();
    EXPECT_EQ(d->KeyPositionMap(), FactoryMap());
}

// For each injected fault the write returns the expected code, and when 0x01 went out exactly one
// 0x02 follows, leaving depth zero and no write outside a bracket.
TEST_P(MouseDevice, FailuresAreReportedAndTheBracketIsClosed) {
    Connect();
    struct Case {
        const char* what;
        SimFault fault;
        bool receiverOnly;
        int expected;
        bool opened;  // 0x01 went out
    };
    const Case cases[] = {
        {"refused 0x01", {SimFaultKind::StatusFF, 0x01}, false, kResultStatusFF, true},
        {"refused settings packet", {SimFaultKind::StatusFF, 0x06}, false, kResultStatusFF, true},
        {"receiver query before 0x01", {SimFaultKind::StatusFF, 0xAA}, true, kResultUnreachable, false},
        {"receiver query inside the bracket", {SimFaultKind::StatusFF, 0xAA, 1, 0, 0, 1}, true, kResultUnreachable, true},
    };
    for (const Case& c : cases) {
        // Cases marked receiverOnly run only on the receiver model.
        if (c.receiverOnly && !IsReceiver()) continue;
        SCOPED_TRACE(c.what);
        // Each case starts from factory device state and empty traffic, so the counts below belong
        // to that case alone.
        sim->FactoryReset(model);
        sim->ClearTraffic();
        sim->InjectFault(product, c.fault);
        EXPECT_EQ(d->WriteSettings(0, 0, 1, 1920, 1080), c.expected);
        sim->ClearFaults(product);
        const auto traffic = sim->Traffic(product);
        EXPECT_EQ(kbtest::CountCommand(traffic, 0x01), c.opened ? 1u : 0u);
        EXPECT_EQ(kbtest::CountCommand(traffic, 0x02), c.opened ? 1u : 0u) << "an opened bracket is closed";
        EXPECT_EQ(Counters().depth, 0u);
        EXPECT_EQ(Counters().writesOutsideBracket, 0u);
    }
    // With the mouse unreachable, a macro write stops at the 0xAA query with kResultUnreachable
    // and sends nothing else.
    if (IsReceiver()) {
        sim->SetReachable(model, false);
        sim->ClearTraffic();
        EXPECT_EQ(d->WriteMacros({0}), kResultUnreachable);
        EXPECT_EQ(Sent(), (std::vector<uint8_t>{0xAA})) << "nothing after a failed query";
        sim->SetReachable(model, true);
    }
}

// A switch reported by the mouse only requests a timer from the sync thread; the profile and DPI
// stage change when the UI thread handles that timer, and nothing is written back to the mouse.
TEST_P(MouseDevice, ASwitchOnTheMouseIsAppliedOnTheUiThread) {
    Connect();
    std::mutex mutex;
    std::vector<unsigned> timers;
    d->SetTimerRequestSink([&](unsigned id, unsigned) {
        std::lock_guard lock(mutex);
        timers.push_back(id);
    });
    ASSERT_EQ(d->NotificationLink().ChannelA().Open(SimBackend::NotificationPath(product), true, false, true, false), 1);
    ASSERT_TRUE(d->StartSyncThread(0));
    sim->ClearTraffic();
    // Event 0x1123 decodes to a switch to profile 3 with stage 2, as the Decode test shows.
    ASSERT_TRUE(sim->SendEvent(model, 0x1123));
    ASSERT_TRUE(devtest::WaitFor([&] {
        std::lock_guard lock(mutex);
        return !timers.empty();
    }));
    EXPECT_EQ(d->ActiveProfile(), 0) << "nothing changes on the sync thread";
    d->Reserved153();  // the timer on the UI thread
    EXPECT_EQ(d->ActiveProfile(), 3);
    EXPECT_EQ(d->ActiveDpiStage(), 2);
    // The new active stage is saved in the profile file, not only held by the device object.
    const Json::Value stored = JsonElement(JsonMember(ReadJsonValue(d->Profile()->GetProfilePath()), "Device"), 0);
    EXPECT_EQ(JsonInt(JsonMember(JsonMember(stored, "DPIStages"), "StageActive")), 2);
    EXPECT_EQ(d->StopSyncThread(0), WorkerThread::StopResult::Ended);
    EXPECT_EQ(kbtest::CountCommand(sim->Traffic(product), 0x06), 0u) << "a switch on the mouse writes nothing";
    std::lock_guard lock(mutex);
    EXPECT_EQ(timers, (std::vector<unsigned>{kTimerMouseSwitch}));
}

// An unknown code such as 0x500 gives a default-constructed event rather than a switch.
TEST(MouseEvents, Decode) {
    using K = MouseEvent::Kind;
    const std::pair<uint16_t, MouseEvent> cases[] = {
        {0x401, {K::SettingsChanged}}, {0x403, {K::ReactiveTrigger}}, {0x1003, {K::Switch, 3}},
        {0x1123, {K::Switch, 3, 2}},   {0x1172, {K::Switch, 2, 0}},   {0x500, {}},
    };
    for (const auto& [code, event] : cases) EXPECT_EQ(DecodeMouseEvent(code), event) << std::hex << code;
}

// Settings changed on the mouse are read with two 0x05 commands, clamped and saved: bytes 3, 1, 4
// give brightness 3, speed 5 - 1 = 4 and stage 4, while 9, 9, 7 give brightness 5, speed 0 and
// stage 0.
TEST_P(MouseDevice, AChangeOnTheMouseIsTakenBackClamped) {
    Connect();
    struct Case {
        std::vector<uint8_t> bytes;  // record bytes 2-3 (brightness, 5 - speed) and 12 (stage)
        int brightness, speed, stage;
    };
    const Case cases[] = {{{3, 1, 4}, 3, 4, 4}, {{9, 9, 7}, 5, 0, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(sim->ChangeSettingsOnDevice(model, 2, {c.bytes[0], c.bytes[1]}));
        ASSERT_TRUE(sim->ChangeSettingsOnDevice(model, 12, {c.bytes[2]}));
        sim->ClearTraffic();
        ASSERT_EQ(d->ReadDeviceSettings(), 1);
        EXPECT_EQ(Sent(), Expected({0x05, 0x05}));
        EXPECT_EQ(d->GetLightSetting().brightness, c.brightness);
        EXPECT_EQ(d->GetLightSetting().speed, c.speed);
        EXPECT_EQ(d->ActiveDpiStage(), c.stage);
        const Json::Value stored = JsonElement(JsonMember(ReadJsonValue(d->Profile()->GetProfilePath()), "Device"), 0);
        EXPECT_EQ(JsonInt(JsonMember(JsonMember(stored, "DPIStages"), "StageActive")), c.stage);
        EXPECT_EQ(JsonInt(JsonMember(JsonMember(stored, "LightInfo"), "Light")), c.brightness);
    }
}

// Only macro 0 exists, so CheckMacroKeys resets key 4, which points at the missing macro 1, to its
// default, keeps key 3, and saves the reset to the profile.
TEST_P(MouseDevice, KeysOfMacrosThatAreGoneGetTheirDefaultBack) {
    Connect();
    MakeMacros({2});
    std::vector<KeyListEntry> keys = d->KeyList();
    keys[3].current = {3, kKeyTypeMacro, 0, 0};        // macro 0 exists
    keys[4].current = {4, kKeyTypeMacroRepeat, 1, 0};  // macro 1 does not
    d->SetKeyList(keys);
    d->CheckMacroKeys();
    EXPECT_EQ(d->KeyList()[3].current, keys[3].current);
    EXPECT_EQ(d->KeyList()[4].current, keys[4].defaults);
    const Json::Value stored = JsonElement(JsonMember(ReadJsonValue(d->Profile()->GetProfilePath()), "Device"), 0);
    EXPECT_EQ(KeyAssignment::FromPacked(4, JsonInt(JsonMember(JsonElement(JsonMember(stored, "KeyList"), 4), "Assignment"))),
              keys[4].defaults)
        << "and stored";
}

// A refresh, a profile reload, applying light settings, event 0x1001 and a macro check all stay
// local: no traffic and no queued work.
TEST_P(MouseDevice, ARefreshSendsNothing) {
    Connect();
    sim->ClearTraffic();
    d->RefreshPage();
    d->LoadProfile();
    d->ApplyLightSettings();
    d->HandleDeviceEvent(0x1001);
    d->CheckMacroKeys();
    EXPECT_TRUE(sim->Traffic(product).empty());
    EXPECT_EQ(d->WorkQueue().Submitted(), 0u);
}

// The recoil image from the pattern files is sent as one area inside a 0x01/0x02 bracket; word 4
// of the image is 4, matching the four patterns.
TEST_P(MouseDevice, RecoilPatternsGoAsOneArea) {
    Connect();
    const std::vector<uint8_t> image = d->BuildRecoilBytes();
    ASSERT_EQ(image.size(), 2920u) << "the four shipped patterns";
    EXPECT_EQ(Word(image, 4), 4);
    sim->ClearTraffic();
    ASSERT_EQ(d->SendRecoilBytes(image), 1);
    EXPECT_EQ(Sent(), Expected({0x03, 0x01, 0x17, 0x02}));
    const std::vector<uint8_t> area = Area(SimArea::Recoil);
    EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + ptrdiff_t(image.size())), image);
    // A pattern that is not one sends nothing.
    test::WriteText(DataFolder() + RecoilFileName(2), R"({"Events": [{"Type": "x"}]})");
    // A pattern file that does not parse makes BuildRecoilBytes return an empty image and give the
    // pattern's index through the pointer, and SubmitRecoilWrite then queues nothing.
    int bad = -1;
    EXPECT_TRUE(d->BuildRecoilBytes(&bad).empty());
    EXPECT_EQ(bad, 2);
    EXPECT_EQ(d->SubmitRecoilWrite(nullptr), 0u);
}

// SetPageType(4) shows the first outer tab with the fourth sub-tab, for both the wired and
// receiver slots.
TEST(MousePageType, TheSettingsSubPageOnBothProducts) {
    // The device gets a null backend; this test only drives its tab layout.
    CZentraMouseDevice d(nullptr);
    auto* tabs = new CTabLayoutUI;
    tabs->SetName("device_function_switch");
    auto* sub = new CTabLayoutUI;
    sub->SetName("device_key_function_switch");
    tabs->Add(sub);
    for (int i = 0; i < 2; ++i) tabs->Add(new CVerticalLayoutUI);
    for (int i = 0; i < 4; ++i) sub->Add(new CVerticalLayoutUI);
    d.Add(tabs);
    for (DeviceKind kind : {DeviceKind::MouseWired, DeviceKind::MouseReceiver}) {
        d.BindSlot(devtest::SlotOfKind(kind));
        // The sub-tab is reset to 0 before each kind, so a 3 afterwards comes from SetPageType and
        // not from the previous kind.
        sub->SelectItem(0);
        d.SetPageType(4);
        EXPECT_EQ(tabs->GetCurSel(), 0) << int(kind);
        EXPECT_EQ(sub->GetCurSel(), 3) << int(kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MouseDevice, ::testing::ValuesIn(mstest::kMouseModels), mstest::ModelName);

}  // namespace
}  // namespace quorix
