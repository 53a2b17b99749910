// DeviceLink command operations and the discovery pass driven against the virtual devices;
// every effect is read back from device memory.

#include "link/DeviceLink.h"
#include "link/DeviceSlot.h"
#include "link/Discovery.h"
#include "link/ReportDescriptor.h"
#include "sim/SimBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace quorix;

namespace {

// Byte i is seed + 7 * i, cut to 8 bits, so Pattern(3, 9) gives 9, 16, 23. Because 7 and 256 share
// no factor, any 256 consecutive bytes all differ, so a shifted or misplaced chunk shows up as a
// mismatch.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

// A link whose command channel is open on one virtual product, as the device manager sets it up.
struct Linked {
    // The backend is shared with the link below, so the test reads and faults the same virtual
    // devices the link talks to.
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    std::unique_ptr<DeviceLink> link;

    explicit Linked(std::initializer_list<SimProduct> plugged) {
        for (SimProduct p : plugged) sim->Plug(p);
        // The link is created only after every listed product is plugged.
        link = std::make_unique<DeviceLink>(sim);
        // The sleep function becomes a no-op, so any pause the link asks for returns at once and
        // the tests spend no real time waiting.
        link->SetSleepFunction([](int) {});
    }
    // Receivers are opened on ChannelB with connection type 2, and wired products on ChannelA with
    // type 1. Any Open result other than 1 counts as failure and leaves the link unmarked as open.
    bool Connect(SimProduct p) {
        const bool receiver = SimIsReceiver(p);
        HidChannel& ch = receiver ? link->ChannelB() : link->ChannelA();
        if (ch.Open(SimBackend::CommandPath(p), true, true, true, false) != 1) return false;
        link->SetOpen(true);
        link->SetConnectionType(receiver ? 2 : 1);
        return true;
    }
    // Counts host-to-device packets whose byte 3, the command byte, equals the command. The size
    // check keeps byte 3 readable on short packets, so replies and device output are never
    // counted.
    size_t RequestsOf(SimProduct p, uint8_t command) const {
        size_t n = 0;
        for (const auto& t : sim->Traffic(p))
            if (t.direction == SimTraffic::Direction::In && t.bytes.size() > 3 && t.bytes[3] == command) ++n;
        return n;
    }
};

}  // namespace

TEST(SimLink, KeyboardTablesReadBackAsTheDeviceHoldsThem) {
    Linked l{SimProduct::KeyboardWired};
    ASSERT_TRUE(l.Connect(SimProduct::KeyboardWired));
    // Each command operation returns 1 on success. The Counters check at the end confirms that the
    // begin and end commands each reached the device once.
    EXPECT_EQ(l.link->BeginConfiguration(), 1);
    uint8_t info[37] = {};
    ASSERT_EQ(l.link->ReadDeviceInfo(info), 1);
    auto memInfo = l.sim->ReadArea(SimModel::Keyboard, SimArea::Info);
    EXPECT_TRUE(std::equal(memInfo.begin(), memInfo.end(), info));
    // Block length is three bytes per key. With info[5] = 122 it is 366, the same image size used
    // for key-table writes below.
    ASSERT_EQ(l.link->SetBlockLength(uint16_t(info[5] * 3)), 1);
    // The buffers are larger than any table read here. Only the first info[5] * 3 key bytes and
    // info[5] attribute bytes are compared.
    std::vector<uint8_t> table(512), attrs(512);
    ASSERT_EQ(l.link->ReadKeyTable(table.data()), 1);
    ASSERT_EQ(l.link->ReadKeyAttributes(attrs.data()), 1);
    EXPECT_EQ(l.link->EndConfiguration(), 1);
    auto memKeys = l.sim->ReadArea(SimModel::Keyboard, SimArea::KeyTable);
    auto memAttrs = l.sim->ReadArea(SimModel::Keyboard, SimArea::KeyAttributes);
    EXPECT_TRUE(std::equal(memKeys.begin(), memKeys.begin() + info[5] * 3, table.begin()));
    EXPECT_TRUE(std::equal(memAttrs.begin(), memAttrs.begin() + info[5], attrs.begin()));
    EXPECT_EQ(l.RequestsOf(SimProduct::KeyboardWired, 0x03), 1u);  // 37 bytes in one wired packet
    EXPECT_EQ(l.RequestsOf(SimProduct::KeyboardWired, 0x1B), 3u);  // 122 bytes: 56 + 56 + 10
    const auto c = l.sim->Counters(SimModel::Keyboard);
    EXPECT_EQ(c.begins, 1u);
    EXPECT_EQ(c.ends, 1u);
}

TEST(SimLink, KeyboardWritesLandInDeviceMemory) {
    Linked l{SimProduct::KeyboardWired};
    ASSERT_TRUE(l.Connect(SimProduct::KeyboardWired));
    // 366 = 122 keys * 3 bytes, the keyboard's full key-table image.
    ASSERT_EQ(l.link->SetBlockLength(366), 1);

    auto record = Pattern(49, 3);
    // The keyboard settings stride is 64, so address 128 is record 2. Only its first 49 bytes are
    // written and compared.
    EXPECT_EQ(l.link->WriteSettings(2 * 64, record.data(), record.size()), 1);
    auto r2 = l.sim->SettingsRecord(SimModel::Keyboard, 2);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), r2.begin()));
    std::vector<uint8_t> back(49);
    EXPECT_EQ(l.link->ReadSettings(2 * 64, back.data(), back.size()), 1);
    EXPECT_EQ(back, record);

    auto image = Pattern(366, 9);
    EXPECT_EQ(l.link->WriteKeyTable(0, image.data()), 1);
    auto keys = l.sim->ReadArea(SimModel::Keyboard, SimArea::KeyTable);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), keys.begin()));
    // The traffic count is taken first, to prove that the rejected call below puts nothing on the
    // wire.
    const size_t before = l.sim->Traffic().size();
    // Page 1 is refused with kResultBadPage before any packet is built.
    EXPECT_EQ(l.link->WriteKeyTable(1, image.data()), kResultBadPage);
    EXPECT_EQ(l.sim->Traffic().size(), before);  // nothing sent

    auto macros = Pattern(300, 1);
    EXPECT_EQ(l.link->WriteMacros(macros.data(), macros.size()), 1);
    auto area = l.sim->ReadArea(SimModel::Keyboard, SimArea::Macros);
    EXPECT_TRUE(std::equal(macros.begin(), macros.end(), area.begin()));

    // 0x0B writes into the group that the active profile's record selects (byte 25).
    auto colours = Pattern(366, 77);
    // Active profile is 0, so offset 25 of the settings area lies in profile 0's record. Setting
    // it to 1 means the colour write lands in group 1, which is why the read below names group 1
    // and gets the same bytes.
    ASSERT_TRUE(l.sim->WriteArea(SimModel::Keyboard, SimArea::Settings, 25, {1}));
    EXPECT_EQ(l.link->WriteKeyColours(0, 512, colours.data(), colours.size()), 1);
    std::vector<uint8_t> colourBack(366);
    EXPECT_EQ(l.link->ReadKeyColours(1, 512, colourBack.data(), colourBack.size()), 1);
    EXPECT_EQ(colourBack, colours);
    auto colourArea = l.sim->ReadArea(SimModel::Keyboard, SimArea::Colours);
    // The write's 512 argument shows up as a 512-byte offset into the colour area.
    EXPECT_TRUE(std::equal(colours.begin(), colours.end(), colourArea.begin() + 512));

    auto frame = Pattern(366, 200);
    EXPECT_EQ(l.link->WriteLightFrame(frame.data(), frame.size()), 1);
    auto lightFrame = l.sim->ReadArea(SimModel::Keyboard, SimArea::LightFrame);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), lightFrame.begin()));

    uint8_t status[6] = {};
    // Six status bytes are read from offset 0. The factory status starts with 80.
    EXPECT_EQ(l.link->ReadStatus(0, 6, status), 1);
    EXPECT_EQ(status[0], 80);
    EXPECT_EQ(l.link->HostLightControlOn(), 1);
    EXPECT_EQ(l.link->PrepareScreenUpload(), 1);

    std::vector<std::pair<uintptr_t, intptr_t>> progress;
    // Only upload-progress messages are kept, as (wParam, lParam) pairs. Any other message the
    // upload sends is ignored.
    MessageSink sink = [&](unsigned msg, uintptr_t w, intptr_t lp) {
        if (msg == kMsgScreenUploadProgress) progress.emplace_back(w, lp);
    };
    auto screen = Pattern(0x10000, 5);  // one 240 x 135 frame padded to 65536 bytes
    EXPECT_EQ(l.link->WriteScreenData(screen.data(), screen.size(), sink), 1);
    EXPECT_EQ(l.sim->ReadArea(SimModel::Keyboard, SimArea::Screen), screen);
    ASSERT_FALSE(progress.empty());
    // The last progress message carries 1 and 0, and it arrives after the whole 65536-byte image
    // is in device memory.
    EXPECT_EQ(progress.back(), std::make_pair(uintptr_t(1), intptr_t(0)));

    const auto c = l.sim->Counters(SimModel::Keyboard);
    EXPECT_EQ(c.hostLightOn, 1u);
    EXPECT_EQ(c.screenPrepares, 1u);
    EXPECT_EQ(c.lightFrames, 1u);
    // The device refused none of the commands above.
    EXPECT_EQ(c.rejected, 0u);
}

TEST(SimLink, ReceiverChunksAndReachability) {
    Linked l{SimProduct::KeyboardReceiver};
    ASSERT_TRUE(l.Connect(SimProduct::KeyboardReceiver));
    // QueryReceiverLink gives 1 while the keyboard behind the receiver is reachable, and 0 once it
    // is not.
    EXPECT_EQ(l.link->QueryReceiverLink(), 1);
    uint8_t info[37] = {};
    ASSERT_EQ(l.link->ReadDeviceInfo(info), 1);
    EXPECT_EQ(l.RequestsOf(SimProduct::KeyboardReceiver, 0x03), 2u);  // 24 + 13
    auto macros = Pattern(100, 4);
    // Over the receiver each macro packet carries at most 24 bytes, so 100 bytes take five
    // requests.
    EXPECT_EQ(l.link->WriteMacros(macros.data(), macros.size()), 1);
    auto area = l.sim->ReadArea(SimModel::Keyboard, SimArea::Macros);
    EXPECT_TRUE(std::equal(macros.begin(), macros.end(), area.begin()));
    EXPECT_EQ(l.RequestsOf(SimProduct::KeyboardReceiver, 0x15), 5u);  // 4 x 24 + 4

    // Only reachability changes here; the handle stays open. A read fails with kResultUnreachable,
    // then succeeds again as soon as reachability returns, with no reconnect.
    l.sim->SetReachable(SimModel::Keyboard, false);
    EXPECT_EQ(l.link->QueryReceiverLink(), 0);
    uint8_t active = 0xEE;
    EXPECT_EQ(l.link->ReadSettings(0, &active, 1), kResultUnreachable);
    l.sim->SetReachable(SimModel::Keyboard, true);
    EXPECT_EQ(l.link->ReadSettings(0, &active, 1), 1);
    // Settings byte 0 is the active profile, 0 in factory memory.
    EXPECT_EQ(active, 0);
}

TEST(SimLink, MouseSettingsAndRecoilOverTheReceiver) {
    Linked l{SimProduct::MouseReceiver};
    ASSERT_TRUE(l.Connect(SimProduct::MouseReceiver));
    auto record = Pattern(66, 21);
    // The mouse settings stride is 128, so address 128 is record 1, holding 66 bytes.
    EXPECT_EQ(l.link->WriteSettings(1 * 128, record.data(), record.size()), 1);
    auto r1 = l.sim->SettingsRecord(SimModel::Mouse, 1);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), r1.begin()));
    // 71 bytes are read back, more than were written. Only the first 66 must match the record.
    std::vector<uint8_t> mirror(71);
    EXPECT_EQ(l.link->ReadSettings(128, mirror.data(), mirror.size()), 1);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), mirror.begin()));

    auto recoil = Pattern(200, 60);
    EXPECT_EQ(l.link->WriteRecoilData(recoil.data(), recoil.size()), 1);
    auto area = l.sim->ReadArea(SimModel::Mouse, SimArea::Recoil);
    EXPECT_TRUE(std::equal(recoil.begin(), recoil.end(), area.begin()));
    std::vector<unsigned> lengths;
    // Byte 4 of each 0x17 request is its payload length. 200 bytes split as 56 + 56 + 56 + 32.
    for (const auto& t : l.sim->Traffic(SimProduct::MouseReceiver))
        if (t.direction == SimTraffic::Direction::In && t.bytes[3] == 0x17) lengths.push_back(t.bytes[4]);
    EXPECT_EQ(lengths, (std::vector<unsigned>{56, 56, 56, 32}));  // 56-byte chunks also over the receiver

    // 33 = 11 buttons * 3 bytes, the mouse key table.
    ASSERT_EQ(l.link->SetBlockLength(33), 1);
    std::vector<uint8_t> keys(512);
    EXPECT_EQ(l.link->ReadKeyTable(keys.data()), 1);
    // The first mouse key code is 0x10 0x01 0x00, the first button listed in the memory test.
    EXPECT_EQ(keys[0], 0x10);
    EXPECT_EQ(keys[1], 0x01);
}

TEST(SimLink, Mouse3325InformationBlock) {
    Linked l{SimProduct::Mouse3325Wired};
    ASSERT_TRUE(l.Connect(SimProduct::Mouse3325Wired));
    uint8_t info[37] = {};
    ASSERT_EQ(l.link->ReadDeviceInfo(info), 1);
    // The model code is little-endian in info bytes 9 and 10.
    EXPECT_EQ(info[9] | info[10] << 8, 0x3325);
    EXPECT_EQ(info[5], 11);
}

TEST(SimLink, MousePadAndHeadsetSettingsRecords) {
    Linked l{SimProduct::MousePad, SimProduct::Headset};
    ASSERT_TRUE(l.Connect(SimProduct::MousePad));
    auto record = Pattern(21, 40);
    // The pad's stride is 64, so record 2 begins at offset 128 of its settings area.
    EXPECT_EQ(l.link->WriteSettings(2 * 64, record.data(), record.size()), 1);
    auto memory = l.sim->ReadArea(SimModel::MousePad, SimArea::Settings);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), memory.begin() + 128));

    // A second link on the same backend is opened by hand, the way Connect does it for a wired
    // product: ChannelA with connection type 1.
    DeviceLink headset(l.sim);
    ASSERT_EQ(headset.ChannelA().Open(SimBackend::CommandPath(SimProduct::Headset), true, true, true, false), 1);
    headset.SetOpen(true);
    headset.SetConnectionType(1);
    EXPECT_EQ(headset.BeginConfiguration(), 1);
    EXPECT_EQ(headset.WriteSettings(0, record.data(), record.size()), 1);
    EXPECT_EQ(headset.EndConfiguration(), 1);
    // 49 bytes are read although only 21 were written. The comparison covers the 21.
    std::vector<uint8_t> back(49);
    EXPECT_EQ(headset.ReadSettings(0, back.data(), back.size()), 1);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), back.begin()));
    // The LED frame goes as output reports on the same handle.
    uint8_t led[17] = {0xFF, 0x44, 0xAB, 0, 10, 20, 30, 40, 50, 60, 70};
    // Write returns 1 once the 17-byte output report is sent. The backend keeps it byte for byte
    // as a headset LED report.
    EXPECT_EQ(headset.ChannelA().Write(led, sizeof led, nullptr, 1000), 1);
    auto reports = l.sim->HeadsetLedReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::vector<uint8_t>(led, led + 17));
    // Entry 19 of the headset colour table holds 70, which is frame byte 10.
    EXPECT_EQ(l.sim->HeadsetLedColours()[6 * 3 + 1], 70);
}

TEST(SimLink, FaultsGiveTheResultCodes) {
    Linked l{SimProduct::KeyboardWired};
    ASSERT_TRUE(l.Connect(SimProduct::KeyboardWired));
    // Each case's faults are injected right before one BeginConfiguration call, whose result code
    // must be the expected one.
    struct Case {
        std::vector<SimFault> faults;
        int expected;
    } cases[] = {
        {{{SimFaultKind::StatusFF}}, kResultStatusFF},
        {{{SimFaultKind::StatusFE}}, kResultStatusFE},
        {{{SimFaultKind::StrayReplyFirst, -1, 1, 0, 0x1A}}, kResultOk},
        // two foreign replies: the second is taken, its status decides
        {{{SimFaultKind::StrayReplyFirst, -1, 1, 0, 0x1A}, {SimFaultKind::WrongCommand, -1, 1, 0, 0x07}}, kResultOk},
    };
    // Cases run in order on the same link and backend, with no reconnect between them.
    for (const Case& c : cases) {
        for (const SimFault& f : c.faults) l.sim->InjectFault(SimProduct::KeyboardWired, f);
        EXPECT_EQ(l.link->BeginConfiguration(), c.expected);
    }
    // a chunked write stops at the failing packet; earlier packets stay written
    ASSERT_EQ(l.link->SetBlockLength(366), 1);
    auto image = Pattern(366, 1);
    SimFault second{SimFaultKind::StatusFE, 0x09};
    second.after = 1;  // the first packet goes through
    l.sim->InjectFault(SimProduct::KeyboardWired, second);
    EXPECT_EQ(l.link->WriteKeyTable(0, image.data()), kResultStatusFE);
    auto keys = l.sim->ReadArea(SimModel::Keyboard, SimArea::KeyTable);
    // Only the first 56-byte packet was stored. From byte 56 on, device memory still differs from
    // the image.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 56, keys.begin()));
    EXPECT_NE(keys[56], image[56]);

    // With the product unplugged but the link still marked open, sending fails with
    // kResultWriteFailed. Once the link is marked closed, the same call gives kResultNoReply
    // instead.
    l.sim->Unplug(SimProduct::KeyboardWired);
    EXPECT_EQ(l.link->BeginConfiguration(), kResultWriteFailed);
    l.link->SetOpen(false);
    EXPECT_EQ(l.link->BeginConfiguration(), kResultNoReply);
}

TEST(SimLink, NoReplyGivesZeroAfterTheReadTimeout) {
    Linked l{SimProduct::MousePad};
    ASSERT_TRUE(l.Connect(SimProduct::MousePad));
    l.sim->InjectFault(SimProduct::MousePad, {SimFaultKind::NoReply, 0x01});
    EXPECT_EQ(l.link->BeginConfiguration(), kResultNoReply);
    // The next exchange succeeds, so the fault did not disable the link.
    EXPECT_EQ(l.link->EndConfiguration(), kResultOk);
}

TEST(SimLink, WrongChecksumIsAnsweredWithErrorStatus) {
    Linked l{SimProduct::KeyboardWired};
    ASSERT_TRUE(l.Connect(SimProduct::KeyboardWired));
    // Byte 0 is 4 and the rest starts at zero. Only the command, its two fields and the checksum
    // are filled in.
    uint8_t request[64] = {4};
    request[3] = 0x06;  // write settings: active profile 3
    request[4] = 1;
    request[8] = 3;
    FillChecksum(request);
    request[1] ^= 0xFF;  // corrupt it
    uint8_t reply[64] = {};
    // Exchange reports kResultOk whenever a reply arrives. The device's verdict is in reply byte
    // 7, which the caller must check itself.
    EXPECT_EQ(l.link->Exchange(request, sizeof request, reply, sizeof reply, nullptr), kResultOk);
    EXPECT_EQ(reply[3], 0x06);
    EXPECT_EQ(reply[7], kSimStatusChecksum);
    EXPECT_EQ(l.sim->ActiveProfile(SimModel::Keyboard), 0u);
    // With the checksum recomputed over the same request, the device accepts it and the active
    // profile becomes 3.
    FillChecksum(request);
    EXPECT_EQ(l.link->Exchange(request, sizeof request, reply, sizeof reply, nullptr), kResultOk);
    EXPECT_EQ(reply[7], kSimStatusOk);
    EXPECT_EQ(l.sim->ActiveProfile(SimModel::Keyboard), 3u);
}

TEST(SimLink, OurParserReadsEveryDescriptor) {
    auto sim = std::make_shared<SimBackend>();
    // Every product is plugged, so every path the backend can expose is enumerated.
    for (int p = 0; p < kSimProductCount; ++p) sim->Plug(SimProduct(p));
    std::vector<std::string> paths;
    sim->Enumerate(paths);
    // 46 paths in all, one per openable collection of the plugged products.
    ASSERT_EQ(paths.size(), 9u * 5 + 1);
    for (const std::string& path : paths) {
        HidChannel ch(sim);
        ASSERT_EQ(ch.Open(path, true, false, true, false), 1) << path << ": " << ch.LastError();
        const HidCaps caps = ch.Caps();
        // Collection 04 is the 64-byte vendor command interface. Collection 03 and the headset
        // path are consumer-control usage 0x01.
        if (path.find("&col04") != std::string::npos) {
            EXPECT_EQ(caps.usagePage, 0xFF1C) << path;
            EXPECT_EQ(caps.usage, 0x92) << path;
            EXPECT_EQ(caps.inputReportByteLength, 64) << path;
            EXPECT_EQ(caps.outputReportByteLength, 64) << path;
        } else if (path.find("&col03") != std::string::npos || path.find("headset") != std::string::npos) {
            EXPECT_EQ(caps.usagePage, 0x0C) << path;
            EXPECT_EQ(caps.usage, 0x01) << path;
        }
    }
}

TEST(SimLink, NotificationsDecodeToTheEventCode) {
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::KeyboardWired);
    HidChannel ch(sim);
    ASSERT_EQ(ch.Open(SimBackend::NotificationPath(SimProduct::KeyboardWired), true, true, true, false), 1);
    // Each event sent by the device must decode to exactly its own code as the first input usage
    // of the next report.
    const uint16_t codes[] = {0x401, 0x402, 0x403, 0x404, 0x505, 0x605, 0x1002, 0x1123};
    for (uint16_t code : codes) {
        ASSERT_TRUE(sim->SendEvent(SimModel::Keyboard, code));
        uint8_t buf[16] = {};
        size_t got = 0;
        // The read length is the channel's own input report length from its caps.
        ASSERT_EQ(ch.Read(buf, ch.Caps().inputReportByteLength, &got, 1000), 1);
        ASSERT_TRUE(ch.UnpackInputReport(buf, got));
        EXPECT_EQ(ch.FirstInputUsage(), code);
    }
}

TEST(SimLink, DiscoveryBindsTheVirtualDevices) {
    auto sim = std::make_shared<SimBackend>();
    for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::KeyboardReceiver, SimProduct::MouseWired,
                         SimProduct::MouseReceiver, SimProduct::MousePad, SimProduct::Headset})
        sim->Plug(p);
    // Slots are indexed in the order of the supported-device table, and the callbacks report those
    // indices.
    std::vector<DeviceSlot> slots = SupportedDeviceTable();
    std::vector<size_t> arrivals, removals;
    DiscoveryCallbacks cb;
    cb.arrival = [&](size_t s) { arrivals.push_back(s); };
    cb.removal = [&](size_t s) { removals.push_back(s); };
    DiscoveryPass pass(slots, cb, sim);
    ASSERT_TRUE(pass.Run());
    std::sort(arrivals.begin(), arrivals.end());
    // All 11 slots, 0 to 10, arrive on the first pass.
    std::vector<size_t> all(11);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(arrivals, all);  // the headset row too: its handle reports vendor and product 0
    EXPECT_EQ(slots[0].devicePath, SimBackend::CommandPath(SimProduct::KeyboardWired));
    EXPECT_EQ(slots[10].devicePath, SimBackend::CommandPath(SimProduct::Headset));

    sim->Unplug(SimProduct::MouseReceiver);
    ASSERT_TRUE(pass.Run());
    std::sort(removals.begin(), removals.end());
    // One product can fill two slots: unplugging the mouse receiver frees both 6 and 7.
    EXPECT_EQ(removals, (std::vector<size_t>{6, 7}));

    // A second mouse with the same ids finds no free slot.
    sim->Plug(SimProduct::Mouse3325Wired);
    arrivals.clear();
    ASSERT_TRUE(pass.Run());
    EXPECT_TRUE(arrivals.empty());
}

TEST(SimLink, EveryProductAnswersTheCommonCommands) {
    for (int i = 0; i < kSimProductCount; ++i) {
        const SimProduct p = SimProduct(i);
        SCOPED_TRACE(SimProductName(p));
        Linked l{p};
        ASSERT_TRUE(l.Connect(p));
        const SimModel m = SimModelOf(p);
        EXPECT_EQ(l.link->QueryReceiverLink(), 1);
        EXPECT_EQ(l.link->BeginConfiguration(), 1);
        uint8_t info[37] = {};
        ASSERT_EQ(l.link->ReadDeviceInfo(info), 1);
        const auto memInfo = l.sim->ReadArea(m, SimArea::Info);
        EXPECT_TRUE(std::equal(memInfo.begin(), memInfo.end(), info));
        // A stride of 128 means the 66-byte mouse record; every other stride uses a 49-byte
        // record.
        const unsigned stride = l.sim->SettingsStride(m);
        auto record = Pattern(stride == 128 ? 66 : 49, uint8_t(i));
        record[0] = 1;  // profile 1's record starts at its own address, not the active-profile byte
        // Writing at address = stride targets record 1 for any stride.
        EXPECT_EQ(l.link->WriteSettings(uint16_t(stride), record.data(), record.size()), 1);
        EXPECT_EQ(l.link->EndConfiguration(), 1);
        const auto r1 = l.sim->SettingsRecord(m, 1);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), r1.begin()));
        uint8_t active = 0xEE;
        EXPECT_EQ(l.link->ReadSettings(0, &active, 1), 1);
        EXPECT_EQ(active, 0);
        uint8_t status[6] = {};
        EXPECT_EQ(l.link->ReadStatus(0, 6, status), 1);
        const auto memStatus = l.sim->ReadArea(m, SimArea::Status);
        EXPECT_TRUE(std::equal(memStatus.begin(), memStatus.end(), status));
        const auto c = l.sim->Counters(m);
        EXPECT_EQ(c.begins, 1u);
        EXPECT_EQ(c.ends, 1u);
        EXPECT_EQ(c.rejected, 0u);
    }
}
