// What the device classes are built against, through DeviceLink per model: area sizes that
// hold what the program ships, tables that show a forgotten LED map or a zeroed record, the
// event codes, the bracket counters and the event-area decoder.

#include "link/DeviceLink.h"
#include "link/HidChannel.h"
#include "sim/SimBackend.h"
#include "sim/SimEventArea.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

using namespace quorix;

namespace {

// Byte i is seed + 13i modulo 256 (seed 3 gives 3, 16, 29, ...). 13 is odd, so any 256 consecutive
// bytes differ, and shifted or misplaced data shows.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 13);
    return v;
}

// A link whose command channel is open on one product, as the device manager sets it up.
struct Linked {
    // sim is declared first, so it exists before the constructor body plugs the product and builds
    // the link on it.
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    std::unique_ptr<DeviceLink> link;
    SimProduct product;
    SimModel model;

    explicit Linked(SimProduct p) : product(p), model(SimModelOf(p)) {
        sim->Plug(p);
        link = std::make_unique<DeviceLink>(sim);
        // The link's sleeps become no-ops, so the tests do not wait.
        link->SetSleepFunction([](int) {});
        // Receivers use channel B and connection type 2; wired products use channel A and type 1.
        // Open must return 1.
        const bool receiver = SimIsReceiver(p);
        HidChannel& ch = receiver ? link->ChannelB() : link->ChannelA();
        EXPECT_EQ(ch.Open(SimBackend::CommandPath(p), true, true, true, false), 1);
        link->SetOpen(true);
        link->SetConnectionType(receiver ? 2 : 1);
    }
    // The 37-byte device info. The tests read byte 6 and byte 19, times 128, as macro and recoil
    // capacity, byte 5 as the key count and byte 8 as colour groups. Bytes 31, 32 and 35 are read
    // for the screen, and bytes 1 and 2 as the firmware version.
    std::vector<uint8_t> Info() {
        std::vector<uint8_t> info(37);
        EXPECT_EQ(link->ReadDeviceInfo(info.data()), 1);
        return info;
    }
};

// The events of one ".Shoot" file: objects with "Action", "Button", "Delay" and "Type".
std::vector<SimAreaEvent> ReadShootFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // Finds the key inside one object and skips spaces and quotes, so quoted numbers parse too. A
    // missing key gives -1, which the casts below turn into 0xFFFF or 0xFF.
    auto number = [&](size_t objectStart, size_t objectEnd, const std::string& key) {
        const size_t at = s.find("\"" + key + "\"", objectStart);
        if (at == std::string::npos || at > objectEnd) return -1L;
        size_t v = s.find(':', at) + 1;
        while (v < objectEnd && (s[v] == ' ' || s[v] == '"')) ++v;
        return std::strtol(s.c_str() + v, nullptr, 10);
    };
    std::vector<SimAreaEvent> events;
    // A plain text scan, not a JSON parser. From "Events", each object runs from a '{' to the next
    // '}', so objects must not nest, and the loop stops when no '{' follows.
    size_t pos = s.find("\"Events\"");
    while (pos != std::string::npos) {
        const size_t open = s.find('{', pos);
        if (open == std::string::npos) break;
        const size_t close = s.find('}', open);
        SimAreaEvent e;
        e.delay = uint16_t(number(open, close, "Delay"));
        e.type = uint8_t(number(open, close, "Type"));
        e.code = uint8_t(number(open, close, "Button"));
        const size_t action = s.find("\"Action\"", open);
        // An event is up unless its Action value starts with "down"; an object without Action
        // counts as down.
        e.up = action < close && s.compare(s.find('"', s.find(':', action)) + 1, 4, "down") != 0;
        events.push_back(e);
        pos = close;
    }
    return events;
}

std::vector<uint8_t> ReadNotification(HidChannel& ch) {
    uint8_t buf[16] = {};
    size_t got = 0;
    // Reads one input report of the channel's input length within 1 s; a result other than 1 gives
    // an empty vector.
    if (ch.Read(buf, ch.Caps().inputReportByteLength, &got, 1000) != 1) return {};
    return std::vector<uint8_t>(buf, buf + got);
}

}  // namespace

TEST(SimTruth, MacroAreaOfExactlyTheCapacityIsAccepted) {
    for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::KeyboardReceiver, SimProduct::MouseWired,
                         SimProduct::Mouse3325Receiver, SimProduct::KeyboardNoScreenWired}) {
        SCOPED_TRACE(SimProductName(p));
        Linked l(p);
        const size_t capacity = size_t(l.Info()[6]) * 128;
        ASSERT_GT(capacity, 0u);
        // Two macros: 16 + 2 x 6 bytes of headers, the rest events.
        const size_t events = (capacity - 28) / 4;
        std::vector<std::vector<SimAreaEvent>> blocks(2);
        for (size_t i = 0; i < events; ++i)
            blocks[i % 2].push_back({uint16_t(i), uint8_t(1 + i % 3), (i & 1) != 0, uint8_t(4 + i % 40)});
        const std::vector<uint8_t> image = EncodeEventArea(blocks);
        ASSERT_EQ(image.size(), capacity);
        EXPECT_EQ(l.link->WriteMacros(image.data(), image.size()), 1);
        const SimEventArea area = DecodeEventArea(l.sim->ReadArea(l.model, SimArea::Macros));
        ASSERT_TRUE(area.valid) << area.error;
        EXPECT_EQ(area.blocks, blocks);

        // One byte more does not fit: the last packet is refused.
        std::vector<uint8_t> over(capacity + 1, 0x11);
        // The status-FF result shows that the device refused the last packet.
        EXPECT_EQ(l.link->WriteMacros(over.data(), over.size()), kResultStatusFF);
    }
}

TEST(SimTruth, RecoilImageOfTheFourShippedPatternsIsAccepted) {
    std::vector<std::vector<SimAreaEvent>> patterns;
    for (int i = 0; i < 4; ++i) {
        patterns.push_back(ReadShootFile(std::string(QUORIX_SOURCE_DIR) + "/DefaultData/ShootData_" +
                                         std::to_string(i) + ".Shoot"));
        ASSERT_EQ(patterns.back().size(), 180u) << "pattern " << i;
    }
    const std::vector<uint8_t> image = EncodeEventArea(patterns);
    // 16 + 4 × 6 + 720 × 4 = 2920, with the same header sizes as the macro test.
    EXPECT_EQ(image.size(), 2920u);
    for (SimProduct p : {SimProduct::MouseWired, SimProduct::MouseReceiver, SimProduct::Mouse3325Wired,
                         SimProduct::Mouse3325Receiver}) {
        SCOPED_TRACE(SimProductName(p));
        Linked l(p);
        // The recoil capacity, byte 19 times 128, must hold the image, so it needs at least 23
        // units (2944 bytes).
        EXPECT_GE(size_t(l.Info()[19]) * 128, image.size());
        EXPECT_EQ(l.link->WriteRecoilData(image.data(), image.size()), 1);
        const SimEventArea area = DecodeEventArea(l.sim->ReadArea(l.model, SimArea::Recoil));
        ASSERT_TRUE(area.valid) << area.error;
        EXPECT_EQ(area.blocks, patterns);
        EXPECT_EQ(l.sim->Counters(l.model).rejected, 0u);
    }
}

TEST(SimTruth, SixColourGroupsAndWritesIntoTheSelectedGroup) {
    for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::KeyboardReceiver, SimProduct::KeyboardNoScreenWired}) {
        SCOPED_TRACE(SimProductName(p));
        Linked l(p);
        const std::vector<uint8_t> info = l.Info();
        EXPECT_EQ(info[8], 6);
        // Three bytes per key, with groups 512 bytes apart; group 5 reads, and group 6, past the
        // sixth, is refused.
        const size_t bytes = size_t(info[5]) * 3;
        std::vector<uint8_t> group(bytes);
        EXPECT_EQ(l.link->ReadKeyColours(5, 512, group.data(), group.size()), 1);  // 0x0A at group 5
        EXPECT_EQ(l.link->ReadKeyColours(6, 512, group.data(), group.size()), kResultStatusFF);

        const struct {
            unsigned activeProfile;
            uint8_t customGroup;  // byte 25 of that profile's record
        } cases[] = {{0, 0}, {0, 5}, {2, 3}, {3, 1}};
        for (const auto& c : cases) {
            l.sim->FactoryReset(l.model);
            ASSERT_TRUE(l.sim->WriteArea(l.model, SimArea::Settings, 0, {uint8_t(c.activeProfile)}));
            ASSERT_TRUE(l.sim->WriteArea(l.model, SimArea::Settings, c.activeProfile * 64 + 25, {c.customGroup}));
            const std::vector<uint8_t> before = l.sim->ReadArea(l.model, SimArea::Colours);
            const std::vector<uint8_t> colours = Pattern(bytes, uint8_t(7 + c.customGroup));
            // Written at address 0, the colours must land in the selected group and read back from
            // it by number.
            ASSERT_EQ(l.link->WriteKeyColours(0, 512, colours.data(), colours.size()), 1);  // 0x0B at address 0
            std::vector<uint8_t> back(bytes);
            ASSERT_EQ(l.link->ReadKeyColours(c.customGroup, 512, back.data(), back.size()), 1);
            EXPECT_EQ(back, colours) << "group " << int(c.customGroup);
            // Every other group is untouched.
            const std::vector<uint8_t> after = l.sim->ReadArea(l.model, SimArea::Colours);
            for (unsigned g = 0; g < 6; ++g) {
                if (g == c.customGroup) continue;
                // Each other group's 512-byte slice must match the snapshot taken before the
                // write.
                EXPECT_TRUE(std::equal(after.begin() + g * 512, after.begin() + (g + 1) * 512, before.begin() + g * 512))
                    << "group " << g;
            }
        }
        // A record that selects a group the keyboard does not have: refused, nothing written.
        l.sim->FactoryReset(l.model);
        // FactoryReset is relied on to leave profile 0 active, so address 25 is the active
        // record's group byte; 6 is one past the last group.
        ASSERT_TRUE(l.sim->WriteArea(l.model, SimArea::Settings, 25, {6}));
        const std::vector<uint8_t> colours(bytes, 1);
        EXPECT_EQ(l.link->WriteKeyColours(0, 512, colours.data(), colours.size()), kResultStatusFF);
    }
}

TEST(SimTruth, EightyFramesOf240x135AreAccepted) {
    Linked l(SimProduct::KeyboardWired);
    const std::vector<uint8_t> info = l.Info();
    ASSERT_EQ(info[31], 240);
    ASSERT_EQ(info[32], 135);
    ASSERT_GE(info[35], 80);
    const size_t frame = 65536;  // 240 x 135 x 2 = 64800, padded to a multiple of 32768
    // 80 frames of 65536 bytes, 5,242,880 in all, filled with a pattern so misplaced bytes show.
    const std::vector<uint8_t> upload = Pattern(80 * frame, 3);
    l.sim->SetTrafficLimit(0);  // 93,623 packets: the log is not needed here
    ASSERT_EQ(l.link->PrepareScreenUpload(), 1);
    EXPECT_EQ(l.link->WriteScreenData(upload.data(), upload.size(), MessageSink()), 1);
    // The upload must arrive in the screen area unchanged, with nothing rejected.
    EXPECT_EQ(l.sim->ReadArea(SimModel::Keyboard, SimArea::Screen), upload);
    EXPECT_EQ(l.sim->Counters(SimModel::Keyboard).rejected, 0u);

    // The last byte of the last frame the device takes fits; one more does not.
    const size_t capacity = size_t(info[35]) * frame;
    // A hand-built one-byte request with command 0x21: byte 4 is the count and bytes 5 to 7 the
    // address. If info[35] is 80, capacity is 80 × 65536 = 0x500000, so the first packet goes to
    // 0x4FFFFF and the second to 0x500000.
    uint8_t req[64] = {4, 0, 0, 0x21, 1, uint8_t(capacity - 1), uint8_t((capacity - 1) >> 8),
                       uint8_t((capacity - 1) >> 16)};
    // The checksum is recomputed after each change to the request.
    FillChecksum(req);
    uint8_t reply[64];
    EXPECT_EQ(l.link->Exchange(req, 64, reply, 64, nullptr), 1);
    EXPECT_EQ(reply[7], 0);
    req[5] = uint8_t(capacity);
    req[6] = uint8_t(capacity >> 8);
    req[7] = uint8_t(capacity >> 16);
    FillChecksum(req);
    // The exchange itself succeeds; the refusal shows only as status 0xFF in byte 7.
    EXPECT_EQ(l.link->Exchange(req, 64, reply, 64, nullptr), kResultOk);
    EXPECT_EQ(reply[7], 0xFF);
}

TEST(SimTruth, KeyboardWithoutAScreen) {
    Linked l(SimProduct::KeyboardNoScreenWired);
    const std::vector<uint8_t> info = l.Info();
    EXPECT_EQ(info[31], 0);
    EXPECT_EQ(info[32], 0);
    EXPECT_EQ(info[35], 0);
    EXPECT_EQ(info[5], 122);
    // Without a screen, prepare and upload are both refused, and the screen area stays empty.
    EXPECT_EQ(l.link->PrepareScreenUpload(), kResultStatusFF);
    const std::vector<uint8_t> data(100, 1);
    EXPECT_EQ(l.link->WriteScreenData(data.data(), data.size(), MessageSink()), kResultStatusFF);
    EXPECT_TRUE(l.sim->ReadArea(SimModel::KeyboardNoScreen, SimArea::Screen).empty());
}

TEST(SimTruth, LedIndexesAreAShuffleBelowTheKeyCount) {
    for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::KeyboardReceiver, SimProduct::KeyboardNoScreenWired}) {
        SCOPED_TRACE(SimProductName(p));
        Linked l(p);
        const unsigned keys = l.Info()[5];
        // The block length is set to three bytes per key before the attributes are read.
        ASSERT_EQ(l.link->SetBlockLength(uint16_t(keys * 3)), 1);
        std::vector<uint8_t> leds(keys);
        ASSERT_EQ(l.link->ReadKeyAttributes(leds.data()), 1);
        std::set<uint8_t> distinct;
        unsigned same = 0;
        for (unsigned k = 0; k < keys; ++k) {
            // Every value below the key count and all values distinct make the LED indexes a
            // permutation; fewer than half may sit at their own position.
            EXPECT_LT(leds[k], keys) << "position " << k;
            distinct.insert(leds[k]);
            if (leds[k] == k) ++same;
        }
        EXPECT_EQ(distinct.size(), keys);  // one LED per key
        EXPECT_LT(same, keys / 2);         // most differ from their position
    }
}

TEST(SimTruth, KeptRecordBytesAndPaddingAreNonZeroAndDistinct) {
    std::vector<unsigned> keyboardKept = {9, 10, 11, 12, 13, 14, 15, 17, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                                          42, 46, 48};
    std::vector<unsigned> padKept;
    for (unsigned b = 9; b <= 20; ++b) padKept.push_back(b);
    const struct {
        SimProduct product;
        const std::vector<unsigned>* kept;
        unsigned recordLength, stride;
    } rows[] = {
        {SimProduct::KeyboardWired, &keyboardKept, 49, 64},
        {SimProduct::KeyboardReceiver, &keyboardKept, 49, 64},
        {SimProduct::KeyboardNoScreenWired, &keyboardKept, 49, 64},
        {SimProduct::MousePad, &padKept, 21, 64},
        {SimProduct::Headset, &padKept, 21, 64},
        {SimProduct::MouseWired, nullptr, 66, 128},
        {SimProduct::Mouse3325Receiver, nullptr, 66, 128},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(SimProductName(r.product));
        Linked l(r.product);
        for (unsigned profile = 0; profile < 4; ++profile) {
            std::vector<uint8_t> record(r.stride);
            // Profile p's record is read at p × stride.
            ASSERT_EQ(l.link->ReadSettings(uint16_t(profile * r.stride), record.data(), record.size()), 1);
            std::vector<unsigned> bytes = r.kept ? *r.kept : std::vector<unsigned>{};
            // Padding runs from the record length to the stride, for example 49 to 63 for the
            // keyboards. With the 22 kept bytes, that is 37 values that must all be non-zero and
            // distinct.
            for (unsigned b = r.recordLength; b < r.stride; ++b) bytes.push_back(b);  // padding
            std::set<uint8_t> values;
            for (unsigned b : bytes) {
                EXPECT_NE(record[b], 0) << "profile " << profile << " byte " << b;
                values.insert(record[b]);
            }
            EXPECT_EQ(values.size(), bytes.size()) << "profile " << profile;
            // Keyboards also need bytes 19, 20 and 21 to be pairwise different.
            if (SimModelOf(r.product) == SimModel::Keyboard || SimModelOf(r.product) == SimModel::KeyboardNoScreen) {
                EXPECT_NE(record[19], record[20]);
                EXPECT_NE(record[20], record[21]);
                EXPECT_NE(record[19], record[21]);
            }
        }
    }
}

TEST(SimTruth, FirmwareIsCurrentUnlessTheOldVariantIsAsked) {
    const struct {
        const char* list;
        SimProduct product;
        uint16_t version;
    } rows[] = {
        {"keyboard", SimProduct::KeyboardWired, kSimKeyboardFirmware},
        {"keyboard-receiver", SimProduct::KeyboardReceiver, kSimKeyboardFirmware},
        {"keyboard:old-firmware", SimProduct::KeyboardWired, kSimOldKeyboardFirmware},
        {"keyboard+receiver:old-firmware", SimProduct::KeyboardReceiver, kSimOldKeyboardFirmware},
        {"keyboard-noscreen:old-firmware", SimProduct::KeyboardNoScreenWired, kSimOldKeyboardFirmware},
    };
    EXPECT_GE(kSimKeyboardFirmware, 0x111);  // at or above the cable and receiver upgrade thresholds
    EXPECT_LT(kSimOldKeyboardFirmware, 0x103);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.list);
        std::string error;
        // "+receiver" plugs the receiver too, and ":old-firmware" applies to it as well.
        std::shared_ptr<SimBackend> sim = CreateSimBackend(r.list, &error);
        ASSERT_TRUE(sim) << error;
        DeviceLink link(sim);
        HidChannel& ch = SimIsReceiver(r.product) ? link.ChannelB() : link.ChannelA();
        ASSERT_EQ(ch.Open(SimBackend::CommandPath(r.product), true, true, true, false), 1);
        link.SetOpen(true);
        link.SetConnectionType(SimIsReceiver(r.product) ? 2 : 1);
        uint8_t info[37] = {};
        ASSERT_EQ(link.ReadDeviceInfo(info), 1);
        // The version is stored low byte first in info bytes 1 and 2 and must equal the handle's
        // reported version.
        EXPECT_EQ(info[1] | info[2] << 8, r.version);
        auto handle = sim->Open(SimBackend::CommandPath(r.product), HidOpenFlags{});
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->Attributes().versionNumber, r.version);
    }
}

TEST(SimTruth, ProfileAndStageEventCodes) {
    const struct {
        SimProduct product;
        unsigned profile, stage;  // stage 16: a plain profile switch
        uint16_t code;
        unsigned stageByte;
    } rows[] = {
        {SimProduct::KeyboardWired, 2, 16, 0x1002, 0},     {SimProduct::KeyboardReceiver, 3, 16, 0x1003, 0},
        {SimProduct::KeyboardWired, 1, 2, 0x1121, 17},     {SimProduct::MouseWired, 3, 2, 0x1123, 12},
        {SimProduct::MouseReceiver, 0, 4, 0x1140, 12},     {SimProduct::Mouse3325Wired, 1, 16, 0x1001, 0},
        {SimProduct::MousePad, 2, 16, 0x1002, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(SimProductName(r.product)) + " " + std::to_string(r.code));
        auto sim = std::make_shared<SimBackend>();
        sim->Plug(r.product);
        // Only a HidChannel on the notification collection is opened, with no DeviceLink.
        HidChannel ch(sim);
        ASSERT_EQ(ch.Open(SimBackend::NotificationPath(r.product), true, true, true, false), 1);
        const SimModel m = SimModelOf(r.product);
        // Stage 16 takes the plain profile switch; other stages use the staged switch.
        ASSERT_TRUE(r.stage == 16 ? sim->SwitchProfile(m, r.profile) : sim->SwitchProfileStage(m, r.profile, r.stage));
        const std::vector<uint8_t> report = ReadNotification(ch);
        ASSERT_FALSE(report.empty());
        // The channel unpacks the report, and its first input usage is compared with the expected
        // code.
        ASSERT_TRUE(ch.UnpackInputReport(report.data(), report.size()));
        EXPECT_EQ(ch.FirstInputUsage(), r.code);
        EXPECT_EQ(sim->ActiveProfile(m), r.profile);
        // A stageByte of 0 means no record byte is checked; otherwise the stage is kept at that
        // byte of the switched-to profile's record.
        if (r.stageByte) {
            EXPECT_EQ(sim->SettingsRecord(m, r.profile)[r.stageByte], r.stage);
        }
    }
}

TEST(SimTruth, HeadsetSendsNoEvents) {
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::Headset);
    auto handle = sim->Open(SimBackend::CommandPath(SimProduct::Headset), HidOpenFlags{});
    // Events, profile switches and on-device settings changes are all refused for the headset. A
    // zero-timeout read on its command collection finds nothing.
    for (uint16_t code : {uint16_t(0x401), uint16_t(0x404)}) EXPECT_FALSE(sim->SendEvent(SimModel::Headset, code));
    EXPECT_FALSE(sim->SwitchProfile(SimModel::Headset, 1));
    EXPECT_FALSE(sim->ChangeSettingsOnDevice(SimModel::Headset, 2, {1}));
    uint8_t buf[64];
    EXPECT_EQ(handle->Read(buf, sizeof buf, 0), 0);  // nothing on its command collection
    EXPECT_TRUE(sim->Traffic().empty());
}

TEST(SimTruth, BracketDepthAndCountersOfWritesOutsideIt) {
    Linked l(SimProduct::KeyboardWired);
    const std::vector<uint8_t> record(49, 1);
    const std::vector<uint8_t> frame(112, 2);

    // A screen upload nests the settings write's bracket inside its own.
    EXPECT_EQ(l.link->BeginConfiguration(), 1);
    // Two begins nest to depth 2; the settings write's end leaves depth 1, still in configuration.
    EXPECT_EQ(l.link->BeginConfiguration(), 1);
    EXPECT_EQ(l.link->WriteSettings(0, record.data(), record.size()), 1);
    EXPECT_EQ(l.link->EndConfiguration(), 1);
    SimCounters c = l.sim->Counters(SimModel::Keyboard);
    EXPECT_EQ(c.depth, 1u);
    EXPECT_TRUE(c.inConfiguration);
    EXPECT_EQ(l.link->PrepareScreenUpload(), 1);
    EXPECT_EQ(l.link->WriteScreenData(frame.data(), frame.size(), MessageSink()), 1);
    EXPECT_EQ(l.link->EndConfiguration(), 1);
    c = l.sim->Counters(SimModel::Keyboard);
    EXPECT_EQ(c.depth, 0u);
    EXPECT_EQ(c.maxDepth, 2u);
    EXPECT_EQ(c.writesOutsideBracket, 0u);
    EXPECT_EQ(c.screenWritesWithoutPrepare, 0u);

    // Outside any bracket: accepted, and counted once per packet.
    EXPECT_EQ(l.link->WriteSettings(0, record.data(), record.size()), 1);                        // 0x06
    EXPECT_EQ(l.link->WriteKeyColours(0, 0, record.data(), record.size()), 1);                   // 0x0B
    std::vector<uint8_t> keys(512, 0);
    EXPECT_EQ(l.link->WriteKeyTable(0, keys.data()), 1);                                         // 0x09
    EXPECT_EQ(l.link->WriteMacros(record.data(), 16), 1);                                        // 0x15
    c = l.sim->Counters(SimModel::Keyboard);
    // One packet each for settings, colours and macros, and ten for the 512-byte key table.
    EXPECT_EQ(c.writesOutsideBracket, 1u + 1u + 10u + 1u);

    // A new bracket without 0x23: its screen packets count, and so does a stray end.
    EXPECT_EQ(l.link->BeginConfiguration(), 1);
    EXPECT_EQ(l.link->WriteScreenData(frame.data(), frame.size(), MessageSink()), 1);
    EXPECT_EQ(l.link->EndConfiguration(), 1);
    EXPECT_EQ(l.link->EndConfiguration(), 1);
    c = l.sim->Counters(SimModel::Keyboard);
    // The 112-byte frame counts as two screen packets without prepare; the stray end is counted,
    // and depth stays at 0.
    EXPECT_EQ(c.screenWritesWithoutPrepare, 2u);
    EXPECT_EQ(c.endsWithoutBegin, 1u);
    EXPECT_EQ(c.depth, 0u);
    EXPECT_EQ(c.rejected, 0u);
    EXPECT_EQ(c.hostLightRefused, 0u);
}

TEST(SimTruth, HostLightControlRefusedByTheMouseIsCounted) {
    const struct {
        SimProduct product;
        int result;
        unsigned on, refused;
    } rows[] = {
        {SimProduct::KeyboardWired, kResultOk, 1, 0},
        {SimProduct::KeyboardReceiver, kResultOk, 1, 0},
        {SimProduct::MouseWired, kResultStatusFF, 0, 1},
        {SimProduct::MousePad, kResultStatusFF, 0, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(SimProductName(r.product));
        Linked l(r.product);
        EXPECT_EQ(l.link->HostLightControlOn(), r.result);
        const SimCounters c = l.sim->Counters(l.model);
        // Keyboards count the request as switched on; the mouse and mouse pad refuse it with
        // status FF and count the refusal.
        EXPECT_EQ(c.hostLightOn, r.on);
        EXPECT_EQ(c.hostLightRefused, r.refused);
    }
}

TEST(SimEventAreaDecoder, RoundTripAndMalformedImages) {
    const std::vector<std::vector<SimAreaEvent>> blocks = {
        {{10, 1, false, 4}, {0, 1, true, 4}}, {}, {{300, 5, true, 0x90}}};
    const std::vector<uint8_t> image = EncodeEventArea(blocks);
    EXPECT_EQ(image.size(), EventAreaSize({2, 0, 1}));
    // 16 bytes of header, 6 per block for 3 blocks and 4 per event for 3 events: 46.
    EXPECT_EQ(image.size(), 16u + 18u + 12u);
    EXPECT_EQ(image[16 + 6 + 4 + 2], 0x01);  // first event's type byte, key down
    // Bit 7 of the type byte carries key up: the same type 1 reads 0x01 down and 0x81 up.
    EXPECT_EQ(image[16 + 6 + 8 + 2], 0x81);  // second event: key-up flag in bit 7
    SimEventArea area = DecodeEventArea(image);
    ASSERT_TRUE(area.valid) << area.error;
    EXPECT_EQ(area.blocks, blocks);
    EXPECT_EQ(area.EventCount(), 3u);

    std::vector<uint8_t> padded = image;
    // Bytes past the image's own size are ignored, so a whole area can be decoded.
    padded.resize(4096, 0x5A);  // the rest of the area is not looked at
    EXPECT_TRUE(DecodeEventArea(padded).valid);

    const struct {
        const char* what;
        size_t at;
        uint8_t value;
    } faults[] = {
        {"magic", 0, 0x55},          {"total size too small", 2, 40},   {"total size too large", 2, 50},
        {"block count", 4, 4},       {"block offset", 18, 30},          {"event count", 22, 3},
    };
    for (const auto& f : faults) {
        std::vector<uint8_t> bad = image;
        bad[f.at] = f.value;
        const SimEventArea a = DecodeEventArea(bad);
        EXPECT_FALSE(a.valid) << f.what;
        EXPECT_FALSE(a.error.empty()) << f.what;
        // Any invalid image yields an error text and no blocks.
        EXPECT_TRUE(a.blocks.empty()) << f.what;
    }
    EXPECT_FALSE(DecodeEventArea({0xAA, 0x55}).valid);
}

TEST(SimSetupText, NamesOptionsAndTiming) {
    SimSetup setup;
    std::string error;
    // Names and options are not case-sensitive, and entries are split by commas or spaces.
    // "+receiver" adds the receiver product after the wired one, and :usb applies to both.
    ASSERT_TRUE(ParseSimulateSetup("Keyboard:USB:old-firmware, mouse+receiver:usb headset", "", setup, &error))
        << error;
    EXPECT_EQ(setup.products, (std::vector<SimProduct>{SimProduct::KeyboardWired, SimProduct::MouseWired,
                                                       SimProduct::MouseReceiver, SimProduct::Headset}));
    EXPECT_EQ(setup.usbTiming, (std::vector<SimProduct>{SimProduct::KeyboardWired, SimProduct::MouseWired,
                                                        SimProduct::MouseReceiver}));
    // Old firmware is kept per model, not per product.
    EXPECT_EQ(setup.oldFirmware, std::vector<SimModel>{SimModel::Keyboard});

    // A timing argument of USB, with surrounding spaces allowed, applies to every listed product.
    ASSERT_TRUE(ParseSimulateSetup("keyboard-noscreen+receiver,mousepad", " USB ", setup, &error)) << error;
    EXPECT_EQ(setup.usbTiming, (std::vector<SimProduct>{SimProduct::KeyboardNoScreenWired,
                                                        SimProduct::KeyboardNoScreenReceiver, SimProduct::MousePad}));

    const struct {
        const char* list;
        const char* timing;
        const char* mentions;
    } bad[] = {
        {"keyboard:fast", "", "fast"},
        {"mouse:old-firmware", "", "old-firmware"},
        {"keyboard", "slow", "QUORIX_SIMULATE_TIMING"},
        {"keybord:usb", "", "keybord"},
    };
    // Each error must name the bad part, and CreateSimBackend refuses the same input.
    for (const auto& b : bad) {
        error.clear();
        EXPECT_FALSE(ParseSimulateSetup(b.list, b.timing, setup, &error)) << b.list;
        EXPECT_NE(error.find(b.mentions), std::string::npos) << error;
        EXPECT_FALSE(CreateSimBackend(b.list, b.timing, &error)) << b.list;
    }

    auto sim = CreateSimBackend("keyboard-receiver:usb,mouse", "", &error);
    ASSERT_TRUE(sim) << error;
    EXPECT_EQ(sim->Timing(SimProduct::KeyboardReceiver), SimTiming::Usb);
    // Products without :usb keep instant timing.
    EXPECT_EQ(sim->Timing(SimProduct::MouseWired), SimTiming::Instant);
    EXPECT_TRUE(sim->IsPlugged(SimProduct::KeyboardReceiver));
}

TEST(SimTruth, UsbTimingMakesEveryExchangeWait) {
    // Lower bounds only: a report takes at least its USB frame each way.
    const struct {
        SimProduct product;
        int minimumMs;  // per exchange
    } rows[] = {{SimProduct::KeyboardWired, 2}, {SimProduct::KeyboardReceiver, 5}};
    for (const auto& r : rows) {
        SCOPED_TRACE(SimProductName(r.product));
        Linked l(r.product);
        l.sim->SetTiming(r.product, SimTiming::Usb);
        uint8_t status[6];
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) ASSERT_EQ(l.link->ReadStatus(0, 6, status), 1);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // Only a lower bound: three exchanges take at least three times the per-exchange minimum,
        // for example 15 ms for the receiver.
        EXPECT_GE(ms, 3 * r.minimumMs);
    }
}
