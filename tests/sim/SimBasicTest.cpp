// Raw-report tests of the simulator: paths, descriptors, the basic commands, faults.

#include "sim/SimBackend.h"
#include "tests/sim/SimTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace quorix;
using namespace simtest;

namespace {

// A handle opened with default HidOpenFlags gets -1 from Write, so command exchanges need both
// read and write set.
HidOpenFlags ReadWrite() {
    HidOpenFlags f;
    f.read = true;
    f.write = true;
    return f;
}

// The path parser rule: case-insensitive search, "%x" four characters after the key.
unsigned PathValue(const std::string& path, const char* key) {
    // Every key used is four characters long, so at + 4 lands on the hex digits; in "&mi_01&col04"
    // the key "&mi_" gives 1 because %x stops at '&'. The search runs on a lowercase copy, the
    // digits are read from the original, and a missing key or missing digits give 0, which is how
    // a path without "&col" reads as collection 0.
    std::string lower = path;
    for (auto& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    auto at = lower.find(key);
    if (at == std::string::npos) return 0;
    unsigned v = 0;
    if (std::sscanf(path.c_str() + at + 4, "%x", &v) != 1) return 0;
    return v & 0xFFFF;
}

std::unique_ptr<HidDeviceHandle> OpenCommand(SimBackend& sim, SimProduct p) {
    // Returns null when the product is not plugged, so callers check the pointer before use.
    return sim.Open(SimBackend::CommandPath(p), ReadWrite());
}

}  // namespace

TEST(SimPaths, KeyboardEnumeratesFiveCollectionsWithParsableKeys) {
    SimBackend sim;
    std::vector<std::string> paths;
    // Enumerate succeeds with an empty list while nothing is plugged.
    ASSERT_TRUE(sim.Enumerate(paths));
    EXPECT_TRUE(paths.empty());
    sim.Plug(SimProduct::KeyboardWired);
    ASSERT_TRUE(sim.Enumerate(paths));
    // A wired keyboard shows five paths, mi_00 first and the fourth collection of mi_01 last, and
    // that last one is the command path.
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths[0], "sim:keyboard&vid_320f&pid_511b&mi_00");
    EXPECT_EQ(paths[4], "sim:keyboard&vid_320f&pid_511b&mi_01&col04");
    EXPECT_EQ(SimBackend::CommandPath(SimProduct::KeyboardWired), paths[4]);
    EXPECT_EQ(PathValue(paths[4], "vid_"), 0x320Fu);
    EXPECT_EQ(PathValue(paths[4], "pid_"), 0x511Bu);
    EXPECT_EQ(PathValue(paths[4], "&mi_"), 1u);
    EXPECT_EQ(PathValue(paths[4], "&col"), 4u);
    EXPECT_EQ(PathValue(paths[3], "&col"), 3u);
    EXPECT_EQ(PathValue(paths[0], "&col"), 0u);
}

TEST(SimPaths, EveryProductHasTheTableValues) {
    struct Row {
        SimProduct p;
        unsigned vid, pid, iface;
    } rows[] = {{SimProduct::KeyboardWired, 0x320F, 0x511B, 1}, {SimProduct::KeyboardReceiver, 0x320F, 0x511C, 1},
                {SimProduct::MouseWired, 0x320F, 0x221C, 1},    {SimProduct::MouseReceiver, 0x320F, 0x221D, 1},
                {SimProduct::Mouse3325Wired, 0x320F, 0x221C, 1}, {SimProduct::Mouse3325Receiver, 0x320F, 0x221D, 1},
                {SimProduct::MousePad, 0x320F, 0x1004, 1},      {SimProduct::Headset, 0, 0, 3}};
    // The 3325 mice share their product IDs with the plain mice, and the headset has IDs 0,
    // interface 3 and no "&col" part, so PathValue gives 0 for it; all eight products stay plugged
    // together in one backend.
    SimBackend sim;
    for (const Row& r : rows) {
        sim.Plug(r.p);
        std::string path = SimBackend::CommandPath(r.p);
        EXPECT_EQ(PathValue(path, "vid_"), r.vid) << path;
        EXPECT_EQ(PathValue(path, "pid_"), r.pid) << path;
        EXPECT_EQ(PathValue(path, "&mi_"), r.iface) << path;
        EXPECT_EQ(PathValue(path, "&col"), r.p == SimProduct::Headset ? 0u : 4u) << path;
        auto h = sim.Open(path, HidOpenFlags{});
        ASSERT_TRUE(h) << path;
        // The handle's HID attributes agree with the numbers in its path.
        EXPECT_EQ(h->Attributes().vendorId, r.vid);
        EXPECT_EQ(h->Attributes().productId, r.pid);
        EXPECT_TRUE(sim.Exists(path));
    }
}

TEST(SimDescriptors, InterfaceOneHasConsumerThirdAndVendorFourth) {
    SimBackend sim;
    // Interface 1 of keyboard, mouse receiver and pad has the same four collections: two Generic
    // Desktop (page 0x01, the second with usage 0x80), Consumer third and vendor page 0xFF1C
    // fourth; the command path opens collection 4, the notification path collection 3.
    for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::MouseReceiver, SimProduct::MousePad}) {
        sim.Plug(p);
        auto h = sim.Open(SimBackend::CommandPath(p), HidOpenFlags{});
        ASSERT_TRUE(h);
        EXPECT_EQ(h->CollectionNumber(), 4u);
        auto cols = ReadCollections(h->ReportDescriptor());
        ASSERT_EQ(cols.size(), 4u);
        EXPECT_EQ(cols[0].usagePage, 0x01u);
        EXPECT_EQ(cols[1].usagePage, 0x01u);
        EXPECT_EQ(cols[1].usage, 0x80u);
        EXPECT_EQ(cols[2].usagePage, 0x0Cu);
        EXPECT_EQ(cols[2].usage, 0x01u);
        EXPECT_EQ(cols[3].usagePage, 0xFF1Cu);
        EXPECT_EQ(cols[3].usage, 0x92u);
        // Report 4 carries 63 data bytes each way; with the report id that makes the 64-byte
        // reports that Exchange sends and receives.
        EXPECT_EQ(cols[3].inputBits.at(4), 63u * 8);
        EXPECT_EQ(cols[3].outputBits.at(4), 63u * 8);
        // Consumer report 3 is 16 bits, so a notification read returns 3 bytes: the id and a
        // 16-bit value.
        EXPECT_EQ(cols[2].inputBits.at(3), 16u);
        // distinct report ids per collection
        EXPECT_EQ(cols[0].inputBits.count(1), 1u);
        EXPECT_EQ(cols[1].inputBits.count(2), 1u);
        auto n = sim.Open(SimBackend::NotificationPath(p), HidOpenFlags{});
        ASSERT_TRUE(n);
        EXPECT_EQ(n->CollectionNumber(), 3u);
    }
}

TEST(SimDescriptors, HeadsetIsOneConsumerCollectionWithLedReport) {
    SimBackend sim;
    sim.Plug(SimProduct::Headset);
    std::vector<std::string> paths;
    sim.Enumerate(paths);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], "sim:headset&vid_0000&pid_0000&mi_03");
    auto h = sim.Open(paths[0], HidOpenFlags{});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->CollectionNumber(), 1u);
    auto cols = ReadCollections(h->ReportDescriptor());
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0].usagePage, 0x0Cu);
    EXPECT_EQ(cols[0].usage, 0x01u);
    // Report 0xFF has 16 output bytes, so an LED write is 17 bytes with its id; report 4 carries
    // the same 63-byte commands as the other products.
    EXPECT_EQ(cols[0].outputBits.at(0xFF), 16u * 8);
    EXPECT_EQ(cols[0].outputBits.at(4), 63u * 8);
}

TEST(SimCommands, BeginEndAndChecksumOfReply) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    auto h = OpenCommand(sim, SimProduct::KeyboardWired);
    ASSERT_TRUE(h);
    // Request builds a 64-byte report whose bytes 1–2 hold its checksum, low byte first.
    Report req = Request(0x01);
    EXPECT_EQ(req[1], 0x01);  // command 0x01 alone sums to 0x0001
    EXPECT_EQ(req[2], 0x00);
    Reply rep = Exchange(*h, req);
    ASSERT_EQ(rep.bytes, 64);
    // A reply is 64 bytes: report id 4, checksum in bytes 1–2, the echoed command in byte 3 and
    // the status in byte 7, where 0 means success.
    EXPECT_EQ(rep.r[0], 4);
    EXPECT_EQ(rep.r[3], 0x01);
    EXPECT_EQ(rep.r[7], 0x00);
    EXPECT_EQ(rep.r[1] | rep.r[2] << 8, Sum(rep.r));
    // 0x01 opens a configuration session and 0x02 closes it; the counters record one of each.
    EXPECT_TRUE(sim.Counters(SimModel::Keyboard).inConfiguration);
    rep = Exchange(*h, Request(0x02));
    EXPECT_EQ(rep.r[3], 0x02);
    auto c = sim.Counters(SimModel::Keyboard);
    EXPECT_EQ(c.begins, 1u);
    EXPECT_EQ(c.ends, 1u);
    EXPECT_FALSE(c.inConfiguration);
}

TEST(SimCommands, InformationBlockWiredOnePacketReceiverTwo) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    sim.Plug(SimProduct::KeyboardReceiver);
    auto wired = OpenCommand(sim, SimProduct::KeyboardWired);
    auto rx = OpenCommand(sim, SimProduct::KeyboardReceiver);
    bool ok = false;
    // Arguments are command, length, offset and chunk size: 37 bytes fit one 56-byte chunk but
    // need 24 + 13 with 24-byte chunks, hence two requests and two replies on the receiver.
    auto a = ChunkedRead(*wired, 0x03, 37, 0, 56, &ok);
    ASSERT_TRUE(ok);
    auto b = ChunkedRead(*rx, 0x03, 37, 0, 24, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(a, b);
    // Both products serve the same Keyboard model and read the same info area; the request counter
    // adds one wired and two receiver requests to make 3.
    EXPECT_EQ(a, sim.ReadArea(SimModel::Keyboard, SimArea::Info));
    EXPECT_EQ(a[5], 122);       // key count
    EXPECT_EQ(a[31], 240);      // screen
    EXPECT_EQ(a[32], 135);
    EXPECT_EQ(a[1] | a[2] << 8, kSimKeyboardFirmware);  // firmware version
    // The firmware version in the info block is also the handle's HID version number.
    EXPECT_EQ(wired->Attributes().versionNumber, kSimKeyboardFirmware);
    auto traffic = sim.Traffic(SimProduct::KeyboardReceiver);
    EXPECT_EQ(traffic.size(), 4u);  // two requests, two replies
    ASSERT_EQ(sim.Counters(SimModel::Keyboard).requests, 3u);
}

TEST(SimCommands, SettingsWriteLandsAtProfileTimes64) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    auto h = OpenCommand(sim, SimProduct::KeyboardWired);
    std::vector<uint8_t> record(49);
    for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(0x40 + i);
    // Command 0x06 writes at the given offset and keyboard records are 64 bytes apart, so offset 2
    // × 64 = 128 starts profile 2's record; 0x05 reads it back.
    ASSERT_TRUE(ChunkedWrite(*h, 0x06, record, 2 * 64));
    auto r2 = sim.SettingsRecord(SimModel::Keyboard, 2);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), r2.begin()));
    auto back = ChunkedRead(*h, 0x05, 49, 2 * 64);
    EXPECT_EQ(back, record);
    // the active profile byte
    sim.SwitchProfile(SimModel::Keyboard, 3);
    // Offset 0 read with 0x05 returns the active profile number.
    EXPECT_EQ(ChunkedRead(*h, 0x05, 1, 0), std::vector<uint8_t>{3});
}

TEST(SimCommands, MouseSettingsAtProfileTimes128) {
    SimBackend sim;
    sim.Plug(SimProduct::MouseWired);
    auto h = OpenCommand(sim, SimProduct::MouseWired);
    std::vector<uint8_t> record(66, 0x11);
    // Mouse records are 128 bytes apart; the 66-byte write fills bytes 0–65 of profile 1's record.
    ASSERT_TRUE(ChunkedWrite(*h, 0x06, record, 1 * 128));
    auto r1 = sim.SettingsRecord(SimModel::Mouse, 1);
    ASSERT_EQ(r1.size(), 128u);
    EXPECT_EQ(r1[0], 0x11);
    EXPECT_EQ(r1[65], 0x11);
    bool ok = false;
    // 71 bytes in 56-byte chunks take two packets, 56 and 15.
    auto back = ChunkedRead(*h, 0x05, 71, 128, 56, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.size(), 71u);
}

TEST(SimCommands, KeyTableHoldsFactoryCodesAndWritesLandAtPageZero) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    auto h = OpenCommand(sim, SimProduct::KeyboardWired);
    // 366 bytes are 122 keys of three bytes each, matching the key count in the info block.
    auto table = ChunkedRead(*h, 0x07, 366);
    ASSERT_EQ(table.size(), 366u);
    // position 0 = key index 0 (Esc, 0x29); position 18 = key index 21 (0x35)
    EXPECT_EQ(table[0], 0x20);
    EXPECT_EQ(table[2], 0x29);
    EXPECT_EQ(table[18 * 3 + 2], 0x35);
    // Command 0x1B returns one attribute byte per key, 366 / 3 = 122.
    auto attrs = ChunkedRead(*h, 0x1B, 366 / 3);
    const auto memAttrs = sim.ReadArea(SimModel::Keyboard, SimArea::KeyAttributes);
    EXPECT_TRUE(std::equal(attrs.begin(), attrs.end(), memAttrs.begin()));
    std::vector<uint8_t> image(366, 0);
    image[3] = 0x70;
    image[4] = 0x01;
    // Writing 0x09 at offset 0 replaces the table from its first byte, so the zero in image[2]
    // overwrites the factory 0x29.
    ASSERT_TRUE(ChunkedWrite(*h, 0x09, image));
    auto kt = sim.ReadArea(SimModel::Keyboard, SimArea::KeyTable);
    EXPECT_EQ(kt[3], 0x70);
    EXPECT_EQ(kt[4], 0x01);
    EXPECT_EQ(kt[2], 0x00);
    // past the 512-byte table: rejected
    Reply rep = Exchange(*h, Request(0x09, 4, 512, {1, 2, 3, 4}));
    EXPECT_EQ(rep.r[7], 0xFF);
}

TEST(SimCommands, MouseKeyTableCarriesButtonTriples) {
    SimBackend sim;
    sim.Plug(SimProduct::Mouse3325Receiver);
    auto h = OpenCommand(sim, SimProduct::Mouse3325Receiver);
    auto info = ChunkedRead(*h, 0x03, 37, 0, 24);
    ASSERT_EQ(info.size(), 37u);
    // Bytes 9–10 of the info block carry 0x3325, low byte first, matching the product.
    EXPECT_EQ(info[9] | info[10] << 8, 0x3325);
    EXPECT_EQ(info[11], 100);
    EXPECT_EQ(info[14] | info[15] << 8, 200);
    // info[5] is 11 here, so the table is 11 × 3 = 33 bytes and entry 8 starts at byte 24.
    auto table = ChunkedRead(*h, 0x07, info[5] * 3, 0, 24);
    ASSERT_EQ(table.size(), 33u);
    EXPECT_EQ(table[0], 0x10);
    EXPECT_EQ(table[1], 0x01);
    EXPECT_EQ(table[8 * 3], 0x14);  // fire (0x14, 0x78, 0x02)
    EXPECT_EQ(table[8 * 3 + 1], 0x78);
}

TEST(SimCommands, WrongChecksumIsAnsweredWithErrorStatus) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    auto h = OpenCommand(sim, SimProduct::KeyboardWired);
    Report req = Request(0x06, 1, 0, {2});
    // Flipping bits in the checksum's low byte fails the check; the device answers with command
    // 0x06 and the checksum status and does not run it, so the profile stays 0.
    req[1] ^= 0x5A;
    Reply rep = Exchange(*h, req);
    ASSERT_EQ(rep.bytes, 64);
    EXPECT_EQ(rep.r[3], 0x06);
    EXPECT_EQ(rep.r[7], kSimStatusChecksum);
    EXPECT_EQ(sim.ActiveProfile(SimModel::Keyboard), 0u);
    EXPECT_EQ(sim.Counters(SimModel::Keyboard).checksumErrors, 1u);
    // With the check off, the same corrupted request runs: the byte 2 written at offset 0 makes
    // profile 2 active.
    sim.SetChecksumCheck(SimProduct::KeyboardWired, false);
    rep = Exchange(*h, req);
    EXPECT_EQ(rep.r[7], 0x00);
    EXPECT_EQ(sim.ActiveProfile(SimModel::Keyboard), 2u);
}

TEST(SimCommands, UnsupportedCommandIsRejected) {
    SimBackend sim;
    sim.Plug(SimProduct::MousePad);
    auto h = OpenCommand(sim, SimProduct::MousePad);
    // The pad refuses the key table command and an unknown one with 0xFF but answers a settings
    // read normally.
    EXPECT_EQ(Exchange(*h, Request(0x07, 24, 0)).r[7], 0xFF);
    EXPECT_EQ(Exchange(*h, Request(0x42)).r[7], 0xFF);
    EXPECT_EQ(Exchange(*h, Request(0x05, 21, 64)).r[7], 0x00);
}

TEST(SimReceiver, LinkQueryAndUnreachableDevice) {
    SimBackend sim;
    sim.Plug(SimProduct::MouseReceiver);
    auto h = OpenCommand(sim, SimProduct::MouseReceiver);
    // Link query 0xAA: byte 8 is 0xFF while the mouse is reachable and 0x00 once it is not.
    Reply rep = Exchange(*h, Request(0xAA));
    EXPECT_EQ(rep.r[3], 0xAA);
    EXPECT_EQ(rep.r[8], 0xFF);
    sim.SetReachable(SimModel::Mouse, false);
    rep = Exchange(*h, Request(0xAA));
    EXPECT_EQ(rep.r[3], 0xAA);
    EXPECT_EQ(rep.r[8], 0x00);
    rep = Exchange(*h, Request(0x05, 1, 0));
    // While the mouse is unreachable the receiver answers another command with a 0xAA reply, so
    // callers must check the echoed command; device events cannot be sent either.
    EXPECT_EQ(rep.r[3], 0xAA);
    EXPECT_FALSE(sim.SendEvent(SimModel::Mouse, 0x401));
    sim.SetReachable(SimModel::Mouse, true);
    rep = Exchange(*h, Request(0x05, 1, 0));
    EXPECT_EQ(rep.r[3], 0x05);
}

TEST(SimFaults, NoReplyStatusAndForeignReplies) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    auto h = OpenCommand(sim, SimProduct::KeyboardWired);

    // A fault is kind, command and count; this one only hits command 0x03 and, with a count of 1,
    // only once.
    sim.InjectFault(SimProduct::KeyboardWired, {SimFaultKind::NoReply, 0x03});
    EXPECT_EQ(Exchange(*h, Request(0x01)).r[3], 0x01);  // other commands unaffected
    // Without a reply the exchange gets 0 bytes after its 100 ms time-out.
    EXPECT_EQ(Exchange(*h, Request(0x03, 37), 100).bytes, 0);
    EXPECT_EQ(Exchange(*h, Request(0x03, 37)).bytes, 64);  // count 1: used up

    sim.InjectFault(SimProduct::KeyboardWired, {SimFaultKind::StatusFF});
    // StatusFF answers 0xFF without running the command.
    EXPECT_EQ(Exchange(*h, Request(0x06, 1, 0, {1})).r[7], 0xFF);
    EXPECT_EQ(sim.ActiveProfile(SimModel::Keyboard), 0u);  // not executed
    sim.InjectFault(SimProduct::KeyboardWired, {SimFaultKind::StatusFE});
    EXPECT_EQ(Exchange(*h, Request(0x02)).r[7], 0xFE);

    SimFault wrong{SimFaultKind::WrongCommand};
    wrong.otherCommand = 0x07;
    sim.InjectFault(SimProduct::KeyboardWired, wrong);
    // WrongCommand echoes otherCommand in place of the real command.
    EXPECT_EQ(Exchange(*h, Request(0x01)).r[3], 0x07);

    SimFault stray{SimFaultKind::StrayReplyFirst};
    stray.otherCommand = 0x1A;
    sim.InjectFault(SimProduct::KeyboardWired, stray);
    // StrayReplyFirst puts a reply for otherCommand ahead of the real one; the real 0x02 reply is
    // still there for the next read.
    Reply first = Exchange(*h, Request(0x02));
    EXPECT_EQ(first.r[3], 0x1A);
    EXPECT_EQ(ReadReply(*h).r[3], 0x02);

    // A count of -1 keeps the fault active, as the three failing writes show, until ClearFaults
    // removes it.
    SimFault forever{SimFaultKind::StatusFF, 0x09, -1};
    sim.InjectFault(SimProduct::KeyboardWired, forever);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Exchange(*h, Request(0x09, 1, 0, {5})).r[7], 0xFF);
    sim.ClearFaults(SimProduct::KeyboardWired);
    EXPECT_EQ(Exchange(*h, Request(0x09, 1, 0, {5})).r[7], 0x00);
}

TEST(SimFaults, DelayedRepliesAndWritesArriveLate) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    auto h = OpenCommand(sim, SimProduct::KeyboardWired);
    SimFault d{SimFaultKind::Delay};
    d.delayMs = 10000;
    sim.InjectFault(SimProduct::KeyboardWired, d);
    // The Delay fault holds the reply for 10 seconds, far longer than the time-outs used here.
    EXPECT_EQ(Exchange(*h, Request(0x01), 20).bytes, 0);  // the reply is late
    EXPECT_EQ(ReadReply(*h, 0).bytes, 0);                 // and still not readable

    SimBackend slow;
    slow.Plug(SimProduct::MouseWired);
    // SetReplyDelay slows a product's replies the same way without a fault.
    slow.SetReplyDelay(SimProduct::MouseWired, 10000);
    auto m = OpenCommand(slow, SimProduct::MouseWired);
    EXPECT_EQ(Exchange(*m, Request(0x01), 20).bytes, 0);

    sim.SetWriteDelay(SimProduct::KeyboardWired, 10000);
    Report req = Request(0x01);
    EXPECT_EQ(h->Write(req.data(), 64, 20), 0);  // write time-out: the report is lost
    sim.SetWriteDelay(SimProduct::KeyboardWired, 1);
    // A fresh handle gets a normal exchange once the write delay is short.
    auto fresh = OpenCommand(sim, SimProduct::KeyboardWired);
    EXPECT_EQ(Exchange(*fresh, req).r[3], 0x01);
    EXPECT_EQ(sim.Counters(SimModel::Keyboard).begins, 2u);  // the late one and this one
}

TEST(SimPlug, UnplugMakesHandlesGoneAndReplugNeedsNewHandle) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardWired);
    const std::string path = SimBackend::CommandPath(SimProduct::KeyboardWired);
    auto h = sim.Open(path, ReadWrite());
    ASSERT_TRUE(h);
    // Unplugging ends existing handles: Read and Write return -1 and Open fails.
    sim.Unplug(SimProduct::KeyboardWired);
    EXPECT_FALSE(sim.Exists(path));
    uint8_t buf[64];
    EXPECT_EQ(h->Read(buf, 64, 10), -1);
    Report req = Request(0x01);
    EXPECT_EQ(h->Write(req.data(), 64, 10), -1);
    EXPECT_FALSE(sim.Open(path, ReadWrite()));
    sim.Plug(SimProduct::KeyboardWired);
    EXPECT_TRUE(sim.Exists(path));
    // Plugging in again does not revive the old handle; only a new Open works.
    EXPECT_EQ(h->Read(buf, 64, 0), -1);
    auto h2 = sim.Open(path, ReadWrite());
    ASSERT_TRUE(h2);
    EXPECT_EQ(Exchange(*h2, req).r[3], 0x01);
}

TEST(SimPlug, ReadOnlyHandleCannotWriteAndReadTimeoutZeroReturnsAtOnce) {
    SimBackend sim;
    sim.Plug(SimProduct::MousePad);
    auto h = sim.Open(SimBackend::CommandPath(SimProduct::MousePad), HidOpenFlags{});
    Report req = Request(0x01);
    EXPECT_EQ(h->Write(req.data(), 64, 10), -1);
    uint8_t buf[64];
    // A zero time-out read with nothing queued returns 0 at once.
    EXPECT_EQ(h->Read(buf, 64, 0), 0);
    // A path naming an unknown product does not open, even with known vendor and product IDs.
    EXPECT_FALSE(sim.Open("sim:nothing&vid_320f&pid_1004&mi_01&col04", HidOpenFlags{}));
}

TEST(SimEvents, NotificationsGoToTheActivePath) {
    SimBackend sim;
    sim.Plug(SimProduct::KeyboardReceiver);
    auto rx = sim.Open(SimBackend::NotificationPath(SimProduct::KeyboardReceiver), HidOpenFlags{});
    // Key 5 pressed arrives as report 3 holding 0x505; released, it gives 0x605.
    ASSERT_TRUE(sim.PressKey(SimModel::Keyboard, 5));
    uint8_t buf[8] = {};
    ASSERT_EQ(rx->Read(buf, sizeof buf, 100), 3);
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[1] | buf[2] << 8, 0x505);
    // Once the wired keyboard is plugged too, the next notification goes to its path instead of
    // the receiver's.
    sim.Plug(SimProduct::KeyboardWired);
    auto wired = sim.Open(SimBackend::NotificationPath(SimProduct::KeyboardWired), HidOpenFlags{});
    ASSERT_TRUE(sim.ReleaseKey(SimModel::Keyboard, 5));
    EXPECT_EQ(rx->Read(buf, sizeof buf, 20), 0);
    ASSERT_EQ(wired->Read(buf, sizeof buf, 100), 3);
    EXPECT_EQ(buf[1] | buf[2] << 8, 0x605);
    // commands never show on the notification collection
    auto cmd = OpenCommand(sim, SimProduct::KeyboardWired);
    Exchange(*cmd, Request(0x01));
    EXPECT_EQ(wired->Read(buf, sizeof buf, 20), 0);
}

TEST(SimEvents, ProfileAndStageSwitches) {
    SimBackend sim;
    sim.Plug(SimProduct::MouseWired);
    auto n = sim.Open(SimBackend::NotificationPath(SimProduct::MouseWired), HidOpenFlags{});
    uint8_t buf[8] = {};
    ASSERT_TRUE(sim.SwitchProfile(SimModel::Mouse, 2));
    ASSERT_EQ(n->Read(buf, sizeof buf, 100), 3);
    // Profile 2 notifies 0x1002, profile 3 with stage 2 gives 0x1123 and stage 4 gives 0x1143.
    EXPECT_EQ(buf[1] | buf[2] << 8, 0x1002);
    ASSERT_TRUE(sim.SwitchProfileStage(SimModel::Mouse, 3, 2));
    ASSERT_EQ(n->Read(buf, sizeof buf, 100), 3);
    EXPECT_EQ(buf[1] | buf[2] << 8, 0x1123);  // profile 3, stage 2
    EXPECT_EQ(sim.ActiveProfile(SimModel::Mouse), 3u);
    // The stage is kept in byte 12 of the active profile's settings record.
    EXPECT_EQ(sim.SettingsRecord(SimModel::Mouse, 3)[12], 2);
    ASSERT_TRUE(sim.SwitchDpiStage(SimModel::Mouse, 4));
    ASSERT_EQ(n->Read(buf, sizeof buf, 100), 3);
    EXPECT_EQ(buf[1] | buf[2] << 8, 0x1143);
    EXPECT_EQ(sim.SettingsRecord(SimModel::Mouse, 3)[12], 4);
    // A settings change made on the device itself, here in profile 3's record at 3 × 128 + 2,
    // notifies 0x401.
    ASSERT_TRUE(sim.ChangeSettingsOnDevice(SimModel::Mouse, 3 * 128 + 2, {1}));
    ASSERT_EQ(n->Read(buf, sizeof buf, 100), 3);
    EXPECT_EQ(buf[1] | buf[2] << 8, 0x401);
    // Profile 9 is refused.
    EXPECT_FALSE(sim.SwitchProfile(SimModel::Mouse, 9));
}

TEST(SimHeadset, LedOutputReportsAreRecorded) {
    SimBackend sim;
    sim.Plug(SimProduct::Headset);
    auto h = OpenCommand(sim, SimProduct::Headset);
    ASSERT_TRUE(h);
    // The headset reports vendor and product ID 0, as in its path.
    EXPECT_EQ(h->Attributes().vendorId, 0);
    EXPECT_EQ(h->Attributes().productId, 0);
    uint8_t led[17] = {0xFF, 0x22, 0xAA, 0, 1, 2, 3, 4, 5, 6, 7};
    // Each LED write is report id 0xFF plus 16 bytes, and all 17 are accepted.
    EXPECT_EQ(h->Write(led, sizeof led, 100), 17);
    uint8_t led2[17] = {0xFF, 0x22, 0xAF, 0, 9, 9, 9, 9, 9, 247};
    EXPECT_EQ(h->Write(led2, sizeof led2, 100), 17);
    // Both LED reports are kept in the order written, and HeadsetLedColours merges their values
    // into one colour array.
    auto reports = sim.HeadsetLedReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0][2], 0xAA);
    auto colours = sim.HeadsetLedColours();
    EXPECT_EQ(colours[0 * 3 + 0], 1);
    EXPECT_EQ(colours[6 * 3 + 0], 7);
    EXPECT_EQ(colours[12 * 3 + 2], 247);
    // and it speaks the command protocol on the same collection
    Reply rep = Exchange(*h, Request(0x05, 21, 64));
    EXPECT_EQ(rep.r[3], 0x05);
    EXPECT_EQ(rep.r[7], 0);
}

TEST(SimStatus, BatteryFollowsTheCable) {
    SimBackend sim;
    sim.Plug(SimProduct::MouseReceiver);
    auto h = OpenCommand(sim, SimProduct::MouseReceiver);
    Reply rep = Exchange(*h, Request(0x1A, 6, 0));
    // Battery query 0x1A: byte 8 is the level, 80 to start, and byte 9 reads 2 with the receiver
    // alone.
    EXPECT_EQ(rep.r[8], 80);
    EXPECT_EQ(rep.r[9], 2);
    sim.Plug(SimProduct::MouseWired);
    // Plugging the cable makes byte 9 read 1.
    EXPECT_EQ(Exchange(*h, Request(0x1A, 6, 0)).r[9], 1);
    sim.SetPowerStatus(SimModel::Mouse, 15, 2);
    // SetPowerStatus sets both bytes, and a length of 2 is answered as well as 6.
    rep = Exchange(*h, Request(0x1A, 2, 0));
    EXPECT_EQ(rep.r[8], 15);
    EXPECT_EQ(rep.r[9], 2);
    // A length of 7 is refused with 0xFF.
    EXPECT_EQ(Exchange(*h, Request(0x1A, 7, 0)).r[7], 0xFF);
}

TEST(SimSimulate, ParsesTheListAndRejectsUnknownNames) {
    std::string error;
    // Names are split on commas, semicolons and spaces and compared regardless of case; plain
    // "keyboard" plugs the wired keyboard and "MOUSE-receiver" the mouse receiver.
    auto sim = CreateSimBackend("keyboard, MOUSE-receiver;mousepad headset", &error);
    ASSERT_TRUE(sim) << error;
    EXPECT_TRUE(sim->IsPlugged(SimProduct::KeyboardWired));
    EXPECT_TRUE(sim->IsPlugged(SimProduct::MouseReceiver));
    EXPECT_TRUE(sim->IsPlugged(SimProduct::MousePad));
    EXPECT_TRUE(sim->IsPlugged(SimProduct::Headset));
    EXPECT_FALSE(sim->IsPlugged(SimProduct::MouseWired));
    // An unknown name fails the whole list, and the error names it.
    EXPECT_FALSE(CreateSimBackend("keyboard,toaster", &error));
    EXPECT_NE(error.find("toaster"), std::string::npos);
    // A list without any name fails too.
    EXPECT_FALSE(CreateSimBackend(" , ", &error));
    auto both = CreateSimBackend("keyboard+receiver", &error);
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->IsPlugged(SimProduct::KeyboardReceiver));
    std::vector<SimProduct> products;
    // ParseSimulateList accepts a null error pointer; "mouse-3325" selects the wired 3325 mouse.
    EXPECT_TRUE(ParseSimulateList("mouse-3325", products, nullptr));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0], SimProduct::Mouse3325Wired);
}

TEST(SimSimulate, EnvironmentVariable) {
    std::string error;
    unsetenv("QUORIX_SIMULATE");
    // With QUORIX_SIMULATE unset no backend is made and the error stays empty, unlike a bad value,
    // which fails with a message.
    EXPECT_FALSE(CreateSimBackendFromEnvironment(&error));
    EXPECT_TRUE(error.empty());
    setenv("QUORIX_SIMULATE", "keyboard", 1);
    auto sim = CreateSimBackendFromEnvironment(&error);
    ASSERT_TRUE(sim);
    std::vector<std::string> paths;
    sim->Enumerate(paths);
    EXPECT_EQ(paths.size(), 5u);
    // Timing is Instant unless QUORIX_SIMULATE_TIMING says otherwise; "usb" selects Usb.
    EXPECT_EQ(sim->Timing(SimProduct::KeyboardWired), SimTiming::Instant);
    setenv("QUORIX_SIMULATE_TIMING", "usb", 1);
    sim = CreateSimBackendFromEnvironment(&error);
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->Timing(SimProduct::KeyboardWired), SimTiming::Usb);
    setenv("QUORIX_SIMULATE_TIMING", "sometimes", 1);
    // An unknown timing value fails, and the message names the variable.
    EXPECT_FALSE(CreateSimBackendFromEnvironment(&error));
    EXPECT_NE(error.find("QUORIX_SIMULATE_TIMING"), std::string::npos);
    unsetenv("QUORIX_SIMULATE_TIMING");
    setenv("QUORIX_SIMULATE", "bogus", 1);
    EXPECT_FALSE(CreateSimBackendFromEnvironment(&error));
    EXPECT_FALSE(error.empty());
    // Both variables are cleared so later tests in the process see neither.
    unsetenv("QUORIX_SIMULATE");
}
