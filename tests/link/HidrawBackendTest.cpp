#include "LinkTestUtil.h"

#include "link/DeviceSlot.h"
#include "link/Discovery.h"
#include "link/HidChannel.h"
#include "link/PathParser.h"
#include "platform/DebugSink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace quorix;
using quorix::linktest::FakeHidraw;
using quorix::linktest::LoadDescriptor;
using quorix::linktest::SendReport;

namespace {

constexpr const char* kKeyboardCommand = "/dev/hidraw1&vid_320f&pid_511b&mi_01&col04";
constexpr const char* kKeyboardConsumer = "/dev/hidraw1&vid_320f&pid_511b&mi_01&col03";

// A keyboard (interface 0 boot keyboard, interface 1 with the four collections) and an
// unrelated mouse.
void AddKeyboardAndMouse(FakeHidraw& fake) {
    fake.AddNode(0, 0x320F, 0x511B, 0, LoadDescriptor("boot_keyboard"));
    fake.AddNode(1, 0x320F, 0x511B, 1, LoadDescriptor("vendor_interface"));
    fake.AddNode(2, 0x046D, 0xC077, 0, LoadDescriptor("mouse"));
}

struct Recorder {
    std::vector<size_t> arrivals, removals;
    int firstPass = 0;
    DiscoveryCallbacks Callbacks() {
        return {[this](size_t s) { arrivals.push_back(s); }, [this](size_t s) { removals.push_back(s); },
                [this] { ++firstPass; }};
    }
};

}  // namespace

TEST(Hidraw, EnumeratesOneEntryPerCollection) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    HidChannel channel(fake.Backend());
    ASSERT_EQ(channel.Enumerate(), 1);
    std::vector<std::string> paths;
    while (const std::string* p = channel.NextPath()) paths.push_back(*p);
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/dev/hidraw0&vid_320f&pid_511b&mi_00",
                         "/dev/hidraw1&vid_320f&pid_511b&mi_01&col01",
                         "/dev/hidraw1&vid_320f&pid_511b&mi_01&col02",
                         kKeyboardConsumer,
                         kKeyboardCommand,
                         "/dev/hidraw2&vid_046d&pid_c077&mi_00",
                     }));
    EXPECT_EQ(channel.NextPath(), nullptr);

    std::vector<HidrawEntry> entries;
    ASSERT_TRUE(fake.Backend()->EnumerateEntries(entries));
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[4].usagePage, 0xFF1C);
    EXPECT_EQ(entries[4].usage, 0x92);
    EXPECT_EQ(entries[4].interfaceNumber, 1);
    EXPECT_EQ(entries[4].collectionCount, 4u);
}

TEST(Hidraw, MissingClassFolderIsAnEmptyList) {
    HidrawConfig config;
    config.sysfsRoot = "/nonexistent-quorix-sysfs";
    HidrawBackend backend(config);
    std::vector<std::string> paths = {"x"};
    EXPECT_TRUE(backend.Enumerate(paths));
    EXPECT_TRUE(paths.empty());
}

TEST(Hidraw, BadDescriptorIsIgnoredWithOneTraceLine) {
    FakeHidraw fake;
    fake.AddNode(0, 0x320F, 0x511B, 1, {0x05, 0x01, 0xA1, 0x01, 0x26, 0xFF});  // truncated
    fake.AddNode(1, 0x046D, 0xC077, 0, LoadDescriptor("mouse"));
    std::vector<std::string> lines;
    DebugSink::Instance().SetCapture([&](std::string_view t) { lines.emplace_back(t); });
    auto backend = fake.Backend();
    std::vector<std::string> paths;
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(backend->Enumerate(paths));
        EXPECT_EQ(paths, std::vector<std::string>{"/dev/hidraw1&vid_046d&pid_c077&mi_00"});
    }
    DebugSink::Instance().Silence();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("/dev/hidraw0"), std::string::npos);
    EXPECT_NE(lines[0].find("truncated"), std::string::npos);
}

TEST(Hidraw, OpenLoadsCapabilitiesAndFiltersReportIds) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    HidChannel channel(fake.Backend());
    ASSERT_EQ(channel.Open(kKeyboardCommand, true, true, true, false), 1);
    EXPECT_EQ(channel.Attributes().vendorId, 0x320F);
    EXPECT_EQ(channel.Attributes().productId, 0x511B);
    EXPECT_EQ(channel.Attributes().versionNumber, 0x0102);
    EXPECT_EQ(channel.Caps().usagePage, 0xFF1C);
    EXPECT_EQ(channel.Caps().inputReportByteLength, 64);
    EXPECT_EQ(channel.InterfaceNumber(), 1u);
    EXPECT_EQ(channel.CollectionNumber(), 4u);

    // The node carries every collection's reports; the command channel sees only id 4.
    const int device = fake.DeviceEnd("/dev/hidraw1");
    ASSERT_GE(device, 0);
    SendReport(device, {3, 0xE9, 0x00});
    std::vector<uint8_t> reply(64, 0);
    reply[0] = 4;
    reply[3] = 0x01;
    SendReport(device, reply);
    uint8_t buffer[64] = {};
    size_t n = 0;
    ASSERT_EQ(channel.Read(buffer, sizeof buffer, &n, 1000), 1);
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[3], 0x01);

    // Writes reach the node as one report.
    const uint8_t request[64] = {4, 1, 0, 1};
    ASSERT_EQ(channel.Write(request, sizeof request, &n, 1000), 1);
    uint8_t received[128];
    EXPECT_EQ(::recv(device, received, sizeof received, 0), 64);
    EXPECT_EQ(received[3], 1);

    // The device goes away: reads fail.
    ::shutdown(device, SHUT_RDWR);
    EXPECT_EQ(channel.Read(buffer, sizeof buffer, &n, 1000), 0);
}

TEST(Hidraw, ReportsWithoutIdGetALeadingZero) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    HidChannel channel(fake.Backend());
    ASSERT_EQ(channel.Open("/dev/hidraw2&vid_046d&pid_c077&mi_00", true, false, true, false), 1);
    EXPECT_EQ(channel.CollectionNumber(), 0u);  // no "&col" in the path
    SendReport(fake.DeviceEnd("/dev/hidraw2"), {0x01, 0x05, 0x00, 0x00, 0x00, 0x00});
    uint8_t buffer[7] = {0xEE};
    size_t n = 0;
    ASSERT_EQ(channel.Read(buffer, sizeof buffer, &n, 1000), 1);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0x01);
    ASSERT_TRUE(channel.UnpackInputReport(buffer, n));
    const std::vector<InputDataItem> items = channel.InputDataItems();
    ASSERT_EQ(items.size(), 4u);  // buttons, X, Y, wheel
    EXPECT_TRUE(items[0].isButtonData);
    EXPECT_EQ(items[0].usages, std::vector<uint16_t>{1});
    EXPECT_EQ(items[1].usage, 0x30);
    EXPECT_EQ(items[1].scaledValue, 5);
    EXPECT_EQ(channel.FirstInputUsage(), 1);
}

TEST(Hidraw, UnpacksConsumerReports) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    HidChannel channel(fake.Backend());
    ASSERT_EQ(channel.Open(kKeyboardConsumer, true, true, true, false), 1);
    const std::vector<InputDataItem> before = channel.InputDataItems();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].usageListCapacity, 1u);
    EXPECT_FALSE(before[0].isSet);

    const uint8_t event[3] = {3, 0x05, 0x01};
    EXPECT_TRUE(channel.UnpackInputReport(event, sizeof event));
    EXPECT_EQ(channel.FirstInputUsage(), 0x0105);
    EXPECT_TRUE(channel.InputDataItems()[0].isSet);
    EXPECT_EQ(channel.InputDataItems()[0].status, kHidpStatusSuccess);

    // A report of another id leaves the items alone; a short one is flagged on the item.
    const uint8_t other[3] = {4, 0x09, 0x00};
    EXPECT_TRUE(channel.UnpackInputReport(other, sizeof other));
    EXPECT_EQ(channel.FirstInputUsage(), 0x0105);
    const uint8_t shortReport[2] = {3, 0x09};
    EXPECT_TRUE(channel.UnpackInputReport(shortReport, sizeof shortReport));
    EXPECT_EQ(channel.InputDataItems()[0].status, kHidpStatusInvalidReportLength);
    EXPECT_EQ(channel.FirstInputUsage(), 0);
}

TEST(Hidraw, ReadWithZeroTimeoutReturnsAtOnce) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    HidChannel channel(fake.Backend());
    ASSERT_EQ(channel.Open(kKeyboardCommand, true, true, true, false), 1);
    uint8_t buffer[64];
    size_t n = 99;
    EXPECT_EQ(channel.Read(buffer, sizeof buffer, &n, 0), 0);
    EXPECT_EQ(n, 0u);
}

TEST(Hidraw, CloseWakesABlockedReader) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    HidChannel channel(fake.Backend());
    ASSERT_EQ(channel.Open(kKeyboardConsumer, true, true, true, false), 1);
    int result = -1;
    std::thread reader([&] {
        uint8_t buffer[3];
        result = channel.Read(buffer, sizeof buffer, nullptr, kHidInfinite);
    });
    // The reader may or may not have started waiting; either way it must come back with 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel.Close();
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(channel.IsOpen());
}

TEST(Hidraw, ReopenWakesABlockedReader) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    HidChannel channel(fake.Backend());
    ASSERT_EQ(channel.Open(kKeyboardConsumer, true, true, true, false), 1);
    int result = -1;
    std::thread reader([&] {
        uint8_t buffer[3];
        result = channel.Read(buffer, sizeof buffer, nullptr, kHidInfinite);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(channel.Open(kKeyboardCommand, true, true, true, false), 1);
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(channel.IsOpen());
}

TEST(Hidraw, OpenFailsForUnknownOrChangedNodes) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    HidChannel channel(fake.Backend());
    EXPECT_EQ(channel.Open("/dev/hidraw9&vid_320f&pid_511b&mi_01&col04", true, true, true, false), 0);
    EXPECT_EQ(channel.Open("/dev/hidraw1&vid_320f&pid_511b&mi_01&col09", true, true, true, false), 0);
    EXPECT_EQ(channel.Open("/dev/hidraw2&vid_320f&pid_511b&mi_01&col04", true, true, true, false), 0);
    EXPECT_FALSE(channel.LastError().empty());
    EXPECT_FALSE(channel.IsOpen());
}

TEST(Hidraw, ExistsFollowsTheDeviceInstance) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    auto backend = fake.Backend();
    std::vector<std::string> paths;
    ASSERT_TRUE(backend->Enumerate(paths));
    EXPECT_TRUE(backend->Exists(kKeyboardCommand));
    // Unplugged and plugged again under the same node number: another instance.
    fake.RemoveNode(1);
    EXPECT_FALSE(backend->Exists(kKeyboardCommand));
    fake.AddNode(1, 0x320F, 0x511B, 1, LoadDescriptor("vendor_interface"));
    EXPECT_FALSE(backend->Exists(kKeyboardCommand));
    ASSERT_TRUE(backend->Enumerate(paths));
    EXPECT_TRUE(backend->Exists(kKeyboardCommand));
}

// The list is reused while no node comes or goes in the watched folder, and a node that
// comes, goes or changes hands is seen on the next call.
TEST(Hidraw, TheListFollowsNodesThatComeAndGo) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    auto backend = fake.Backend();
    std::vector<std::string> paths;
    ASSERT_TRUE(backend->Enumerate(paths));
    ASSERT_EQ(paths.size(), 6u);

    // A change in sysfs alone (no node event) is not looked for: the last list holds.
    std::filesystem::remove_all(fake.Root() + "/class/hidraw/hidraw2");
    ASSERT_TRUE(backend->Enumerate(paths));
    EXPECT_EQ(paths.size(), 6u) << "the tree was listed again although no node changed";
    EXPECT_TRUE(backend->Exists("/dev/hidraw2&vid_046d&pid_c077&mi_00"));

    // The keyboard's second interface node goes to another device.
    fake.RemoveNode(1);
    fake.AddNode(1, 0x046D, 0xC52B, 2, LoadDescriptor("mouse"));
    EXPECT_FALSE(backend->Exists(kKeyboardCommand));
    ASSERT_TRUE(backend->Enumerate(paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/hidraw0&vid_320f&pid_511b&mi_00",
                                               "/dev/hidraw1&vid_046d&pid_c52b&mi_02"}));
    fake.RemoveNode(0);
    ASSERT_TRUE(backend->Enumerate(paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/hidraw1&vid_046d&pid_c52b&mi_02"}));
}

TEST(Discovery, ClaimsTheKeyboardSlotsOnAFakeTree) {
    FakeHidraw fake;
    AddKeyboardAndMouse(fake);
    std::vector<DeviceSlot> slots = SupportedDeviceTable();
    Recorder rec;
    DiscoveryPass pass(slots, rec.Callbacks(), fake.Backend());
    ASSERT_TRUE(pass.Run());
    EXPECT_EQ(rec.arrivals, (std::vector<size_t>{1, 0}));  // consumer (col03) comes first in path order
    EXPECT_EQ(rec.firstPass, 1);
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].connected, i <= 1 ? 1 : 0) << i;
    EXPECT_EQ(slots[0].devicePath, kKeyboardCommand);
    EXPECT_EQ(slots[1].devicePath, kKeyboardConsumer);
    // Only the two pre-matched collections were opened.
    EXPECT_EQ(fake.Opens(), 2);

    // Nothing new on the next pass, and the first-pass post happens once.
    ASSERT_TRUE(pass.Run());
    EXPECT_EQ(rec.arrivals.size(), 2u);
    EXPECT_EQ(rec.firstPass, 1);

    // Unplugged: both slots are freed and reported.
    fake.RemoveNode(1);
    ASSERT_TRUE(pass.Run());
    EXPECT_EQ(rec.removals, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(slots[0].connected, 0);
    EXPECT_TRUE(slots[0].devicePath.empty());
}

TEST(Discovery, TwoIdenticalInterfacesClaimTheSlotOnce) {
    FakeHidraw fake;
    fake.AddNode(3, 0x320F, 0x511B, 1, LoadDescriptor("vendor_interface"));
    fake.AddNode(4, 0x320F, 0x511B, 1, LoadDescriptor("vendor_interface"));
    std::vector<DeviceSlot> slots = SupportedDeviceTable();
    Recorder rec;
    DiscoveryPass pass(slots, rec.Callbacks(), fake.Backend());
    ASSERT_TRUE(pass.Run());
    EXPECT_EQ(rec.arrivals, (std::vector<size_t>{1, 0}));
    EXPECT_EQ(slots[0].devicePath, "/dev/hidraw3&vid_320f&pid_511b&mi_01&col04");
    EXPECT_EQ(fake.Opens(), 2);  // the second node finds no free slot before it is opened
}

TEST(Discovery, IgnoresACollectionWhoseUsageDoesNotMatch) {
    // The right ids and numbers, but collection 4 is on vendor page 0xFF1D.
    std::vector<uint8_t> descriptor = LoadDescriptor("vendor_interface");
    for (size_t i = 0; i + 2 < descriptor.size(); ++i)
        if (descriptor[i] == 0x06 && descriptor[i + 1] == 0x1C && descriptor[i + 2] == 0xFF) descriptor[i + 1] = 0x1D;
    FakeHidraw fake;
    fake.AddNode(1, 0x320F, 0x511B, 1, descriptor);
    std::vector<DeviceSlot> slots = SupportedDeviceTable();
    Recorder rec;
    DiscoveryPass pass(slots, rec.Callbacks(), fake.Backend());
    ASSERT_TRUE(pass.Run());
    EXPECT_EQ(rec.arrivals, std::vector<size_t>{1});
    EXPECT_EQ(slots[0].connected, 0);
}

TEST(Discovery, EnumerationFailureEndsThePass) {
    HidrawConfig config;
    config.sysfsRoot = "/proc/self/fdinfo/0";  // a file where a folder is expected
    std::vector<DeviceSlot> slots = SupportedDeviceTable();
    Recorder rec;
    DiscoveryPass pass(slots, rec.Callbacks(), std::make_shared<HidrawBackend>(config));
    EXPECT_FALSE(pass.Run());
    EXPECT_EQ(rec.firstPass, 0);
}

// --- bounded writes and the one-shot cancel ---

namespace {

std::vector<uint8_t> Request(uint8_t command) {
    std::vector<uint8_t> r(64, 0);
    r[0] = 4;
    r[3] = command;
    return r;
}

// Command bytes of the reports waiting at the device end, oldest first.
std::vector<int> ReceivedCommands(int device) {
    std::vector<int> commands;
    uint8_t report[128];
    while (::recv(device, report, sizeof report, MSG_DONTWAIT) > 0) commands.push_back(report[3]);
    return commands;
}

}  // namespace

// A write never waits past its time-out: not when the device takes no more reports (a
// report not taken in time is dropped), and not when the kernel holds the write (it
// completes later; the next write waits for it within its own time-out). After either,
// the channel writes again.
TEST(Hidraw, WriteIsBoundedByItsTimeout) {
    enum class Stall { DeviceTakesNoMore, KernelHoldsTheWrite };
    for (Stall stall : {Stall::DeviceTakesNoMore, Stall::KernelHoldsTheWrite}) {
        SCOPED_TRACE(int(stall));
        FakeHidraw fake;
        AddKeyboardAndMouse(fake);
        HidChannel channel(fake.Backend());
        ASSERT_EQ(channel.Open(kKeyboardCommand, true, true, true, false), 1);
        const int device = fake.DeviceEnd("/dev/hidraw1");
        std::vector<int> expected;
        if (stall == Stall::DeviceTakesNoMore) {
            // Fill the node until a write times out.
            int written = 0;
            for (; written < 100000; ++written)
                if (channel.Write(Request(0x10).data(), 64, nullptr, 50) != 1) break;
            ASSERT_LT(written, 100000);
            // The device reads what it took; the one that timed out never arrives.
            EXPECT_EQ(ReceivedCommands(device), std::vector<int>(size_t(written), 0x10));
        } else {
            fake.HoldWrites(true);
            EXPECT_EQ(channel.Write(Request(0x11).data(), 64, nullptr, 500), 0);
            ASSERT_EQ(fake.WritesInside(), 1);  // still in the kernel
            // The writer is not free yet: the next write gives up within its time-out.
            EXPECT_EQ(channel.Write(Request(0x12).data(), 64, nullptr, 50), 0);
            fake.HoldWrites(false);
            expected = {0x11};  // the held one completes; the one given up is never sent
        }
        EXPECT_EQ(channel.Write(Request(0x13).data(), 64, nullptr, 5000), 1);
        expected.push_back(0x13);
        EXPECT_EQ(ReceivedCommands(device), expected);
    }
}

// A cancel is one-shot, as the simulator's: it makes the read or write waiting now (or the
// next one, when none waits) return 0, and then the channel works again.
TEST(Hidraw, CancelIsUsedUpByOneWait) {
    enum class Victim { NextRead, WaitingRead, NextWrite, WaitingWrite };
    for (Victim victim : {Victim::NextRead, Victim::WaitingRead, Victim::NextWrite, Victim::WaitingWrite}) {
        SCOPED_TRACE(int(victim));
        FakeHidraw fake;
        AddKeyboardAndMouse(fake);
        HidChannel channel(fake.Backend());
        ASSERT_EQ(channel.Open(kKeyboardCommand, true, true, true, false), 1);
        const int device = fake.DeviceEnd("/dev/hidraw1");
        std::vector<uint8_t> reply = Request(0x01);
        uint8_t buffer[64];
        int result = -1;
        switch (victim) {
        case Victim::NextRead:
            SendReport(device, reply);  // queued, yet the cancelled read returns 0
            channel.Cancel();
            result = channel.Read(buffer, sizeof buffer, nullptr, 1000);
            break;
        case Victim::NextWrite:
            channel.Cancel();
            result = channel.Write(Request(0x02).data(), 64, nullptr, 1000);
            break;
        case Victim::WaitingRead:
        case Victim::WaitingWrite: {
            if (victim == Victim::WaitingWrite) fake.HoldWrites(true);
            std::thread waiter([&] {
                result = victim == Victim::WaitingRead ? channel.Read(buffer, sizeof buffer, nullptr, kHidInfinite)
                                                       : channel.Write(Request(0x02).data(), 64, nullptr, kHidInfinite);
            });
            // Whether or not it waits yet, the cancel reaches it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            channel.Cancel();
            waiter.join();
            fake.HoldWrites(false);
            for (int i = 0; i < 10000 && fake.WritesInside() > 0; ++i)  // hang guard: 10 s
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ReceivedCommands(device);  // a write the kernel held may have arrived
            break;
        }
        }
        EXPECT_EQ(result, 0);
        // Used up: the channel reads and writes again.
        if (victim != Victim::NextRead) SendReport(device, reply);
        size_t n = 0;
        EXPECT_EQ(channel.Read(buffer, sizeof buffer, &n, 1000), 1);
        EXPECT_EQ(n, 64u);
        EXPECT_EQ(channel.Write(Request(0x03).data(), 64, nullptr, 1000), 1);
        EXPECT_EQ(ReceivedCommands(device), std::vector<int>{0x03});
    }
}
