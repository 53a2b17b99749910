// DeviceLink and its commands, driven through the device simulator.
#include "link/DeviceLink.h"
#include "platform/DebugSink.h"
#include "sim/SimBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>

using namespace quorix;

namespace {

// Routes every DebugSink trace into an in-memory list for as long as this object lives, and
// silences the sink when it is destroyed. Each test creates it after its SimLink, so traces from
// channel setup are never captured.
class TraceCapture {
public:
    TraceCapture() {
        // The callback keeps a pointer to this object, so the sink must stop calling it before the
        // object goes away, which the destructor ensures. The mutex is needed because traces can
        // arrive from a worker thread while the test thread reads the list.
        DebugSink::Instance().SetCapture([this](std::string_view t) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(t);
        });
    }
    ~TraceCapture() { DebugSink::Instance().Silence(); }
    // Returns a copy taken under the lock, so callers can inspect it while other threads keep
    // tracing.
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Counts whole lines that equal the text exactly. A longer line that only contains the text is
    // not counted.
    size_t Count(const std::string& text) {
        std::vector<std::string> l = Lines();
        return size_t(std::count(l.begin(), l.end(), text));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// One message posted through a MessageSink, recorded field by field. The defaulted equality lets
// whole sequences of progress messages be compared with a single EXPECT_EQ.
struct Progress {
    unsigned msg;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Progress&) const = default;
};

// A link with its command channel open on one simulated product.
class SimLink {
public:
    // Member order matters here: sim_ is declared before link_, so the shared simulator already
    // exists when link_(sim_) runs. Receiver products open ChannelB and wired products open
    // ChannelA. The connection type is then set to 2 or 1, which gives the 24- or 56-byte chunk
    // sizes checked in BlockLengthAndConnectionType.
    explicit SimLink(SimProduct product) : product_(product), link_(sim_) {
        sim_->Plug(product);
        HidChannel& channel = SimIsReceiver(product) ? link_.ChannelB() : link_.ChannelA();
        EXPECT_EQ(channel.Open(SimBackend::CommandPath(product), true, true, true, false), 1);
        link_.SetOpen(true);
        link_.SetConnectionType(SimIsReceiver(product) ? 2 : 1);
        // Replaces real sleeping with a recorder, so pauses cost no time and tests can assert
        // which pauses were requested. The lock is needed because sleeps may be requested from
        // worker threads.
        link_.SetSleepFunction([this](int ms) {
            std::lock_guard lock(mutex_);
            sleeps_.push_back(ms);
        });
        // Clears traffic last, so packets from plugging and opening never appear in Requests().
        sim_->ClearTraffic();
    }

    DeviceLink& link() { return link_; }
    SimBackend& sim() { return *sim_; }
    SimModel model() const { return SimModelOf(product_); }
    // Reads simulator memory by model rather than by product, so a wired keyboard and a keyboard
    // behind a receiver see the same areas.
    std::vector<uint8_t> Area(SimArea area) const { return sim_->ReadArea(SimModelOf(product_), area); }
    std::vector<int> Sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

    // Requests that reached the command collection, in order.
    std::vector<std::vector<uint8_t>> Requests() const {
        std::vector<std::vector<uint8_t>> out;
        // Keeps only host-to-device packets on collection 4, in the order they were sent. Replies
        // and other collections are left out.
        for (const SimTraffic& t : sim_->Traffic(product_))
            if (t.direction == SimTraffic::Direction::In && t.collection == 4) out.push_back(t.bytes);
        return out;
    }
    std::vector<unsigned> PayloadSizes() const {
        std::vector<unsigned> sizes;
        // Byte 4 of each request is its payload length. Requests are 64 bytes long, so indexing
        // byte 4 stays in range.
        for (const auto& r : Requests()) sizes.push_back(r[4]);
        return sizes;
    }

private:
    SimProduct product_;
    std::shared_ptr<SimBackend> sim_ = std::make_shared<SimBackend>();
    DeviceLink link_;
    std::mutex mutex_;
    std::vector<int> sleeps_;
};

// Byte i is seed + 7*i, reduced modulo 256. For example, Pattern(3, 250) gives 250, 1, 8. Because
// the step is odd, values repeat only every 256 bytes, so a chunk that lands at the wrong offset
// shows up as a mismatch.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

}  // namespace

// Before any SetConnectionType call the chunk size is already 24, even though IsReceiver is false.
// Setting type 0 later yields 56, as the next test shows.
TEST(DeviceLink, Defaults) {
    DeviceLink link(std::make_shared<SimBackend>());
    EXPECT_EQ(link.BlockLength(), 512);
    EXPECT_EQ(link.ChunkSize(), 24);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.IsReceiver());
    EXPECT_EQ(link.Busy(), 0);
    EXPECT_FALSE(link.LightStreamSuspended());
}

TEST(DeviceLink, BlockLengthAndConnectionType) {
    DeviceLink link(std::make_shared<SimBackend>());
    // 513 is rejected with 0 and leaves the previous value of 300 in place, while 512 is accepted.
    // So 512 is the largest length this checks as valid.
    EXPECT_EQ(link.SetBlockLength(300), 1);
    EXPECT_EQ(link.SetBlockLength(513), 0);
    EXPECT_EQ(link.BlockLength(), 300);
    EXPECT_EQ(link.SetBlockLength(512), 1);
    EXPECT_EQ(link.BlockLength(), 512);
    // Only type 2 makes the link a receiver with 24-byte chunks; types 0, 1 and the out-of-range 7
    // all give 56. Returning to 2 after 0 shows the setting switches both ways.
    const struct {
        int type;
        bool receiver;
        uint8_t chunk;
    } cases[] = {{2, true, 24}, {0, false, 56}, {2, true, 24}, {1, false, 56}, {7, false, 56}};
    for (const auto& c : cases) {
        link.SetConnectionType(c.type);
        EXPECT_EQ(link.IsReceiver(), c.receiver) << c.type;
        EXPECT_EQ(link.ChunkSize(), c.chunk) << c.type;
    }
}

TEST(DeviceLink, BeginConfigurationChecksumAndTrace) {
    SimLink s(SimProduct::KeyboardWired);
    TraceCapture trace;
    EXPECT_EQ(s.link().BeginConfiguration(), 1);
    const auto requests = s.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Requests are always full 64-byte reports, whatever their payload size. Byte 0 is 4 and byte
    // 3 carries the command code, here 0x01.
    ASSERT_EQ(requests[0].size(), 64u);
    EXPECT_EQ(requests[0][0], 4);
    EXPECT_EQ(requests[0][1], 0x01);
    EXPECT_EQ(requests[0][2], 0x00);
    EXPECT_EQ(requests[0][3], 0x01);
    const std::vector<std::string> lines = trace.Lines();
    // Each traced exchange produces four lines: a marker line, the request, a second marker line,
    // and the reply. The request dump shows only the first 32 bytes, as eight groups of four
    // bytes.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "命令");
    EXPECT_EQ(lines[1], "04010001 00000000 00000000 00000000 00000000 00000000 00000000 00000000");
    EXPECT_EQ(lines[2], "返回");
    // The first eight hex characters are reply bytes 0 to 3; characters 6 and 7 are byte 3.
    EXPECT_EQ(lines[3].substr(0, 8).substr(6), "01");  // reply byte 3: the command
    EXPECT_EQ(s.sim().Counters(s.model()).begins, 1u);
}

TEST(DeviceLink, ClosedLinkSendsNothing) {
    SimLink s(SimProduct::KeyboardWired);
    // A closed link returns 0 without touching the channel, and Busy stays 0, so no exchange was
    // started.
    s.link().SetOpen(false);
    EXPECT_EQ(s.link().BeginConfiguration(), 0);
    uint8_t info[37];
    EXPECT_EQ(s.link().ReadDeviceInfo(info), 0);
    EXPECT_TRUE(s.Requests().empty());
    EXPECT_EQ(s.link().Busy(), 0);
}

TEST(DeviceLink, FailedWriteIsMinusOne) {
    SimLink s(SimProduct::KeyboardWired);
    // Unplugging after the channel was opened makes the write itself fail. That yields -1, which
    // is distinct from the 0 that a missing reply produces.
    s.sim().Unplug(SimProduct::KeyboardWired);
    EXPECT_EQ(s.link().BeginConfiguration(), -1);
}

// The 37-byte information block goes out as 24 + 13 over the receiver, at addresses 0 and 24, and
// as a single 37-byte packet when wired. The address is little-endian in request bytes 5 and 6.
TEST(DeviceLink, InformationBlockPacketsPerConnection) {
    const struct {
        SimProduct product;
        std::vector<unsigned> sizes;
        std::vector<unsigned> addresses;
    } cases[] = {
        {SimProduct::KeyboardReceiver, {24, 13}, {0, 24}},
        {SimProduct::KeyboardWired, {37}, {0}},
    };
    for (const auto& c : cases) {
        SimLink s(c.product);
        uint8_t info[37] = {};
        ASSERT_EQ(s.link().ReadDeviceInfo(info), 1);
        EXPECT_EQ(std::vector<uint8_t>(info, info + 37), s.Area(SimArea::Info));
        EXPECT_EQ(s.PayloadSizes(), c.sizes);
        std::vector<unsigned> addresses;
        for (const auto& r : s.Requests()) addresses.push_back(r[5] | r[6] << 8);
        EXPECT_EQ(addresses, c.addresses);
    }
}

TEST(DeviceLink, KeyAttributesAreAThirdOfTheBlockLength) {
    SimLink s(SimProduct::KeyboardWired);
    ASSERT_EQ(s.link().BlockLength(), 512);
    std::vector<uint8_t> out(512, 0xEE);
    ASSERT_EQ(s.link().ReadKeyAttributes(out.data()), 1);
    // A third of 512 is 170 bytes in integer division, sent as 56 + 56 + 56 + 2.
    EXPECT_EQ(s.PayloadSizes(), (std::vector<unsigned>{56, 56, 56, 2}));
    const std::vector<uint8_t> area = s.Area(SimArea::KeyAttributes);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 170, area.begin()));
    // The sentinel at index 170 proves the read copies no more than the 170 bytes it fetched.
    EXPECT_EQ(out[170], 0xEE);
}

TEST(DeviceLink, KeyTableWriteAndReadBack) {
    SimLink s(SimProduct::KeyboardReceiver);
    const std::vector<uint8_t> table = Pattern(512, 3);
    ASSERT_EQ(s.link().WriteKeyTable(0, table.data()), 1);
    // Over the receiver each packet carries 24 bytes, so 512 bytes take 21 full packets (504
    // bytes) plus one packet of 8.
    EXPECT_EQ(s.Requests().size(), 22u);  // 21 x 24 + 8
    EXPECT_EQ(s.Area(SimArea::KeyTable), table);
    std::vector<uint8_t> back(512);
    ASSERT_EQ(s.link().ReadKeyTable(back.data()), 1);
    EXPECT_EQ(back, table);
}

TEST(DeviceLink, KeyTablePageOtherThanZeroSendsNothing) {
    SimLink s(SimProduct::KeyboardWired);
    const std::vector<uint8_t> table(512, 1);
    // Page 1 is refused with -201 before anything is sent.
    EXPECT_EQ(s.link().WriteKeyTable(1, table.data()), -201);
    EXPECT_TRUE(s.Requests().empty());
}

TEST(DeviceLink, RecoilDataGoesInFixedChunksOnTheReceiver) {
    SimLink s(SimProduct::MouseReceiver);
    const std::vector<uint8_t> data = Pattern(130, 9);
    ASSERT_EQ(s.link().WriteRecoilData(data.data(), data.size()), 1);
    // Unlike the key table, recoil data uses 56-byte packets even over the receiver: 130 = 56 + 56
    // + 18.
    EXPECT_EQ(s.PayloadSizes(), (std::vector<unsigned>{56, 56, 18}));
    const std::vector<uint8_t> area = s.Area(SimArea::Recoil);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), area.begin()));
}

TEST(DeviceLink, ReceiverQueryOnlyOverTheReceiver) {
    SimLink wired(SimProduct::MouseWired);
    // Over a wired link this query succeeds without sending anything. Over the receiver it sends
    // one request per call, and the result depends on whether the device behind the receiver is
    // reachable.
    EXPECT_EQ(wired.link().QueryReceiverLink(), 1);
    EXPECT_TRUE(wired.Requests().empty());

    SimLink receiver(SimProduct::MouseReceiver);
    EXPECT_EQ(receiver.link().QueryReceiverLink(), 1);  // the reply's byte 3 is 0xAA and matches
    receiver.sim().SetReachable(SimModel::Mouse, false);
    EXPECT_EQ(receiver.link().QueryReceiverLink(), 0);
    EXPECT_EQ(receiver.Requests().size(), 2u);
}

TEST(DeviceLink, UnreachableDeviceBehindTheReceiver) {
    SimLink s(SimProduct::KeyboardReceiver);
    s.sim().SetReachable(SimModel::Keyboard, false);
    uint8_t settings[8];
    // An unreachable device gives -101 after the first request, with no retry and no further
    // packets.
    EXPECT_EQ(s.link().ReadSettings(0, settings, sizeof settings), -101);
    EXPECT_EQ(s.Requests().size(), 1u);
}

// Each case makes the second packet of command 0x15 answer with an error status. FF maps to -102
// and FE maps to -103.
TEST(DeviceLink, ErrorStatusStopsAChunkedTransfer) {
    const struct {
        SimFaultKind kind;
        int result;
    } cases[] = {{SimFaultKind::StatusFF, -102}, {SimFaultKind::StatusFE, -103}};
    for (const auto& c : cases) {
        SimLink s(SimProduct::KeyboardWired);
        SimFault fault;
        fault.kind = c.kind;
        fault.command = 0x15;
        fault.after = 1;  // the second packet fails
        s.sim().InjectFault(SimProduct::KeyboardWired, fault);
        const std::vector<uint8_t> macros = Pattern(200, 1);  // four packets
        EXPECT_EQ(s.link().WriteMacros(macros.data(), macros.size()), c.result);
        // The transfer stops at the failing packet. Two of the four packets were sent, and the
        // remaining two never go out.
        EXPECT_EQ(s.Requests().size(), 2u);
        // The first packet stays written.
        const std::vector<uint8_t> area = s.Area(SimArea::Macros);
        EXPECT_TRUE(std::equal(macros.begin(), macros.begin() + 56, area.begin()));
        // Byte 56 of the area is where the second packet's data would have landed. It differs from
        // the pattern, so nothing from the failing packet was stored.
        EXPECT_NE(area[56], macros[56]);
    }
}

TEST(DeviceLink, StrayReplyIsReadPastOnce) {
    SimLink s(SimProduct::KeyboardWired);
    SimFault stray;
    stray.kind = SimFaultKind::StrayReplyFirst;
    stray.command = 0x05;
    stray.otherCommand = 0x06;
    // The simulator first sends a reply for command 0x06 and then the real reply for 0x05. The
    // read must skip the foreign reply and still return the settings.
    s.sim().InjectFault(SimProduct::KeyboardWired, stray);
    uint8_t settings[8];
    ASSERT_EQ(s.link().ReadSettings(0, settings, sizeof settings), 1);
    const std::vector<uint8_t> area = s.Area(SimArea::Settings);
    EXPECT_TRUE(std::equal(settings, settings + 8, area.begin()));
}

TEST(DeviceLink, SecondUnmatchedReplyEndsTheExchange) {
    SimLink s(SimProduct::KeyboardReceiver);
    SimFault wrong;
    wrong.kind = SimFaultKind::WrongCommand;
    wrong.command = 0x05;
    wrong.otherCommand = 0x06;
    SimFault stray = wrong;
    stray.kind = SimFaultKind::StrayReplyFirst;
    stray.otherCommand = 0x07;
    // Injection order sets the reply sequence: a stray reply for 0x07 comes first, then a reply
    // for 0x06 takes the place of the real one.
    s.sim().InjectFault(SimProduct::KeyboardReceiver, stray);
    s.sim().InjectFault(SimProduct::KeyboardReceiver, wrong);
    // Request layout: 4 in byte 0, command in byte 3, payload length in byte 4, address in bytes 5
    // and 6. FillChecksum completes the packet before sending.
    uint8_t request[64] = {4, 0, 0, 0x05, 8};
    FillChecksum(request);
    uint8_t reply[64] = {};
    size_t n = 0;
    // Two replies, neither for 0x05: the exchange returns the second one as it is.
    EXPECT_EQ(s.link().Exchange(request, sizeof request, reply, sizeof reply, &n), 1);
    // Raw Exchange does not judge which command a reply belongs to. It returns 1 with the second
    // foreign reply, and n reports all 64 bytes received. The read commands instead map this case
    // to kResultForeignReply.
    EXPECT_EQ(reply[3], 0x06);
    EXPECT_EQ(n, 64u);
}

TEST(DeviceLink, StaleReplyIsDiscardedBeforeTheNextRequest) {
    SimLink s(SimProduct::KeyboardReceiver);
    ASSERT_EQ(s.sim().WriteArea(SimModel::Keyboard, SimArea::Settings, 0, Pattern(128, 50)), true);
    SimFault slow;
    slow.kind = SimFaultKind::Delay;
    slow.command = 0x05;
    slow.delayMs = 700;  // beyond the 500 ms of a fast exchange over the receiver
    // The first read times out at 500 ms. Its reply arrives at about 700 ms, which falls inside
    // the 400 ms pause that follows, so the stale reply is queued before the second request goes
    // out.
    s.sim().InjectFault(SimProduct::KeyboardReceiver, slow);
    TraceCapture trace;

    auto readAt = [&](uint16_t address, uint8_t* reply) {
        uint8_t request[64] = {4, 0, 0, 0x05, 8, uint8_t(address), uint8_t(address >> 8)};
        FillChecksum(request);
        return s.link().ExchangeFast(request, sizeof request, reply, 64, nullptr);
    };
    uint8_t reply[64] = {};
    EXPECT_EQ(readAt(0, reply), 0);  // timed out; its reply comes later
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The late reply for address 0 waits in the queue; the next read of another address
    // must not take it.
    ASSERT_EQ(readAt(64, reply), 1);
    // Reply bytes 5 and 6 echo the address, and data starts at byte 8. So the check confirms this
    // is the address-64 reply and not the late one for address 0.
    EXPECT_EQ(reply[5] | reply[6] << 8, 64);
    const std::vector<uint8_t> expected = Pattern(128, 50);
    EXPECT_TRUE(std::equal(reply + 8, reply + 16, expected.begin() + 64));
    // Exactly one trace line shows that the queued reply was dropped before the new request was
    // sent.
    EXPECT_EQ(trace.Count("discarded stale reply"), 1u);
}

TEST(DeviceLink, LightFrameIsDroppedWhileAnotherExchangeRuns) {
    SimLink s(SimProduct::KeyboardWired);
    // Each reply takes 300 ms, so the settings read on the other thread keeps the link busy while
    // the light frame is written.
    s.sim().SetReplyDelay(SimProduct::KeyboardWired, 300);
    TraceCapture trace;
    std::atomic<int> settingsResult{0};
    std::thread other([&] {
        uint8_t settings[8];
        settingsResult = s.link().ReadSettings(0, settings, sizeof settings);
    });
    while (!s.link().Busy()) std::this_thread::yield();
    const std::vector<uint8_t> frame = Pattern(40, 2);
    // The dropped frame still reports 1, so callers cannot tell a dropped frame from a sent one by
    // the result. Only the trace line and the absence of any 0x12 request show it.
    EXPECT_EQ(s.link().WriteLightFrame(frame.data(), frame.size()), 1);
    other.join();
    EXPECT_EQ(settingsResult, 1);
    EXPECT_EQ(trace.Count("放弃灯光数据"), 1u);
    for (const auto& r : s.Requests()) EXPECT_NE(r[3], 0x12);

    // With nothing running the frame goes out, without a trace.
    s.sim().SetReplyDelay(SimProduct::KeyboardWired, 0);
    EXPECT_EQ(s.link().WriteLightFrame(frame.data(), frame.size()), 1);
    EXPECT_EQ(s.Requests().back()[3], 0x12);
    // A light frame that is sent produces no marker line, so the single marker counted comes from
    // the settings read.
    EXPECT_EQ(trace.Count("命令"), 1u);  // only the settings read is traced
}

TEST(DeviceLink, ConcurrentCommandsKeepTheirReplies) {
    SimLink s(SimProduct::MouseWired);
    // A 2 ms reply delay makes the two threads' exchanges overlap on the one channel. Any reply
    // handed to the wrong caller shows up as a result other than 1 or as settings data that does
    // not match.
    s.sim().SetReplyDelay(SimProduct::MouseWired, 2);
    ASSERT_TRUE(s.sim().WriteArea(SimModel::Mouse, SimArea::Settings, 0, Pattern(128, 90)));
    const std::vector<uint8_t> expected = Pattern(128, 90);
    std::atomic<int> failures{0};
    std::thread reader([&] {
        for (int i = 0; i < 20; ++i) {
            uint8_t settings[64];
            if (s.link().ReadSettings(0, settings, sizeof settings) != 1 ||
                !std::equal(settings, settings + 64, expected.begin()))
                ++failures;
        }
    });
    std::thread writer([&] {  // 0x17 takes no command lock
        // 112 bytes is two 56-byte packets per write, so the writer sends 40 packets in all,
        // interleaved with the reader's requests.
        const std::vector<uint8_t> recoil = Pattern(112, 4);
        for (int i = 0; i < 20; ++i)
            if (s.link().WriteRecoilData(recoil.data(), recoil.size()) != 1) ++failures;
    });
    reader.join();
    writer.join();
    EXPECT_EQ(failures, 0);
}

TEST(DeviceLink, StatusReadSendsCountAndAddress) {
    SimLink s(SimProduct::MouseWired);
    s.sim().SetPowerStatus(SimModel::Mouse, 77, 1);
    uint8_t status[6] = {};
    // The status read sends command 0x1A with the count of 6 in byte 4, and copies exactly the six
    // reply bytes.
    ASSERT_EQ(s.link().ReadStatus(0, 6, status), 1);
    const auto requests = s.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][3], 0x1A);
    EXPECT_EQ(requests[0][4], 6);
    EXPECT_EQ(std::vector<uint8_t>(status, status + 6), s.Area(SimArea::Status));
}

TEST(DeviceLink, EndConfigurationWaitsFirst) {
    SimLink s(SimProduct::KeyboardWired);
    EXPECT_EQ(s.link().EndConfiguration(), 1);
    // The only pause recorded is a single 10 ms one, and the simulator counts one end.
    EXPECT_EQ(s.Sleeps(), std::vector<int>{10});
    EXPECT_EQ(s.sim().Counters(s.model()).ends, 1u);
}

TEST(DeviceLink, OnePacketScreenUpload) {
    SimLink s(SimProduct::KeyboardWired);
    std::vector<Progress> posted;
    // The sink records every message in order. In these uploads wParam 0 carries a percentage in
    // lParam, and the final message has wParam 1 and lParam 0.
    const MessageSink sink = [&](unsigned m, uintptr_t w, intptr_t l) { posted.push_back({m, w, l}); };
    const std::vector<uint8_t> data = Pattern(40, 5);
    ASSERT_EQ(s.link().WriteScreenData(data.data(), data.size(), sink), 1);
    EXPECT_EQ(posted, (std::vector<Progress>{{0x4901, 0, 100}, {0x4901, 1, 0}}));
    // One 500 ms pause is requested after the packet at address 0.
    EXPECT_EQ(s.Sleeps(), std::vector<int>{500});
    EXPECT_EQ(s.Requests().size(), 1u);
}

TEST(DeviceLink, ScreenUploadUsesTwentyFourBitAddresses) {
    SimLink s(SimProduct::KeyboardWired);
    // 65556 bytes is 1170 full packets (65520 bytes) plus a final 36-byte one. The last address,
    // 65520, is above 0xFFFF, so it needs request byte 7 as a third address byte.
    const std::vector<uint8_t> data = Pattern(65536 + 20, 11);
    std::vector<intptr_t> percents;
    const MessageSink sink = [&](unsigned, uintptr_t w, intptr_t l) {
        if (w == 0) percents.push_back(l);
    };
    ASSERT_EQ(s.link().WriteScreenData(data.data(), data.size(), sink), 1);
    const auto requests = s.Requests();
    ASSERT_EQ(requests.size(), 1171u);  // 1170 x 56 + 36
    const auto& last = requests.back();
    EXPECT_EQ(last[5] | last[6] << 8 | last[7] << 16, 1170 * 56);
    EXPECT_EQ(last[4], 36);
    EXPECT_EQ(s.Sleeps(), std::vector<int>{500});  // after the packet at address 0 only
    EXPECT_EQ(percents.size(), 1171u);
    // The percentage uses integer division: 56 * 100 / 65556 is 0 for the first packet. The last
    // packet reaches exactly 100.
    EXPECT_EQ(percents.front(), 56 * 100 / (65536 + 20));
    EXPECT_EQ(percents.back(), 100);
    const std::vector<uint8_t> screen = s.Area(SimArea::Screen);
    EXPECT_EQ(screen, data);
}

TEST(DeviceLink, SettingsAndColoursAtTheirAddresses) {
    SimLink s(SimProduct::KeyboardWired);
    const std::vector<uint8_t> record = Pattern(64, 21);
    // 64 bytes at base 64 go as 56 + 8. Requests()[1] is the write's second packet, at address 64
    // + 56 = 120.
    ASSERT_EQ(s.link().WriteSettings(64, record.data(), record.size()), 1);
    std::vector<uint8_t> back(64);
    ASSERT_EQ(s.link().ReadSettings(64, back.data(), back.size()), 1);
    EXPECT_EQ(back, record);
    EXPECT_EQ(s.Requests()[1][5], 64 + 56);  // second packet: base + pos

    const std::vector<uint8_t> colours = Pattern(30, 8);
    // With arguments 2 and 3 the request address is 6. The 30 bytes fit in one packet, so the last
    // request, the read-back, carries that address in byte 5.
    ASSERT_EQ(s.link().WriteKeyColours(2, 3, colours.data(), colours.size()), 1);  // address 6
    std::vector<uint8_t> readBack(30);
    ASSERT_EQ(s.link().ReadKeyColours(2, 3, readBack.data(), readBack.size()), 1);
    EXPECT_EQ(readBack, colours);
    EXPECT_EQ(s.Requests().back()[5], 6);
}

TEST(DeviceLink, SinglePacketCommands) {
    SimLink s(SimProduct::KeyboardWired);
    // Each of these two commands is one request with no payload data, and each is counted once by
    // the simulator.
    EXPECT_EQ(s.link().HostLightControlOn(), 1);
    EXPECT_EQ(s.link().PrepareScreenUpload(), 1);
    std::vector<unsigned> codes;
    for (const auto& r : s.Requests()) codes.push_back(r[3]);
    EXPECT_EQ(codes, (std::vector<unsigned>{0x1C, 0x23}));
    const SimCounters counters = s.sim().Counters(s.model());
    EXPECT_EQ(counters.hostLightOn, 1u);
    EXPECT_EQ(counters.screenPrepares, 1u);
}

TEST(DeviceLink, LongOperationWaitsLongerForTheWiredReply) {
    SimLink s(SimProduct::KeyboardWired);
    SimFault slow;
    slow.kind = SimFaultKind::Delay;
    slow.command = 0x23;
    // The 5300 ms delay is beyond readWired but well inside readWiredLong, so the result shows the
    // long-operation flag switched the wait. This case takes over five seconds to run.
    slow.delayMs = 5300;  // past the ordinary 5000 ms read time-out
    s.sim().InjectFault(SimProduct::KeyboardWired, slow);
    s.link().SetLongOperation(true);
    const int result = s.link().PrepareScreenUpload();
    s.link().SetLongOperation(false);
    EXPECT_EQ(result, 1);
}

// --- time-outs ---

TEST(DeviceLinkTimeouts, DefaultsAreTheProtocolFigures) {
    using ms = std::chrono::milliseconds;
    // A default-constructed LinkTimeouts holds the figures checked below, and both the process
    // default and a new link's set start equal to it.
    const LinkTimeouts t;
    EXPECT_EQ(t.writeWired, ms(1000));
    EXPECT_EQ(t.writeReceiver, ms(5000));
    EXPECT_EQ(t.readWired, ms(5000));
    EXPECT_EQ(t.readWiredLong, ms(50000));
    EXPECT_EQ(t.readReceiver, ms(5000));
    EXPECT_EQ(t.fastWired, ms(1000));
    EXPECT_EQ(t.fastReceiver, ms(500));
    EXPECT_EQ(DeviceLink::DefaultTimeouts(), t);
    EXPECT_EQ(DeviceLink(std::make_shared<SimBackend>()).Timeouts(), t);
}

TEST(DeviceLinkTimeouts, ProcessDefaultAndPerLinkSets) {
    using ms = std::chrono::milliseconds;
    DeviceLink before(std::make_shared<SimBackend>());
    {
        // ScopedLinkTimeouts replaces the process default for its scope and restores it on exit. A
        // link without its own set reads the default each time, so even a link created earlier
        // follows the change.
        ScopedLinkTimeouts fast(LinkTimeouts::All(ms(30)));
        DeviceLink after(std::make_shared<SimBackend>());
        // The default applies to links made before and after it was set.
        EXPECT_EQ(before.Timeouts(), LinkTimeouts::All(ms(30)));
        EXPECT_EQ(after.Timeouts(), LinkTimeouts::All(ms(30)));
        // A link's own set wins until it is forgotten.
        after.SetTimeouts(LinkTimeouts::All(ms(7)));
        EXPECT_EQ(after.Timeouts(), LinkTimeouts::All(ms(7)));
        EXPECT_EQ(before.Timeouts(), LinkTimeouts::All(ms(30)));
        // UseDefaultTimeouts drops the link's own set, and the link follows the process default
        // again.
        after.UseDefaultTimeouts();
        EXPECT_EQ(after.Timeouts(), LinkTimeouts::All(ms(30)));
    }
    EXPECT_EQ(before.Timeouts(), LinkTimeouts{});
    // Unlike the scoped form, SetDefaultTimeouts lasts until ResetDefaultTimeouts. Without the
    // reset, later tests in the same process would run with 9 ms waits.
    DeviceLink::SetDefaultTimeouts(LinkTimeouts::All(ms(9)));
    EXPECT_EQ(before.Timeouts(), LinkTimeouts::All(ms(9)));
    DeviceLink::ResetDefaultTimeouts();
    EXPECT_EQ(before.Timeouts(), LinkTimeouts{});
}

// Each kind of wait uses its own time-out: with that one long and all others short, a step
// that takes 250 ms succeeds; with that one short and all others long, it fails.
TEST(DeviceLinkTimeouts, EachWaitUsesItsOwnTimeout) {
    using ms = std::chrono::milliseconds;
    enum class Step { Write, Reply };
    // Each row names the product, whether the fast or the ordinary exchange is used, the
    // long-operation flag, which step the simulator slows, and a pointer to the LinkTimeouts field
    // that must govern that wait. The rows show that long operations over the receiver still use
    // readReceiver, and that fast exchanges ignore the long flag.
    const struct {
        const char* name;
        SimProduct product;
        bool fast;
        bool longOperation;
        Step slow;
        ms LinkTimeouts::*field;
    } cases[] = {
        {"write wired", SimProduct::KeyboardWired, false, false, Step::Write, &LinkTimeouts::writeWired},
        {"write receiver", SimProduct::KeyboardReceiver, false, false, Step::Write, &LinkTimeouts::writeReceiver},
        {"read wired", SimProduct::KeyboardWired, false, false, Step::Reply, &LinkTimeouts::readWired},
        {"read wired, long operation", SimProduct::KeyboardWired, false, true, Step::Reply, &LinkTimeouts::readWiredLong},
        {"read receiver", SimProduct::KeyboardReceiver, false, false, Step::Reply, &LinkTimeouts::readReceiver},
        {"read receiver, long operation", SimProduct::KeyboardReceiver, false, true, Step::Reply, &LinkTimeouts::readReceiver},
        {"fast write wired", SimProduct::KeyboardWired, true, false, Step::Write, &LinkTimeouts::fastWired},
        {"fast read wired, long operation", SimProduct::KeyboardWired, true, true, Step::Reply, &LinkTimeouts::fastWired},
        {"fast write receiver", SimProduct::KeyboardReceiver, true, false, Step::Write, &LinkTimeouts::fastReceiver},
        {"fast read receiver", SimProduct::KeyboardReceiver, true, false, Step::Reply, &LinkTimeouts::fastReceiver},
    };
    constexpr int kStepMs = 250;
    const ms shortWait(10), longWait(5000);
    for (const auto& c : cases) {
        for (bool fieldIsLong : {true, false}) {
            SimLink s(c.product);
            // For the long case, every wait is 10 ms except the field under test, which is 5000
            // ms, so the 250 ms step fits only if that field is the one used. The short case
            // inverts this, so the step must fail.
            LinkTimeouts t = LinkTimeouts::All(fieldIsLong ? shortWait : longWait);
            t.*c.field = fieldIsLong ? longWait : shortWait;
            s.link().SetTimeouts(t);
            if (c.slow == Step::Write)
                s.sim().SetWriteDelay(c.product, kStepMs);
            else
                s.sim().SetReplyDelay(c.product, kStepMs);
            uint8_t request[64] = {4, 0, 0, 0x05, 8};
            FillChecksum(request);
            uint8_t reply[64] = {};
            s.link().SetLongOperation(c.longOperation);
            const int result = c.fast ? s.link().ExchangeFast(request, sizeof request, reply, sizeof reply, nullptr)
                                      : s.link().Exchange(request, sizeof request, reply, sizeof reply, nullptr);
            s.link().SetLongOperation(false);
            // A slowed write must fail as a write failure, and a slowed reply must fail as "no
            // reply".
            const int failed = c.slow == Step::Write ? kResultWriteFailed : kResultNoReply;
            EXPECT_EQ(result, fieldIsLong ? kResultOk : failed) << c.name << (fieldIsLong ? ", long" : ", short");
        }
    }
}

// --- what a failed or foreign reply leaves behind ---

// A read fills the caller's buffer only when it succeeded as a whole; a reply for another
// command (two unmatched replies) fails a read; a lost reply fails it with "no reply".
TEST(DeviceLinkReplies, FailedReadLeavesTheBufferAsItWas) {
    // 50 ms waits make the cases with a lost reply end quickly.
    ScopedLinkTimeouts quick(LinkTimeouts::All(std::chrono::milliseconds(50)));
    enum class Fault { TwoForeignReplies, OneForeignReplyThenNothing, SecondPacketUnanswered };
    const struct {
        const char* name;
        uint8_t command;
        Fault fault;
        int result;
    } cases[] = {
        {"info, foreign", 0x03, Fault::TwoForeignReplies, kResultForeignReply},
        {"settings, foreign", 0x05, Fault::TwoForeignReplies, kResultForeignReply},
        {"settings, foreign then silence", 0x05, Fault::OneForeignReplyThenNothing, kResultNoReply},
        {"key table, foreign", 0x07, Fault::TwoForeignReplies, kResultForeignReply},
        {"key table, second packet foreign", 0x07, Fault::TwoForeignReplies, kResultForeignReply},
        {"key table, second packet lost", 0x07, Fault::SecondPacketUnanswered, kResultNoReply},
        {"key colours, foreign", 0x0A, Fault::TwoForeignReplies, kResultForeignReply},
        {"status, foreign", 0x1A, Fault::TwoForeignReplies, kResultForeignReply},
        {"key attributes, second packet lost", 0x1B, Fault::SecondPacketUnanswered, kResultNoReply},
    };
    for (const auto& c : cases) {
        SimLink s(SimProduct::KeyboardWired);
        // The case name decides the fault's target: names containing "second packet" put the fault
        // on packet index 1. Renaming a case therefore changes what it tests.
        const bool second = std::string(c.name).find("second packet") != std::string::npos;
        SimFault fault;
        fault.command = c.command;
        fault.after = second ? 1 : 0;
        fault.otherCommand = 0x06;
        // A lost reply uses NoReply. Otherwise WrongCommand replaces the real reply with one for
        // 0x06. For two foreign replies, a stray reply for 0x09 is also queued ahead of it. With
        // only one foreign reply, the link skips it, waits for a second reply, and times out.
        if (c.fault == Fault::SecondPacketUnanswered) {
            fault.kind = SimFaultKind::NoReply;
            s.sim().InjectFault(SimProduct::KeyboardWired, fault);
        } else {
            fault.kind = SimFaultKind::WrongCommand;
            s.sim().InjectFault(SimProduct::KeyboardWired, fault);
            if (c.fault == Fault::TwoForeignReplies) {
                fault.kind = SimFaultKind::StrayReplyFirst;
                fault.otherCommand = 0x09;
                s.sim().InjectFault(SimProduct::KeyboardWired, fault);
            }
        }
        // Every read must leave all 512 sentinel bytes in place, even when earlier packets of a
        // multi-packet read succeeded. So data is copied to the caller only after the whole read
        // succeeds.
        std::vector<uint8_t> buffer(512, 0xEE);
        int result = 0;
        switch (c.command) {
        case 0x03: result = s.link().ReadDeviceInfo(buffer.data()); break;
        case 0x05: result = s.link().ReadSettings(0, buffer.data(), 128); break;
        case 0x07: result = s.link().ReadKeyTable(buffer.data()); break;
        case 0x0A: result = s.link().ReadKeyColours(0, 3, buffer.data(), 96); break;
        case 0x1A: result = s.link().ReadStatus(0, 6, buffer.data()); break;
        case 0x1B: result = s.link().ReadKeyAttributes(buffer.data()); break;
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(buffer, std::vector<uint8_t>(512, 0xEE)) << c.name;
    }
}

// A write keeps the protocol's rule: the second unmatched reply is taken as the answer (its
// status judged), and each unmatched reply is traced.
TEST(DeviceLinkReplies, WriteWithForeignRepliesIsTracedAndJudgedByStatus) {
    SimLink s(SimProduct::KeyboardWired);
    SimFault wrong;
    wrong.kind = SimFaultKind::WrongCommand;
    wrong.command = 0x06;
    wrong.otherCommand = 0x05;
    SimFault stray = wrong;
    stray.kind = SimFaultKind::StrayReplyFirst;
    // A stray reply for 0x05 comes first, then a reply for 0x05 in place of the real one. The
    // write takes the second as its answer and reads its status as success.
    s.sim().InjectFault(SimProduct::KeyboardWired, stray);
    s.sim().InjectFault(SimProduct::KeyboardWired, wrong);
    TraceCapture trace;
    const std::vector<uint8_t> record = Pattern(8, 3);
    EXPECT_EQ(s.link().WriteSettings(64, record.data(), record.size()), kResultOk);
    // Each of the two unmatched replies leaves its own trace line.
    EXPECT_EQ(trace.Count("reply for another command"), 2u);
    const std::vector<uint8_t> area = s.Area(SimArea::Settings);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), area.begin() + 64));
}

// A silent device fails each command with "no reply" (0), never with success, within the
// link's time-outs; nothing is copied.
TEST(DeviceLinkReplies, SilentDeviceIsNoReplyEverywhere) {
    ScopedLinkTimeouts quick(LinkTimeouts::All(std::chrono::milliseconds(20)));
    for (SimProduct product : {SimProduct::KeyboardWired, SimProduct::KeyboardReceiver}) {
        SimLink s(product);
        SimFault silent;
        silent.kind = SimFaultKind::NoReply;
        // A count of -1 keeps the silence in force for every exchange in this loop, not just the
        // first.
        silent.count = -1;
        s.sim().InjectFault(product, silent);
        std::vector<uint8_t> buffer(512, 0xEE);
        const std::vector<uint8_t> data(64, 1);
        // The elements of a braced initializer run left to right, so index i matches the order of
        // the calls listed. The last one is QueryReceiverLink.
        const int results[] = {
            s.link().BeginConfiguration(),
            s.link().EndConfiguration(),
            s.link().ReadDeviceInfo(buffer.data()),
            s.link().ReadSettings(0, buffer.data(), 64),
            s.link().WriteSettings(0, data.data(), data.size()),
            s.link().ReadStatus(0, 6, buffer.data()),
            s.link().WriteLightFrame(data.data(), data.size()),
            s.link().QueryReceiverLink(),
        };
        const bool receiver = SimIsReceiver(product);
        for (size_t i = 0; i < std::size(results); ++i) {
            const bool wiredQuery = i == std::size(results) - 1 && !receiver;  // 0xAA is not sent wired
            EXPECT_EQ(results[i], wiredQuery ? 1 : 0) << int(product) << " #" << i;
        }
        EXPECT_EQ(buffer, std::vector<uint8_t>(512, 0xEE));
    }
}

// --- cancelling ---

// CancelExchanges ends an exchange wherever it waits (for the exchange lock, or for its
// reply), with "no reply" and at once; the next exchange fails at once and sends nothing.
TEST(DeviceLinkCancel, CancelEndsTheRunningExchange) {
    // With 30-second waits, a cancel that did not reach the worker would outlast the 10-second
    // guards below, so the result would still be 99 when checked.
    ScopedLinkTimeouts slow(LinkTimeouts::All(std::chrono::seconds(30)));  // a miss shows as a hang
    enum class Where { WaitingForTheLock, WaitingForTheReply };
    for (Where where : {Where::WaitingForTheLock, Where::WaitingForTheReply}) {
        SCOPED_TRACE(int(where));
        SimLink s(SimProduct::KeyboardWired);
        SimFault silent;
        silent.kind = SimFaultKind::NoReply;
        silent.count = -1;
        s.sim().InjectFault(SimProduct::KeyboardWired, silent);
        // In the lock case the test holds the exchange lock, so the worker blocks on it. The guard
        // loop shows that Busy already becomes nonzero while the worker waits for the lock.
        std::unique_lock<std::mutex> held(s.link().ExchangeLock(), std::defer_lock);
        if (where == Where::WaitingForTheLock) held.lock();
        std::vector<uint8_t> buffer(8, 0xEE);
        std::atomic<int> result{99};
        std::thread worker([&] { result = s.link().ReadSettings(0, buffer.data(), buffer.size()); });
        // Hang guards (10 s): the exchange has begun / its request has gone out.
        for (int i = 0; i < 10000 && s.link().Busy() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (where == Where::WaitingForTheReply)
            for (int i = 0; i < 10000 && s.Requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.link().CancelExchanges();
        // The lock is released only after the cancel. So in the lock case the worker can acquire
        // the lock and must still give up without sending.
        if (held.owns_lock()) held.unlock();
        for (int i = 0; i < 10000 && result == 99; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(result, kResultNoReply);  // ended within the guard, not after 30 s
        worker.join();
        EXPECT_EQ(s.Requests().size(), where == Where::WaitingForTheLock ? 0u : 1u);
        EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xEE));
        // Clearing the silence makes the device able to answer. Since the next read still fails
        // and adds no request, the failure comes from the cancel and not from the silent device.
        s.sim().ClearFaults(SimProduct::KeyboardWired);
        EXPECT_EQ(s.link().ReadSettings(0, buffer.data(), buffer.size()), kResultNoReply);
        EXPECT_EQ(s.Requests().size(), where == Where::WaitingForTheLock ? 0u : 1u);
    }
}

// A cancel that comes between two exchanges (in the pause after a screen upload's first
// packet, or between a job's two commands) is not lost: the work goes no further.
TEST(DeviceLinkCancel, CancelBetweenTwoExchangesStopsWhatFollows) {
    enum class Between { PacketsOfOneCommand, TwoCommands };
    for (Between between : {Between::PacketsOfOneCommand, Between::TwoCommands}) {
        SCOPED_TRACE(int(between));
        SimLink s(SimProduct::KeyboardWired);
        const std::vector<uint8_t> data = Pattern(56 * 4, 3);
        int result = 99;
        if (between == Between::PacketsOfOneCommand) {
            // The upload's pause after its first packet calls this hook. Cancelling from inside it
            // puts the cancel between two packets of one command. It also replaces the recorder,
            // so no pauses are logged here.
            s.link().SetSleepFunction([&](int) { s.link().CancelExchanges(); });
            result = s.link().WriteScreenData(data.data(), data.size(), nullptr);
        } else {
            ASSERT_EQ(s.link().BeginConfiguration(), kResultOk);
            // The cancel comes after BeginConfiguration has finished, so the single request
            // counted below is BeginConfiguration's own, and WriteSettings sends nothing.
            s.link().CancelExchanges();
            result = s.link().WriteSettings(0, data.data(), 56);
        }
        EXPECT_EQ(result, kResultNoReply);
        EXPECT_EQ(s.Requests().size(), 1u);  // the first packet or command only
    }
}

// A cancel nobody waited for is used up by the next exchange's drain, which still discards
// the stale replies behind it.
TEST(DeviceLinkCancel, LeftoverCancelDoesNotKeepStaleReplies) {
    SimLink s(SimProduct::KeyboardWired);
    ASSERT_TRUE(s.sim().WriteArea(SimModel::Keyboard, SimArea::Settings, 0, Pattern(128, 50)));
    SimFault slow;
    slow.kind = SimFaultKind::Delay;
    slow.command = 0x05;
    slow.delayMs = 300;
    s.sim().InjectFault(SimProduct::KeyboardWired, slow);
    LinkTimeouts t = LinkTimeouts::All(std::chrono::milliseconds(5000));
    // Only the ordinary wired read wait is 20 ms, so the first read gives up long before its 300
    // ms reply. The default set is restored before the next read.
    t.readWired = std::chrono::milliseconds(20);
    s.link().SetTimeouts(t);
    uint8_t first[8];
    EXPECT_EQ(s.link().ReadSettings(0, first, sizeof first), kResultNoReply);  // its reply comes later
    s.link().SetTimeouts(LinkTimeouts{});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the late reply is queued
    // This is a channel-level cancel, not CancelExchanges, and no exchange is waiting when it
    // arrives. It stays pending until the next exchange's drain uses it up.
    s.link().ChannelA().Cancel();                                 // nobody waits: left on the channel
    TraceCapture trace;
    uint8_t settings[8] = {};
    ASSERT_EQ(s.link().ReadSettings(64, settings, sizeof settings), kResultOk);
    // The next read still succeeds, still discards the late address-0 reply exactly once, and
    // returns the address-64 data.
    EXPECT_EQ(trace.Count("discarded stale reply"), 1u);
    const std::vector<uint8_t> area = s.Area(SimArea::Settings);
    EXPECT_TRUE(std::equal(settings, settings + 8, area.begin() + 64));
}
