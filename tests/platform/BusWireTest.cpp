/*
 * Covers the bus frame codec. EncodeBusMessage turns a BusMessage into one byte frame, or an empty
 * vector when the message cannot travel. BusFrameSize reads a frame's total size from its bytes.
 * DecodeBusMessage answers Ok, Incomplete or Malformed. Small reply frames and the escaping of
 * titles into file names are checked as well.
 */
#include "platform/BusWire.h"

#include <gtest/gtest.h>

using namespace quorix;

namespace {

BusMessage Message(std::string name, uint64_t w, int64_t l) {
    BusMessage m;
    m.name = std::move(name);
    m.wParam = w;
    m.lParam = l;
    return m;
}

BusMessage CopyData(uint64_t dwData, std::vector<uint8_t> bytes) {
    BusMessage m;
    m.kind = BusMessage::Kind::CopyData;
    m.wParam = dwData;
    m.data = std::move(bytes);
    m.sender = "Quorix Q100-RGB-PRO";
    return m;
}

}  // namespace

// A sender name in non-ASCII text and empty copy data both round-trip, even though message names
// themselves must be ASCII.
TEST(BusWire, RoundTripsMessagesAndCopyData) {
    BusMessage negative = Message("Game_Start", 2, -1);
    negative.wantsReply = true;
    negative.sender = "游戏";
    for (const BusMessage& m : {Message("Quorix Q100-RGB-PRO", 0, 1), negative,
                                CopyData(5, std::vector<uint8_t>(1024, 0xAB)), CopyData(0, {})}) {
        std::vector<uint8_t> frame = EncodeBusMessage(m);
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(BusFrameSize(frame), frame.size());
        BusMessage back;
        ASSERT_EQ(DecodeBusMessage(frame, back), BusDecode::Ok);
        EXPECT_EQ(back, m);
    }
}

// The header is kBusHeaderSize bytes: magic, kind, flags and name length first, wParam at offset
// 16 and lParam at 24, both low byte first, so -2 starts with 0xFE and ends with 0xFF. The name
// follows at 32.
TEST(BusWire, HeaderLayoutIsLittleEndian) {
    std::vector<uint8_t> f = EncodeBusMessage(Message("AB", 0x0102, -2));
    ASSERT_EQ(f.size(), kBusHeaderSize + 2);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "QXB1");
    EXPECT_EQ(f[4], 1);   // kind
    EXPECT_EQ(f[5], 0);   // flags
    EXPECT_EQ(f[6], 2);   // name length
    EXPECT_EQ(f[16], 0x02);
    EXPECT_EQ(f[17], 0x01);
    EXPECT_EQ(f[24], 0xFE);
    EXPECT_EQ(f[31], 0xFF);
    EXPECT_EQ(f[32], 'A');
}

// Refused: an empty name, a 256-character name, a control character, non-ASCII text, a name on
// copy data, data on a named message, and data one byte over kBusMaxData.
TEST(BusWire, EncoderRefusesWhatCannotTravel) {
    BusMessage copyWithName = CopyData(5, {1});
    copyWithName.name = "x";
    BusMessage messageWithData = Message("x", 0, 0);
    messageWithData.data = {1};
    for (const BusMessage& m : {Message("", 0, 0), Message(std::string(256, 'a'), 0, 0),
                                Message("tab\tname", 0, 0), Message("名字", 0, 0), copyWithName,
                                messageWithData, CopyData(1, std::vector<uint8_t>(kBusMaxData + 1))})
        EXPECT_TRUE(EncodeBusMessage(m).empty()) << m.name;
}

// Each case alters one byte of a valid frame. A frame cut short, in its body or in its header, is
// Incomplete, while one extra trailing byte is Malformed, so a frame must be consumed exactly.
TEST(BusWire, DecoderRejectsDamagedFrames) {
    const std::vector<uint8_t> good = EncodeBusMessage(Message("Game_End", 1, 2));
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    const Case cases[] = {
        {"magic", 0, 'X'},          {"kind", 4, 9},        {"flags", 5, 0x80},
        {"empty name", 6, 0},       {"long name", 7, 1},   {"reserved", 10, 1},
        {"data on a message", 12, 1}, {"huge data", 15, 0xFF}, {"control char in name", 32, '\n'},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        BusMessage out;
        EXPECT_NE(DecodeBusMessage(bad, out), BusDecode::Ok) << c.what;
    }
    BusMessage out;
    EXPECT_EQ(DecodeBusMessage(std::span(good).first(good.size() - 1), out), BusDecode::Incomplete);
    EXPECT_EQ(DecodeBusMessage(std::span(good).first(10), out), BusDecode::Incomplete);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_EQ(DecodeBusMessage(longer, out), BusDecode::Malformed);
}

// The reply frame carries a signed 64-bit value, and a changed first byte makes it fail to decode.
TEST(BusWire, ReplyRoundTrip) {
    int64_t value = 0;
    EXPECT_TRUE(DecodeBusReply(EncodeBusReply(-7), value));
    EXPECT_EQ(value, -7);
    std::vector<uint8_t> bad = EncodeBusReply(1);
    bad[0] = 'Z';
    EXPECT_FALSE(DecodeBusReply(bad, value));
}

// Spaces, "/", "%" and each UTF-8 byte become "%" plus two uppercase hex digits. A leading dot
// becomes %2E, so "../x" and ".hidden" cannot name a parent or a hidden file; later dots stay.
TEST(BusWire, TitlesBecomeSafeFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Quorix Q100-RGB-PRO", "Quorix%20Q100-RGB-PRO"},
        {"WorkTool", "WorkTool"},
        {"../x", "%2E.%2Fx"},
        {".hidden", "%2Ehidden"},
        {"a/b", "a%2Fb"},
        {"%", "%25"},
        {"é", "%C3%A9"},
    };
    for (auto [title, name] : cases) EXPECT_EQ(EscapeBusTitle(title), name) << title;
}
