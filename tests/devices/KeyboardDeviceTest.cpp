// The keyboard device against the simulated keyboard: the connection sequence, the settings
// record, key tables and macros, failures, custom colours, events and streamed frames.

#include "KeyboardTestUtil.h"

#include "devices/DeviceKeyTable.h"
#include "devices/keyboard/KeyboardSettingsRecord.h"
#include "devices/keyboard/KeyboardSystemPage.h"
#include "ui/Controls.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace quorix {
namespace {

using kbtest::CommandSequence;
using kbtest::CountCommand;
using kbtest::FixedClock;
using kbtest::KeyboardFixture;
using devtest::WaitFor;

// ---- connection ----

TEST_F(KeyboardFixture, ConnectionSequenceWiredAndOverTheReceiver) {
    // Wired and through the receiver, both products must give the same command sequence and the
    // same end state.
    for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::KeyboardReceiver}) {
        // Make builds a fresh device for the product, so each pass starts unconnected.
        Make(p);
        // Cleared so the traffic compared is only that of the connection.
        sim->ClearTraffic();
        d->OnConnected();
        ASSERT_TRUE(d->WorkQueue().WaitIdle());  // the settings record goes on the queue
        const std::vector<uint8_t> expected = {0x01, 0x03, 0x07, 0x1B, 0x02,  // device tables
                                               0x05, 0x05,                    // active profile, its record
                                               0x01, 0x06, 0x02};             // settings record
        EXPECT_EQ(CommandSequence(sim->Traffic(p)), expected) << SimProductName(p);
        // The key count in the info block comes from byte 5 of the simulated info area.
        EXPECT_EQ(d->InfoBlock().KeyCount(), Area(SimArea::Info)[5]);
        // After connecting, key 0 maps to a real position, so the position table was filled.
        EXPECT_NE(d->KeyPositions()[0], kNoKey);
        EXPECT_TRUE(d->IsLightThreadRunning());
        EXPECT_TRUE(d->FrameSender().IsRunning());
        EXPECT_FALSE(Counters().inConfiguration);
        // Equal begins and ends mean every opened bracket was closed.
        EXPECT_EQ(Counters().begins, Counters().ends);
        EXPECT_EQ(Counters().writesOutsideBracket, 0u);
    }
}

TEST_F(KeyboardFixture, ConnectionTakesTheDeviceSettingsBack) {
    // Profile 2 active on the device, with its own record.
    ASSERT_TRUE(sim->WriteArea(SimModel::Keyboard, SimArea::Settings, 0, {2}));
    std::vector<uint8_t> rec = sim->SettingsRecord(SimModel::Keyboard, 2);
    rec[1] = 9;     // mode 9
    rec[2] = 3;     // brightness
    // The device stores 5 − speed, so byte 1 reads back as speed 4. The record test's cases fit
    // the same rule: speed 2 is written as 3, and speed 0 as 5.
    rec[3] = 1;     // speed 4
    rec[19] = 1;    // W flag
    rec[20] = 1;    // six-key flag
    rec[21] = 1;    // Win lock
    rec[45] = 7;    // key shake
    // Little-endian: 0x2C + 0x01 × 256 = 300.
    rec[43] = 0x2C; rec[44] = 0x01;  // frame interval 300
    ASSERT_TRUE(sim->WriteArea(SimModel::Keyboard, SimArea::Settings, 2 * 64, rec));
    Connect();
    EXPECT_EQ(d->ActiveProfile(), 2);
    const LightSetting l = d->GetLightSetting();
    EXPECT_EQ(l.mode, 9);
    EXPECT_EQ(l.brightness, 3);
    EXPECT_EQ(l.speed, 4);
    const KeyboardSystemStages s = d->SystemStages();
    EXPECT_EQ(s.wFlag, 1);
    EXPECT_EQ(s.key6Flag, 1);
    EXPECT_EQ(s.winFlag, 1);
    EXPECT_EQ(s.keyShake, 7);
    EXPECT_EQ(d->FrameIntervalTime(), 300);
    // The values also reach the profile document, not only the device object's state.
    EXPECT_EQ(d->KeyboardProfile()->GetSystemStages(), s);  // in the profile document too
    EXPECT_EQ(d->KeyboardProfile()->GetLightInfo().mode, 9);
}

// ---- settings record ----

TEST_F(KeyboardFixture, SettingsRecordBytesAtAFixedClock) {
    Connect();
    // Each case sets mode, brightness, speed, polling and key shake, and lists the bytes 1, 2, 3
    // and 22 the record must hold. Modes 21 and 22 both write 0xFE in byte 1, and brightness above
    // 5 is written as 5. Byte 3 is 5 − speed with speed capped at 5, so 200 gives 0. Polling 7 is
    // written as 0.
    struct Case {
        const char* name;
        uint8_t mode, brightness, speed;
        uint16_t polling, keyShake;
        uint8_t byte1, byte2, byte3, byte22;
    } cases[] = {
        {"plain", 9, 4, 2, 1, 5, 9, 4, 3, 1},
        {"music streams", 21, 5, 0, 3, 0, 0xFE, 5, 5, 3},
        {"screen colours stream", 22, 1, 5, 0, 0, 0xFE, 1, 0, 0},
        {"custom colours", 19, 5, 3, 2, 0, 19, 5, 2, 2},
        {"clamped", 3, 9, 200, 7, 0, 3, 5, 0, 0},
    };
    for (const Case& c : cases) {
        LightSetting l = d->GetLightSetting();
        l.mode = c.mode;
        l.brightness = c.brightness;
        l.speed = c.speed;
        // The other light fields are the same in every case, and their bytes are checked below
        // with the same values in each pass.
        l.direction = 1;
        l.multiColor = 1;
        l.red = 10, l.green = 20, l.blue = 30;
        l.zzccMode = 2;
        l.customGroup = 1;
        d->SetLightSetting(l);
        KeyboardSystemStages s{};
        s.pollingRate = c.polling;
        s.keyShake = c.keyShake;
        s.wFlag = 1;
        // SetSystemStages gets the polling rate in the upper 16 bits of its second argument; for
        // example, polling 3 becomes 3 << 16 = 196608.
        d->SetSystemStages(0, uint32_t(s.pollingRate) << 16, s.wFlag, s.keyShake);
        ASSERT_EQ(d->WriteSettings(0, 0), 1) << c.name;
        // Read straight from the simulated device's profile-0 record.
        const std::vector<uint8_t> r = sim->SettingsRecord(SimModel::Keyboard, 0);
        EXPECT_EQ(r[0], 0) << c.name;
        EXPECT_EQ(r[1], c.byte1) << c.name;
        EXPECT_EQ(r[2], c.byte2) << c.name;
        EXPECT_EQ(r[3], c.byte3) << c.name;
        EXPECT_EQ(r[4], 1) << c.name;
        EXPECT_EQ(r[5], 1) << c.name;
        // The colour 10, 20, 30 lands in bytes 6–8 in every mode, streamed ones included.
        EXPECT_EQ((std::vector<uint8_t>{r[6], r[7], r[8]}), (std::vector<uint8_t>{10, 20, 30})) << c.name;
        EXPECT_EQ(r[16], 0) << c.name;
        EXPECT_EQ(r[18], 2) << c.name;
        // Byte 19 is the W flag set above.
        EXPECT_EQ(r[19], 1) << c.name;
        EXPECT_EQ(r[22], c.byte22) << c.name;
        EXPECT_EQ(r[25], 1) << c.name;
        // 22:05:09 on Sunday 13 December 2026, in binary-coded decimal.
        EXPECT_EQ((std::vector<uint8_t>(r.begin() + 35, r.begin() + 42)),
                  (std::vector<uint8_t>{0x09, 0x05, 0x22, 0x00, 0x13, 0x12, 0x26}))
            << c.name;
        EXPECT_EQ(r[45], c.keyShake) << c.name;
        EXPECT_EQ(r[47], 1) << c.name;
    }
}

// Bytes 9, 30 and 48 are set on the device before connecting. The written record must carry them
// over, so it has to be built on the device's own bytes.
TEST_F(KeyboardFixture, SettingsRecordKeepsTheBytesItDoesNotOwn) {
    std::vector<uint8_t> rec = sim->SettingsRecord(SimModel::Keyboard, 0);
    rec[9] = 0x5A, rec[30] = 0x77, rec[48] = 0x42;
    ASSERT_TRUE(sim->WriteArea(SimModel::Keyboard, SimArea::Settings, 0, rec));
    Connect();
    ASSERT_EQ(d->WriteSettings(0, 0), 1);
    const std::vector<uint8_t> r = sim->SettingsRecord(SimModel::Keyboard, 0);
    EXPECT_EQ(r[9], 0x5A);
    EXPECT_EQ(r[30], 0x77);
    EXPECT_EQ(r[48], 0x42);
}

// TakeBackSettings turns record bytes 1–3 into mode, brightness and speed. A byte 1 of 0xFE keeps
// the host's mode 21. A byte 1 of 77 is not in modeValues, so mode 21 stays too, brightness 9 is
// clamped to 5, and speed byte 200 clamps to 5 and reads as speed 0. In the last case, 5 is a
// listed mode and speed byte 5 reads as speed 0.
TEST(KeyboardSettingsRecord, ReadingBackKeepsTheModeForStreamedAndUnknownValues) {
    struct Case {
        uint8_t byte1, byte2, byte3;
        uint8_t mode, brightness, speed;
    } cases[] = {
        {0xFE, 2, 1, 21, 2, 4},   // the streamed mode keeps the mode the host had
        {77, 9, 200, 21, 5, 0},   // a value not in the list; brightness and speed clamped
        {5, 0, 5, 5, 0, 0},
    };
    for (const Case& c : cases) {
        KeyboardSettingsFields f;
        // modeValues 0..30 is the set of known modes; any other byte counts as unknown.
        for (int i = 0; i <= 30; ++i) f.modeValues.push_back(i);
        // The host's current mode is 21, so a kept mode shows up as 21.
        f.light.mode = 21;
        SettingsRecord r{};
        r[1] = c.byte1, r[2] = c.byte2, r[3] = c.byte3;
        TakeBackSettings(r, f);
        EXPECT_EQ(f.light.mode, c.mode) << int(c.byte1);
        EXPECT_EQ(f.light.brightness, c.brightness) << int(c.byte1);
        EXPECT_EQ(f.light.speed, c.speed) << int(c.byte1);
        // Written again, mode 21 is 0xFE: the round trip is stable.
        if (c.byte1 == 0xFE) {
            EXPECT_EQ(BuildSettingsRecord(r, f, FixedClock())[1], 0xFE);
        }
    }
}

// ---- key table and macros ----

TEST(KeyboardMacroArea, SizeAndLayout) {
    // Two macros of three and four events, four bytes per event. Layout: a 16-byte head, two
    // 2-byte offsets at 16–19, then each macro as a 4-byte header plus its events. That gives 20 +
    // 4 + 12 = 36 for the second macro's start, and 36 + 4 + 16 = 56 for the end.
    const std::vector<MacroDeviceEvents> macros = {
        {{1, 0, 0x0A, 4}, {2, 0, 0x8A, 4}, {3, 0, 0x0A, 5}},
        {{4, 0, 0x0A, 6}, {5, 0, 0x8A, 6}, {6, 0, 0x0A, 7}, {7, 1, 0x8A, 7}},
    };
    EXPECT_EQ(MacroAreaSize(macros), 56u);
    const std::vector<uint8_t> area = BuildMacroArea(macros);
    ASSERT_EQ(area.size(), 56u);
    // The head is 0xAA 0x55, then the total size 56 as two bytes, then the macro count 2.
    EXPECT_EQ((std::vector<uint8_t>(area.begin(), area.begin() + 6)), (std::vector<uint8_t>{0xAA, 0x55, 56, 0, 2, 0}));
    EXPECT_EQ(area[16], 20);  // first header after the two offsets
    EXPECT_EQ(area[18], 36);  // 20 + 4 + 3 x 4
    // A header's first byte is its event count, and the first event's first byte (1) comes four
    // bytes later.
    EXPECT_EQ(area[20], 3);
    EXPECT_EQ(area[24], 1);
    EXPECT_EQ(area[36], 4);
    // The last event starts at 52 and carries 7 and 1 in its first two bytes.
    EXPECT_EQ(area[52], 7);
    EXPECT_EQ(area[53], 1);
    EXPECT_EQ(MacroOverflowUnits(56, 56), 0);
    // Overflow is counted in 4-byte units, one more than the excess: (188 − 128) / 4 + 1 = 16. An
    // exact fit needs none.
    EXPECT_EQ(MacroOverflowUnits(188, 128), 16);
}

TEST_F(KeyboardFixture, KeyTableCarriesMacroNumbersInOrderOfUse) {
    Connect();
    // MakeMacros takes one event count per macro, so macro 2 has two events and macro 5 has three.
    MakeMacros({1, 1, 2, 1, 1, 3});  // six macros
    const KeyMap pos = d->KeyPositions();
    std::vector<KeyListEntry> keys = FactoryKeyList();
    keys[22].current = {22, kKeyTypeMacro, 5, 0};        // lower key index: macro 5
    keys[64].current = {64, kKeyTypeMacroRepeat, 2, 1};  // macro 2
    keys[89].current = {89, kKeyTypeMacro, 5, 0};        // macro 5 again
    keys[90].current = {90, kKeyTypeMacro, 9, 0};        // no macro 9: the default code goes
    d->KeyboardProfile()->SetKeyList(keys);
    // Used macros are listed in order of key index, each once, and a number with no macro behind
    // it (9) is left out. Keys 22, 64 and 89 give 5, 2, 5, which becomes {5, 2}.
    EXPECT_EQ(d->CollectUsedMacros(), (std::vector<int>{5, 2}));

    sim->ClearTraffic();
    ASSERT_EQ(d->WriteProfileKeyAssignments(), 1);
    // The key information goes before the bracket, and the key table inside it.
    EXPECT_EQ(CommandSequence(sim->Traffic(product)), (std::vector<uint8_t>{0x03, 0x01, 0x09, 0x02}));
    const std::vector<uint8_t> t = Area(SimArea::KeyTable);
    // The key table holds three bytes per device position, so a key is looked up through
    // KeyPositions, not by its index.
    auto at = [&](int key) { return std::vector<uint8_t>{t[3u * pos[size_t(key)]], t[3u * pos[size_t(key)] + 1], t[3u * pos[size_t(key)] + 2]}; };
    // The second byte is the macro's place in the used list, not its number: macro 5 is slot 0 and
    // macro 2 is slot 1.
    EXPECT_EQ(at(22), (std::vector<uint8_t>{0x70, 0, 0}));
    EXPECT_EQ(at(64), (std::vector<uint8_t>{0x71, 1, 1}));
    EXPECT_EQ(at(89), (std::vector<uint8_t>{0x70, 0, 0}));
    const KeyCode def = KeyboardDefaultCodes()[90];
    // Key 90 names a missing macro, so it falls back to its default code.
    EXPECT_EQ(at(90), (std::vector<uint8_t>{def.type, def.value1, def.value2}));

    sim->ClearTraffic();
    // WriteMacros returns 0 on success, unlike the writers above that return 1.
    ASSERT_EQ(d->WriteMacros({5, 2}), 0);
    EXPECT_EQ(CommandSequence(sim->Traffic(product)), (std::vector<uint8_t>{0x03, 0x01, 0x15, 0x02}));
    const std::vector<uint8_t> area = Area(SimArea::Macros);
    // Macro 5 (three events of usage 9) first, then macro 2 (two of usage 6).
    EXPECT_EQ(area[4], 2);
    // The per-macro offsets are little-endian 16-bit values at 16 and 18, in the order of the list
    // passed, not by macro number.
    const unsigned first = area[16] | area[17] << 8, second = area[18] | area[19] << 8;
    EXPECT_EQ(area[first], 3);
    EXPECT_EQ(area[first + 4 + 3], 9);
    EXPECT_EQ(area[first + 4 + 4 + 2], 0x8A);  // the second event is a release
    EXPECT_EQ(area[second], 2);
    EXPECT_EQ(area[second + 4 + 3], 6);
    // 16 head bytes + 2 × 2 offset bytes + 2 × 4 header bytes = 28, plus 5 events × 4 = 48.
    EXPECT_EQ(area[2] | area[3] << 8, 16u + 12u + 4u * 5u);
}

TEST_F(KeyboardFixture, MacroOverflowSendsNothingAndSaysHowMuchMustGo) {
    Connect();
    ASSERT_TRUE(sim->WriteArea(SimModel::Keyboard, SimArea::Info, 6, {1}));  // 128 bytes
    // Two macros of 20 events need 16 + 4 + 2 × (4 + 80) = 188 bytes, 60 more than fit.
    MakeMacros({20, 20});
    const std::vector<uint8_t> before = Area(SimArea::Macros);
    const SimCounters counters = Counters();
    sim->ClearTraffic();
    // The result is the overflow in 4-byte units: 60 / 4 + 1 = 16. No packet is sent, no bracket
    // is opened, and the device's area is unchanged.
    EXPECT_EQ(d->WriteMacros({0, 1}), (188 - 128) / 4 + 1);
    EXPECT_EQ(Area(SimArea::Macros), before);
    EXPECT_EQ(Counters().begins, counters.begins);
    EXPECT_EQ(CountCommand(sim->Traffic(product), 0x15), 0u);
}

TEST_F(KeyboardFixture, MacroListThatCannotBeReadIsAnError) {
    Connect();
    EXPECT_EQ(d->WriteMacros({}), 0);  // nothing to write
    EXPECT_EQ(d->WriteMacros({0}), kMacroResultListUnreadable);  // no "macro.config"
    // One macro exists, so index 1 is past the end of the list.
    MakeMacros({1});
    EXPECT_EQ(d->WriteMacros({1}), kMacroResultListUnreadable);  // no macro 1
    // Text that is not valid JSON counts as unreadable too.
    test::WriteText(DataFolder() + "macro.config", "{ not json");
    EXPECT_EQ(d->WriteMacros({0}), kMacroResultListUnreadable);
    // None of these failures reached the device's macro command.
    EXPECT_EQ(CountCommand(sim->Traffic(product), 0x15), 0u);
}

// ---- failures ----

TEST_F(KeyboardFixture, AFailingPacketAnywhereIsReportedAndTheBracketClosed) {
    Connect();
    // Macros of 30 events each, so the macro write needs more than one 0x15 packet and its second
    // one can be made to fail.
    MakeMacros({30, 30});
    LightSetting l = d->GetLightSetting();
    // Mode 19, so WriteCustomColours has colour packets to fail; the later colour test shows 0x0B
    // packets go only in that mode.
    l.mode = 19;
    d->SetLightSetting(l);
    struct Case {
        const char* name;
        // after is how many matching packets pass before the fault: 2 makes the third 0x09 fail,
        // and 1 the second 0x15.
        int command, after;
        std::function<int()> op;
        int expected;
    } cases[] = {
        {"settings: begin", 0x01, 0, [&] { return d->WriteSettings(0, 0); }, kResultStatusFF},
        {"settings: record", 0x06, 0, [&] { return d->WriteSettings(0, 0); }, kResultStatusFF},
        {"keys: information", 0x03, 0, [&] { return d->WriteProfileKeyAssignments(); }, kResultStatusFF},
        {"keys: third packet", 0x09, 2, [&] { return d->WriteProfileKeyAssignments(); }, kResultStatusFF},
        {"macros: second packet", 0x15, 1, [&] { return d->WriteMacros({0, 1}); }, kResultStatusFF},
        {"macros: begin", 0x01, 0, [&] { return d->WriteMacros({0, 1}); }, kResultStatusFF},
        {"colours: second packet", 0x0B, 1, [&] { return d->WriteCustomColours(); }, kResultStatusFF},
        {"tables: key attributes", 0x1B, 0, [&] { return d->ReadDeviceTables(); }, kResultStatusFF},
    };
    for (const Case& c : cases) {
        sim->ClearTraffic();
        // One fault on the case's command, after the given number of matching packets have passed.
        sim->InjectFault(product, {SimFaultKind::StatusFF, c.command, 1, 0, 0, c.after});
        EXPECT_EQ(c.op(), c.expected) << c.name;
        // Cleared at once, so a fault the operation never reached cannot spill into the next case.
        sim->ClearFaults(product);
        EXPECT_FALSE(Counters().inConfiguration) << c.name;
        EXPECT_EQ(Counters().writesOutsideBracket, 0u) << c.name;
        // Every 0x01 sent is followed by a 0x02.
        const std::vector<uint8_t> seq = CommandSequence(sim->Traffic(product));
        bool open = false;
        // A 0x01 opens, a 0x02 closes, and anything else keeps the state; a bracket still open at
        // the end means a close was skipped.
        for (uint8_t code : seq) open = code == 0x01 ? true : code == 0x02 ? false : open;
        EXPECT_FALSE(open) << c.name;
        // Every case sends a 0x02 except the key-information one: 0x03 goes before 0x01, as the
        // key-table test's sequence shows, so failing there opens no bracket.
        EXPECT_EQ(CountCommand(sim->Traffic(product), 0x02) > 0, c.command != 0x03) << c.name;
    }
    // A failing end of the bracket is reported too.
    sim->InjectFault(product, {SimFaultKind::StatusFF, 0x02, 1});
    // A failing close is the operation's result, even though the record itself went through.
    EXPECT_EQ(d->WriteSettings(0, 0), kResultStatusFF);
    sim->ClearFaults(product);
    // After the failed close, a plain EndConfiguration gets through, so the device does not stay
    // in its configuration state.
    EXPECT_EQ(d->CommandLink().EndConfiguration(), 1);
    // The layout survived the failed read.
    EXPECT_NE(d->KeyPositions()[0], kNoKey);
}

TEST_F(KeyboardFixture, WritesWithTheLinkClosedSendNothing) {
    Connect();
    // With the link marked closed, the writers return without sending: 0 for settings and keys,
    // and kMacroResultNotWritten for macros.
    d->CommandLink().SetOpen(false);
    sim->ClearTraffic();
    EXPECT_EQ(d->WriteSettings(0, 0), 0);
    EXPECT_EQ(d->WriteProfileKeyAssignments(), 0);
    EXPECT_EQ(d->WriteMacros({0}), kMacroResultNotWritten);
    EXPECT_TRUE(sim->Traffic(product).empty());
}

// ---- custom colours ----

TEST_F(KeyboardFixture, CustomColoursAreWrittenOnlyInMode19) {
    Connect();
    const KeyMap leds = d->KeyLedMap();
    // Mode 19 runs last, so the profile checked afterwards holds the colours read in that pass.
    for (uint8_t mode : {1, 9, 21, 19}) {
        LightSetting l = d->GetLightSetting();
        l.mode = mode;
        l.customGroup = 2;
        d->SetLightSetting(l);
        ASSERT_EQ(d->WriteSettings(0, 0), 1);  // byte 25 selects the group on the device
        sim->ClearTraffic();
        // Reading colours always sends 0x0A; only mode 19 goes on to 0x0B packets.
        ASSERT_EQ(d->ReadCustomColours(), 1) << int(mode);
        EXPECT_EQ(CountCommand(sim->Traffic(product), 0x0A) > 0, true) << int(mode);
        EXPECT_EQ(CountCommand(sim->Traffic(product), 0x0B) > 0, mode == 19) << int(mode);
    }
    // Read from group 2 and written back: the profile holds the device's colours by key index.
    const std::vector<uint8_t> colours = Area(SimArea::Colours);
    const std::vector<CustomLightColor> list = d->KeyboardProfile()->GetCustomLightColors(2, kKeyIndexCount);
    const uint8_t e = leds[64];
    ASSERT_NE(e, kNoKey);
    // The colour area holds 512 bytes per group and three per LED, indexed by LED through
    // KeyLedMap, while the profile list is indexed by key. Key 64 at LED e in group 2 has its red
    // at 1024 + 3e.
    EXPECT_EQ(list[64].red, colours[2 * 512 + 3u * e]);
    EXPECT_EQ(list[64].green, colours[2 * 512 + 3u * e + 1]);
    // Alpha comes back as 255 after the read.
    EXPECT_EQ(list[64].alpha, 255);
}

// ---- events ----

TEST(KeyboardEvents, TheEventTable) {
    using K = KeyboardEvent::Kind;
    struct Case {
        uint16_t code;
        KeyboardEvent event;
    } cases[] = {
        {0x401, {K::SettingsChanged}},
        {0x402, {K::ProfilesChanged}},
        {0x500, {K::KeyPress, 0}},
        {0x5FF, {K::KeyPress, 255}},
        {0x612, {K::KeyRelease, 0x12}},
        {0x103, {K::ProfileSwitch, 0, 3}},
        {0x100F, {K::ProfileSwitch, 0, 15}},
        {0x1132, {K::ProfileSwitch, 0, 2, 3}},
        {0x11F0, {K::ProfileSwitch, 0, 0, 15}},
        {0x110, {}},
        {0x403, {}},
        {0x1200, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeKeyboardEvent(c.code), c.event) << std::hex << c.code;
}

TEST_F(KeyboardFixture, DeviceEventsReachTheUiThreadAsTimers) {
    Connect();
    // The sink is called from the sync thread, so the list is guarded by the mutex and read only
    // through timerCount.
    std::mutex mutex;
    std::vector<unsigned> timers;
    d->SetTimerRequestSink([&](unsigned id, unsigned) {
        std::lock_guard lock(mutex);
        timers.push_back(id);
    });
    auto timerCount = [&] {
        std::lock_guard lock(mutex);
        return timers.size();
    };
    ASSERT_EQ(d->NotificationLink().ChannelA().Open(SimBackend::NotificationPath(product), true, false, true, false), 1);
    ASSERT_TRUE(d->StartSyncThread(0));
    const uint8_t position = d->KeyPositions()[64];
    ASSERT_TRUE(sim->PressKey(SimModel::Keyboard, position));
    // LastKeyEffect packs key and action: 64 << 8 | 1 = 16385 after the press, and 64 << 8 | 2 =
    // 16386 after the release.
    ASSERT_TRUE(WaitFor([&] { return d->LastKeyEffect() == (64 << 8 | 1); }));
    ASSERT_TRUE(sim->ReleaseKey(SimModel::Keyboard, position));
    ASSERT_TRUE(WaitFor([&] { return d->LastKeyEffect() == (64 << 8 | 2); }));

    // Profile 3, stage 2: ActiveProfile and byte 17 of the settings image must take these values
    // once the timer runs.
    ASSERT_TRUE(sim->SwitchProfileStage(SimModel::Keyboard, 3, 2));
    ASSERT_TRUE(WaitFor([&] { return timerCount() == 1; }));
    EXPECT_EQ(d->ActiveProfile(), 0);  // nothing changes on the sync thread
    d->Reserved153();                  // the timer on the UI thread
    EXPECT_EQ(d->ActiveProfile(), 3);
    EXPECT_EQ(d->SettingsImage()[17], 2);

    ASSERT_TRUE(sim->SendEvent(SimModel::Keyboard, kEventProfilesChanged));
    ASSERT_TRUE(WaitFor([&] { return timerCount() == 2; }));
    EXPECT_EQ(d->StopSyncThread(0), WorkerThread::StopResult::Ended);
    std::lock_guard lock(mutex);
    // The timer ids come in the order the events arrived.
    EXPECT_EQ(timers, (std::vector<unsigned>{kTimerProfileSwitch, kTimerDeviceChanged}));
}

// ---- streamed frames ----

TEST_F(KeyboardFixture, FramesAreStreamedOnlyInModes21And22) {
    Connect();
    d->FrameSender().Start();
    // The mode goes into the blue channel, so every pass has a different frame and none is skipped
    // as unchanged; only modes 21 and 22 must count one new light frame.
    for (uint8_t mode : {1, 19, 20, 21, 22}) {
        for (int i = 0; i < kKeyIndexCount; ++i) d->SetLedColour(i, {200, 100, mode, 255});
        LightSetting l = d->GetLightSetting();
        l.mode = mode;
        d->SetLightSetting(l);
        // Counted per pass, since the connection and earlier passes may already have sent frames.
        const unsigned before = Counters().lightFrames;
        d->PresentFrame();
        ASSERT_TRUE(d->FrameSender().WaitIdle(10000));
        EXPECT_EQ(Counters().lightFrames - before, mode == 21 || mode == 22 ? 1u : 0u) << int(mode);
    }
    // The device holds the frame by LED index, scaled by intensity / 256.
    const uint8_t e = d->KeyLedMap()[64];
    const std::vector<uint8_t> frame = Area(SimArea::LightFrame);
    // 200 × 255 / 256 = 199.2 gives 199, and 100 × 255 / 256 = 99.6 gives 99, so the scaling
    // truncates. The frame is the one from mode 22, the last pass.
    EXPECT_EQ(frame[3u * e], 199);
    EXPECT_EQ(frame[3u * e + 1], 99);
    // Host light control off: nothing at all.
    d->SetHostLightControl(false);
    d->SetLedColour(64, {1, 2, 3, 255});
    const unsigned before = Counters().lightFrames;
    d->PresentFrame();
    ASSERT_TRUE(d->FrameSender().WaitIdle(10000));
    EXPECT_EQ(Counters().lightFrames, before);
}

TEST_F(KeyboardFixture, FrameSenderSendsTheNewestFrameOnceAndNeverWaitsForTheDevice) {
    Connect();
    CKeyboardFrameSender& sender = d->FrameSender();
    sender.Start();
    // A full frame is three bytes per key.
    const size_t length = d->InfoBlock().KeyCount() * 3u;
    // With 30 ms per reply against forty quick submissions, newer frames replace older ones while
    // one is on its way.
    sim->SetReplyDelay(product, 30);  // a slow device
    for (int i = 1; i <= 40; ++i) sender.Submit(std::vector<uint8_t>(length, uint8_t(i)));
    ASSERT_TRUE(sender.WaitIdle(20000));
    CKeyboardFrameSender::Stats s = sender.GetStats();
    EXPECT_EQ(s.submitted, 40u);
    EXPECT_LT(s.sent, 40u);  // older frames were replaced while one was on its way
    // Each submitted frame is accounted for exactly once: sent, replaced or failed.
    EXPECT_EQ(s.sent + s.replaced + s.failed, 40u);
    // Every frame is filled with one value, so byte 0 shows which submission the device ended
    // with.
    EXPECT_EQ(Area(SimArea::LightFrame)[0], 40);  // the newest one won
    sim->SetReplyDelay(product, 0);
    // An unchanged frame is not sent again.
    const uint64_t sent = s.sent;
    // Bytes equal to the last frame sent count as unchanged and are not sent.
    sender.Submit(std::vector<uint8_t>(length, 40));
    ASSERT_TRUE(sender.WaitIdle(10000));
    EXPECT_EQ(sender.GetStats().sent, sent);
    EXPECT_EQ(sender.GetStats().unchanged, 1u);
    // A failing device: the frame is counted as failed and sent again once it recovers.
    sender.Invalidate();
    sim->InjectFault(product, {SimFaultKind::StatusFF, 0x12, 1});
    sender.Submit(std::vector<uint8_t>(length, 41));
    ASSERT_TRUE(sender.WaitIdle(10000));
    EXPECT_EQ(sender.GetStats().failed, 1u);
    // The same 41 bytes again: the failed frame was not taken as sent, so this one goes, and the
    // device ends on 41.
    sender.Submit(std::vector<uint8_t>(length, 41));
    ASSERT_TRUE(sender.WaitIdle(10000));
    EXPECT_EQ(Area(SimArea::LightFrame)[0], 41);
    sender.Stop();
    EXPECT_FALSE(sender.IsRunning());
}

// A thread that draws and sends (SendHere) and frames submitted from elsewhere share the
// device: one frame at a time, the caller's frame goes at once when the sender is idle, and
// the newest frame is what the device ends with.
TEST(FrameSenderHere, SendsOnTheCallerWhenIdleAndNeverTwoAtOnce) {
    DeviceLink link;
    CKeyboardFrameSender sender(link);
    // inFlight counts the sends in progress, and mostAtOnce keeps its peak; any two overlapping
    // sends push the peak to 2.
    std::atomic<int> inFlight{0}, mostAtOnce{0};
    std::mutex shownLock;
    std::vector<uint8_t> shown;
    sender.SetSendFunction([&](const std::vector<uint8_t>& frame) {
        const int now = ++inFlight;
        int most = mostAtOnce.load();
        // Raises the peak to now if it is higher. A failed exchange reloads most, and the loop
        // ends once most is at least now.
        while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {}
        // The sleep widens each send, so two sends that overlap would be caught.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        {
            std::lock_guard lock(shownLock);
            shown = frame;
        }
        --inFlight;
        return 1;
    });
    sender.SetDropCounter([] { return uint64_t(0); });
    sender.Start();

    sender.SendHere({1});  // idle: sent before it returns
    // sent is already 1 when SendHere returns.
    EXPECT_EQ(sender.GetStats().sent, 1u);

    std::thread drawer([&] {
        // The drawer sends even values on its own thread while the main thread submits odd ones,
        // so both paths compete for the device.
        for (uint8_t i = 2; i < 200; i += 2) sender.SendHere({i});
    });
    for (uint8_t i = 3; i < 200; i += 2) sender.Submit({i});
    drawer.join();
    // Submitted after the drawer has joined, so 250 is the newest frame and must be the last the
    // device shows.
    sender.Submit({250});
    ASSERT_TRUE(sender.WaitIdle(10000));
    sender.Stop();
    EXPECT_EQ(mostAtOnce.load(), 1);
    std::lock_guard lock(shownLock);
    EXPECT_EQ(shown, std::vector<uint8_t>{250});
}

}  // namespace
}  // namespace quorix

namespace quorix {
namespace {

// The system-settings controls on a page built in code.
class KeyboardPage : public kbtest::KeyboardFixture {
protected:
    // The controls are added before InitPage and Connect, so the page finds them by name when it
    // is set up and refreshed. There are four options in each of the groups "rate" and "delay".
    void SetUp() override {
        KeyboardFixture::SetUp();
        for (int i = 0; i < 4; ++i) {
            Add<COptionUI>("polling_rate_option_" + std::to_string(i))->SetGroup("rate");
            Add<COptionUI>("repeat_delay_check_" + std::to_string(i))->SetGroup("delay");
        }
        Add<CLabelUI>("repeat_delay_time_label1");
        Add<CSliderUI>("repeat_rate_slider")->SetMaxValue(20);
        Add<CRichEditUI>("repeat_input_richedit")->SetText("typed");
        Add<CCheckBoxUI>("winlockflag_option");
        Add<CCheckBoxUI>("wflag_option");
        Add<CCheckBoxUI>("6flag_option");
        Add<CSliderUI>("key_shake_slider")->SetMaxValue(10);
        Add<CEditUI>("key_shake_edit");
        Add<CLabelUI>("key_shake_text");
        Add<CLabelUI>("kb_settings_status_text");
        d->InitPage();
        Connect();
        d->RefreshPage();
    }
    template <typename T>
    T* Add(const std::string& name) {
        // The control is created with new and passed to d->Add.
        auto* c = new T;
        c->SetName(name);
        d->Add(c);
        return c;
    }
    template <typename T>
    T* Get(const std::string& name) {
        // dynamic_cast yields nullptr if the named control is of another type.
        return dynamic_cast<T*>(d->FindControl(name));
    }
    // A change, then what the window does next: the writer finishes and the page's UI tick
    // shows its result.
    void Select(const std::string& name, bool on = true) {
        // The option's state changes first, and then the page is notified as the window would
        // notify it.
        Get<COptionUI>(name)->Selected(on, false);
        TNotifyUI msg{"selectchanged", d->FindControl(name)};
        d->Notify(msg);
        Settle();
    }
    void Send(const char* type, const std::string& name) {
        TNotifyUI msg{type, d->FindControl(name)};
        d->Notify(msg);
        Settle();
    }
    void Settle() {
        ASSERT_TRUE(d->WorkQueue().WaitIdle());
        d->PresentFrame();
    }
    // The device's profile-0 record, read from the sim.
    std::vector<uint8_t> Record() const { return sim->SettingsRecord(SimModel::Keyboard, 0); }
};

TEST_F(KeyboardPage, EachControlWritesTheRecordAndTheProfile) {
    // The page clears the rich edit's text and shows it as a tooltip key instead.
    EXPECT_EQ(Get<CControlUI>("repeat_input_richedit")->GetText(), "");
    EXPECT_EQ(Get<CControlUI>("repeat_input_richedit")->GetToolTip(), "Repeat_input_text");
    // The label starts from the key shake value read on connecting.
    EXPECT_EQ(Get<CControlUI>("key_shake_text")->GetText(), KeyShakeText(d->SystemStages().keyShake));

    Select("polling_rate_option_2");
    // Byte 22 holds the polling rate, and the profile document gets the same value.
    EXPECT_EQ(Record()[22], 2);
    EXPECT_EQ(d->KeyboardProfile()->GetSystemStages().pollingRate, 2);

    Select("repeat_delay_check_3");
    EXPECT_EQ(d->SystemStages().repeatDelay, 3);
    const std::string delay = Get<CControlUI>("repeat_delay_time_label1")->GetText();
    // Delay step 3 reads as 1000ms at the end of the label.
    EXPECT_EQ(delay.substr(delay.size() - 6), "1000ms");

    Select("winlockflag_option");
    EXPECT_EQ(Record()[21], 1);
    Select("winlockflag_option", false);
    EXPECT_EQ(Record()[21], 0);
    Select("6flag_option");
    EXPECT_EQ(Record()[20], 1);

    // The slider's value reaches the profile only through its valuechanged notification.
    Get<CSliderUI>("repeat_rate_slider")->SetValue(7);
    Send("valuechanged", "repeat_rate_slider");
    EXPECT_EQ(d->KeyboardProfile()->GetSystemStages().repeat, 7);

    // The edit beyond the slider is clamped; the text shows value x 3 + 3.
    Get<CEditUI>("key_shake_edit")->SetText("25");
    Send("killfocus", "key_shake_edit");
    EXPECT_EQ(Record()[45], 10);
    EXPECT_EQ(Get<CSliderUI>("key_shake_slider")->GetValue(), 10);
    // 10 × 3 + 3 = 33. The empty edit below reads as 0, which shows as 0 × 3 + 3 = 3 ms.
    EXPECT_EQ(Get<CControlUI>("key_shake_text")->GetText(), "33 ms");
    Get<CEditUI>("key_shake_edit")->SetText("");
    Send("killfocus", "key_shake_edit");
    EXPECT_EQ(Record()[45], 0);
    EXPECT_EQ(Get<CControlUI>("key_shake_text")->GetText(), "3 ms");
    EXPECT_EQ(Get<CControlUI>("kb_settings_status_text")->GetText(), "");

    // A failed write is shown on the page.
    sim->InjectFault(product, {SimFaultKind::StatusFF, 0x06, 1});
    Select("polling_rate_option_1");
    EXPECT_EQ(Get<CControlUI>("kb_settings_status_text")->GetTextKey(), "kb_settings_write_failed");
    // The failed write leaves the device at its previous rate, 2.
    EXPECT_EQ(Record()[22], 2);
    Select("polling_rate_option_2");
    // A successful write clears the status key again.
    EXPECT_EQ(Get<CControlUI>("kb_settings_status_text")->GetTextKey(), "");

    // After a restart the profile file still holds the settings.
    const std::string path = d->ProfileDocumentPath();
    // Make builds a new wired keyboard. It must find the same profile file and load the stored
    // settings from it.
    Make(SimProduct::KeyboardWired);
    Connect();
    EXPECT_EQ(d->ProfileDocumentPath(), path);
    const KeyboardSystemStages s = d->SystemStages();
    EXPECT_EQ(s.pollingRate, 2);
    EXPECT_EQ(s.repeatDelay, 3);
    EXPECT_EQ(s.repeat, 7);
    EXPECT_EQ(s.key6Flag, 1);
}

// The record goes to the device on the page's writer: a keyboard that takes its time (or
// does not answer) never holds the window, and the result is shown once it is known.
TEST_F(KeyboardPage, ASlowKeyboardDoesNotHoldThePage) {
    // Each reply takes 1.5 s, so the write is still running when Notify returns.
    sim->SetReplyDelay(product, 1500);
    Get<COptionUI>("polling_rate_option_3")->Selected(true, false);
    TNotifyUI msg{"selectchanged", d->FindControl("polling_rate_option_3")};
    d->Notify(msg);  // returns before the keyboard has answered
    EXPECT_FALSE(d->WorkQueue().Idle());
    EXPECT_EQ(d->KeyboardProfile()->GetSystemStages().pollingRate, 3) << "the profile is saved at once";
    sim->SetReplyDelay(product, 0);
    // With the delay lifted, Settle waits for the queued write, and the tick then shows success.
    Settle();
    EXPECT_EQ(Record()[22], 3);
    EXPECT_EQ(Get<CControlUI>("kb_settings_status_text")->GetTextKey(), "");
}

// KeyShakeText gives value × 3 + 3 ms (5 gives 18). KeyShakeFromText reads empty and negative text
// as 0 and caps at the given maximum (99 gives 10). Repeat-delay steps 0 and 3 end in 250ms and
// 1000ms.
TEST(KeyboardPageTexts, KeyShakeAndEditValues) {
    EXPECT_EQ(KeyShakeText(0), "3 ms");
    EXPECT_EQ(KeyShakeText(5), "18 ms");
    EXPECT_EQ(KeyShakeFromText("", 10), 0);
    EXPECT_EQ(KeyShakeFromText("-4", 10), 0);
    EXPECT_EQ(KeyShakeFromText("7", 10), 7);
    EXPECT_EQ(KeyShakeFromText("99", 10), 10);
    const std::string three = RepeatDelayText(3);
    EXPECT_EQ(three.substr(three.size() - 6), "1000ms");
    const std::string zero = RepeatDelayText(0);
    EXPECT_EQ(zero.substr(zero.size() - 5), "250ms");
}

}  // namespace
}  // namespace quorix
