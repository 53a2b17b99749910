// The screen upload on the simulated keyboard: packets, record bytes, failures, cancel and
// the checks before an upload.

#include "devices/keyboard/screen/ScreenModel.h"
#include "devices/keyboard/screen/ScreenUpload.h"
#include "link/DeviceLink.h"
#include "sim/SimBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quorix {
namespace {

// Fixture for screen uploads over a simulated keyboard. It plugs a wired keyboard and a receiver
// into one shared simulator and opens the wired one. Each test inspects the simulator's recorded
// traffic, screen memory, settings record and counters.
class ScreenUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim->Plug(SimProduct::KeyboardWired);
        sim->Plug(SimProduct::KeyboardReceiver);
        Open(SimProduct::KeyboardWired);
    }

    // Replaces any earlier link with a fresh DeviceLink on the same simulator. A receiver is
    // opened on ChannelB with connection type 2, and a wired keyboard on ChannelA with type 1. The
    // sleep function does nothing, so waits cost no time. Traffic is cleared last, so later checks
    // see only what the test itself sends. A failed ASSERT_EQ here leaves only Open, not the test.
    void Open(SimProduct product) {
        link = std::make_unique<DeviceLink>(sim);
        const bool receiver = SimIsReceiver(product);
        HidChannel& ch = receiver ? link->ChannelB() : link->ChannelA();
        ASSERT_EQ(ch.Open(SimBackend::CommandPath(product), true, true, true, false), 1);
        link->SetConnectionType(receiver ? 2 : 1);
        link->SetOpen(true);
        link->SetSleepFunction([](int) {});
        sim->ClearTraffic();
    }

    // Frames of distinct colours on the simulator's 240 x 135 screen.
    static ScreenUploadJob Job(unsigned frames) {
        std::vector<ScreenFrame> list;
        for (unsigned i = 0; i < frames; ++i) {
            ScreenFrame f(240, 135);
            // Frame i gets red 40*i+8, green 255-40*i and blue 0x55 (frame 0 is 8/255/0x55, frame
            // 1 is 48/215/0x55), so a byte from the wrong frame shows in the comparisons.
            for (ScreenPixel& p : f.pixels) p = ScreenPixel{uint8_t(40 * i + 8), uint8_t(255 - 40 * i), 0x55, 1};
            list.push_back(f);
        }
        ScreenUploadJob job;
        job.data = DeviceFrames(list);
        job.frameCount = frames;
        // Record byte i is 0xA0+i, wrapping in uint8_t, so a test can tell bytes the upload left
        // alone from bytes it wrote.
        for (size_t i = 0; i < job.record.size(); ++i) job.record[i] = uint8_t(0xA0 + i);
        return job;
    }

    // Request packets of one command, in order.
    std::vector<std::vector<uint8_t>> Packets(uint8_t command) const {
        std::vector<std::vector<uint8_t>> out;
        for (const SimTraffic& t : sim->Traffic(SimProduct::KeyboardWired))
            if (t.direction == SimTraffic::Direction::In && t.bytes.size() == 64 && t.bytes[0] == 4 &&
                t.bytes[3] == command)
                out.push_back(t.bytes);
        return out;
    }
    // The command sequence with each run of one command counted once.
    std::vector<uint8_t> Sequence() const {
        std::vector<uint8_t> seq;
        for (const SimTraffic& t : sim->Traffic(SimProduct::KeyboardWired))
            if (t.direction == SimTraffic::Direction::In && t.bytes.size() == 64 && t.bytes[0] == 4 &&
                (seq.empty() || seq.back() != t.bytes[3]))
                seq.push_back(t.bytes[3]);
        return seq;
    }
    // Little-endian 24-bit address from bytes 5 to 7; for example, bytes F0 FF 00 give 0x00FFF0.
    static uint32_t Address(const std::vector<uint8_t>& packet) {
        return packet[5] | packet[6] << 8 | packet[7] << 16;
    }

    // Shared so that every DeviceLink made in Open and the test's own checks see one simulator.
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    std::unique_ptr<DeviceLink> link;
    // The pause after the first packet, not waited out.
    std::function<void(int)> noPause = [](int) {};
};

TEST_F(ScreenUploadTest, OneStreamInsideTheBracketFillsTheScreenMemory) {
    struct Case {
        unsigned frames;
        size_t packets;
        uint32_t lastAddress;
        size_t lastBytes;
    } cases[] = {{1, 1171, 0x00FFF0, 16}, {2, 2341, 0x01FFE0, 32}};
    for (const Case& c : cases) {
        // Resets screen memory, the record and the counters between cases, so the second case
        // starts from the same state as the first.
        sim->FactoryReset(SimModel::Keyboard);
        sim->ClearTraffic();
        const ScreenUploadJob job = Job(c.frames);
        std::vector<int> percents;
        const ScreenUploadResult r =
            UploadScreenFrames(*link, job, [&](size_t sent, size_t total) { percents.push_back(ScreenPercent(sent, total)); },
                               nullptr, noPause);
        EXPECT_TRUE(r.Ok()) << c.frames;
        EXPECT_EQ(r.bytesSent, job.data.size());

        const auto packets = Packets(0x21);
        ASSERT_EQ(packets.size(), c.packets) << c.frames;
        EXPECT_EQ(Address(packets.back()), c.lastAddress);
        EXPECT_EQ(packets.back()[4], c.lastBytes);
        // Every address is exactly i*56, so the stream has no gaps, repeats or reordering.
        for (size_t i = 0; i < packets.size(); ++i) ASSERT_EQ(Address(packets[i]), i * 56) << i;
        if (c.frames == 2) {
            // Packet 1170 carries the first frame's last 16 padding bytes, then frame 1.
            const auto& p = packets[1170];
            EXPECT_TRUE(std::all_of(p.begin() + 8, p.begin() + 24, [](uint8_t b) { return b == 0xFF; }));
            // Data starts at byte 8 of the packet. Bytes 8 to 23 are the 0xFF tail of frame 0, and
            // the remaining 40 bytes match job.data from offset 65536, where frame 1 begins.
            EXPECT_TRUE(std::equal(p.begin() + 24, p.end(), job.data.begin() + 65536));
        }
        // The whole 0x21 stream sits after 0x01, 0x06 and 0x23 and before a single closing 0x02.
        EXPECT_EQ(Sequence(), (std::vector<uint8_t>{0x01, 0x06, 0x23, 0x21, 0x02}));
        EXPECT_EQ(sim->ReadArea(SimModel::Keyboard, SimArea::Screen), job.data);

        const std::vector<uint8_t> record = sim->SettingsRecord(SimModel::Keyboard, 0);
        // Of the settings record, the upload sets byte 33 to 2 and byte 34 to the frame count.
        EXPECT_EQ(record[33], 2);
        EXPECT_EQ(record[34], c.frames);
        EXPECT_EQ(record[35], 0xA0 + 35);  // the rest as the caller built it

        const SimCounters n = sim->Counters(SimModel::Keyboard);
        EXPECT_EQ(n.writesOutsideBracket, 0u);
        EXPECT_EQ(n.screenWritesWithoutPrepare, 0u);
        EXPECT_EQ(n.depth, 0u);
        EXPECT_EQ(n.rejected, 0u);
        // The progress callback reports each whole percent once rather than once per packet,
        // giving 101 calls for over a thousand packets.
        EXPECT_EQ(percents.size(), 101u);  // once per percent, 0 to 100
        EXPECT_EQ(percents.back(), 100);
    }
}

// Injects one failure per case, after the given number of successful uses of that command. A 0x21
// fault after 5 leaves 6 screen packets on the wire, the failing one included. A 0x02 fault comes
// only after all 1171 packets.
TEST_F(ScreenUploadTest, AFailingCommandStopsTheUploadAndTheBracketStillCloses) {
    struct Case {
        int command;
        int after;
        int result;
        size_t screenPackets;
    } cases[] = {{0x01, 0, kResultStatusFF, 0},
                 {0x06, 0, kResultStatusFE, 0},
                 {0x23, 0, kResultStatusFF, 0},
                 {0x21, 5, kResultStatusFF, 6},
                 {0x02, 0, kResultStatusFF, 1171}};
    for (const Case& c : cases) {
        sim->ClearTraffic();
        SimFault fault;
        // Only the 0x06 case expects kResultStatusFE; every other case injects a status FF fault.
        fault.kind = c.result == kResultStatusFE ? SimFaultKind::StatusFE : SimFaultKind::StatusFF;
        fault.command = c.command;
        fault.after = c.after;
        sim->InjectFault(SimProduct::KeyboardWired, fault);
        const ScreenUploadResult r = UploadScreenFrames(*link, Job(1), {}, nullptr, noPause);
        // Cleared before the checks so that the next case's upload meets no leftover fault.
        sim->ClearFaults(SimProduct::KeyboardWired);
        EXPECT_EQ(r.result, c.result) << c.command;
        EXPECT_EQ(r.failedCommand, c.command);
        EXPECT_EQ(Packets(0x21).size(), c.screenPackets) << c.command;
        // Whichever command fails, exactly one closing 0x02 is still sent.
        EXPECT_EQ(Packets(0x02).size(), 1u) << c.command;
        // A keyboard that refuses the closing 0x02 stays in its bracket; nothing else does.
        EXPECT_EQ(sim->Counters(SimModel::Keyboard).depth, c.command == 0x02 ? 1u : 0u);
        sim->FactoryReset(SimModel::Keyboard);
    }
}

// Cancels from inside the progress callback at the first report of 10% or more, and records the
// bytes sent at that moment.
TEST_F(ScreenUploadTest, CancelStopsBeforeTheNextPacket) {
    std::atomic<bool> cancel{false};
    size_t sentAtCancel = 0;
    const ScreenUploadJob job = Job(2);
    const ScreenUploadResult r = UploadScreenFrames(
        *link, job,
        [&](size_t sent, size_t total) {
            if (!cancel && ScreenPercent(sent, total) >= 10) {
                cancel = true;
                sentAtCancel = sent;
            }
        },
        &cancel, noPause);
    EXPECT_TRUE(r.cancelled);
    // A cancel is not an error: the result stays kResultOk and only the cancelled flag is set.
    EXPECT_EQ(r.result, kResultOk);
    EXPECT_EQ(r.bytesSent, sentAtCancel);
    // The packet count is the ceiling of the bytes sent over 56. For example, 13105 bytes gives
    // (13105+55)/56 = 235 packets.
    EXPECT_EQ(Packets(0x21).size(), (sentAtCancel + 55) / 56);
    EXPECT_EQ(Sequence().back(), 0x02);
    EXPECT_EQ(sim->Counters(SimModel::Keyboard).depth, 0u);
}

// longOperation on the job turns on the link's long time-outs only while the upload runs. A second
// link on the same simulator keeps them off.
TEST_F(ScreenUploadTest, LongTimeOutsOnlyForThatUploadOnThatLink) {
    // Another keyboard's link beside it: its exchanges keep the ordinary time-outs.
    DeviceLink other(sim);
    bool during = false, otherDuring = true;
    ScreenUploadJob job = Job(1);
    job.longOperation = true;
    EXPECT_TRUE(UploadScreenFrames(
                    *link, job,
                    [&](size_t, size_t) {
                        // Sampled from inside the progress callback, which is the only point where
                        // the upload is known to be running.
                        during = link->LongOperation();
                        otherDuring = other.LongOperation();
                    },
                    nullptr, noPause)
                    .Ok());
    EXPECT_TRUE(during);
    EXPECT_FALSE(otherDuring);
    EXPECT_FALSE(link->LongOperation());

    SimFault fault;
    fault.kind = SimFaultKind::StatusFF;
    fault.command = 0x21;
    sim->InjectFault(SimProduct::KeyboardWired, fault);
    EXPECT_FALSE(UploadScreenFrames(*link, job, {}, nullptr, noPause).Ok());
    EXPECT_FALSE(link->LongOperation());  // cleared however it ends
}

// Reopens on the receiver. The upload fails without sending a single packet on any product, since
// Open cleared all traffic just before.
TEST_F(ScreenUploadTest, NothingGoesOverTheReceiver) {
    Open(SimProduct::KeyboardReceiver);
    const ScreenUploadResult r = UploadScreenFrames(*link, Job(1), {}, nullptr, noPause);
    EXPECT_FALSE(r.Ok());
    EXPECT_TRUE(sim->Traffic().empty());
}

// Checks CheckScreenUpload's table. A receiver is refused even for a confirmed 80 frames. The
// limit is inclusive: 80 frames at limit 80 is allowed, while 51 at limit 50 is refused even when
// confirmed. Up to 50 frames need no confirmation, and 51 or more need it.
TEST(ScreenUploadCheckTest, OneCheckBeforeAnythingIsSent) {
    struct Case {
        unsigned frames;
        bool receiver;
        unsigned limit;
        bool confirmed;
        ScreenUploadCheck check;
    } cases[] = {
        {1, false, 100, false, ScreenUploadCheck::Ok},
        {1, true, 100, false, ScreenUploadCheck::Receiver},
        {80, true, 100, true, ScreenUploadCheck::Receiver},
        {3, false, 2, false, ScreenUploadCheck::OverDeviceLimit},
        {51, false, 50, true, ScreenUploadCheck::OverDeviceLimit},
        {50, false, 100, false, ScreenUploadCheck::Ok},
        {51, false, 100, false, ScreenUploadCheck::NeedsConfirmation},
        {51, false, 100, true, ScreenUploadCheck::Ok},
        {80, false, 80, true, ScreenUploadCheck::Ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckScreenUpload(c.frames, c.receiver, c.limit, c.confirmed), c.check)
            << c.frames << " " << c.receiver << " " << c.limit << " " << c.confirmed;
}

}  // namespace
}  // namespace quorix
