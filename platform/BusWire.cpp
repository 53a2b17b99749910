/*
 * Turns a BusMessage into one length-prefixed frame and back, and a handler's result into a fixed
 * 12-byte reply. A frame is a 32-byte little-endian header followed by the name, sender and data
 * bytes. The header holds magic, kind, flags, the three lengths, two reserved zero bytes, wParam
 * and lParam. BusFrameSize judges a header alone, so a receiver learns the full length before the
 * rest arrives. DecodeBusMessage then checks the exact length and the text rules that the header
 * cannot show.
 */
#include "platform/BusWire.h"

#include <cstring>

namespace quorix {

namespace {

constexpr uint8_t kMagic[4] = {'Q', 'X', 'B', '1'};
constexpr uint8_t kReplyMagic[4] = {'Q', 'X', 'R', '1'};
constexpr uint8_t kFlagWantsReply = 0x01;

// Little-endian: the value 0x0102 over 2 bytes appends 0x02, then 0x01.
void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// No bounds check here: every caller first makes sure the span holds the whole header or reply.
uint64_t GetLe(std::span<const uint8_t> in, size_t offset, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t(in[offset + i]) << (8 * i);
    return value;
}

// Names are printable ASCII, as registered message names are.
bool ValidName(std::string_view name) {
    if (name.size() > kBusMaxName) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Titles may be UTF-8 but carry no control characters.
bool ValidSender(std::string_view sender) {
    if (sender.size() > kBusMaxSender) return false;
    for (unsigned char c : sender)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeBusMessage(const BusMessage& m) {
    const bool copy = m.kind == BusMessage::Kind::CopyData;
    if (m.kind != BusMessage::Kind::Message && !copy) return {};
    // A Message needs a name and no data; CopyData needs an empty name and may carry data.
    if (copy ? !m.name.empty() : (m.name.empty() || !m.data.empty())) return {};
    // The same limits BusFrameSize applies, so any frame built here passes a receiver's header
    // check.
    if (!ValidName(m.name) || !ValidSender(m.sender) || m.data.size() > kBusMaxData) return {};

    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.push_back(static_cast<uint8_t>(m.kind));
    out.push_back(m.wantsReply ? kFlagWantsReply : 0);
    PutLe(out, m.name.size(), 2);
    PutLe(out, m.sender.size(), 2);
    // Reserved field; a receiver treats any nonzero value as malformed.
    PutLe(out, 0, 2);
    PutLe(out, m.data.size(), 4);
    PutLe(out, m.wParam, 8);
    PutLe(out, static_cast<uint64_t>(m.lParam), 8);
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), m.sender.begin(), m.sender.end());
    out.insert(out.end(), m.data.begin(), m.data.end());
    return out;
}

size_t BusFrameSize(std::span<const uint8_t> h) {
    if (h.size() < kBusHeaderSize) return 0;
    if (std::memcmp(h.data(), kMagic, 4) != 0) return 0;
    const uint8_t kind = h[4];
    const uint8_t flags = h[5];
    const size_t nameLen = GetLe(h, 6, 2);
    const size_t senderLen = GetLe(h, 8, 2);
    const uint64_t reserved = GetLe(h, 10, 2);
    const size_t dataLen = GetLe(h, 12, 4);
    // Any flag bit other than wantsReply makes the header malformed.
    if (flags & ~kFlagWantsReply || reserved != 0) return 0;
    if (nameLen > kBusMaxName || senderLen > kBusMaxSender || dataLen > kBusMaxData) return 0;
    if (kind == static_cast<uint8_t>(BusMessage::Kind::Message)) {
        if (nameLen == 0 || dataLen != 0) return 0;
    } else if (kind == static_cast<uint8_t>(BusMessage::Kind::CopyData)) {
        if (nameLen != 0) return 0;
    } else {
        return 0;
    }
    // Example: a Message named "Ping" from "Main" with no data announces 32 + 4 + 4 + 0 = 40
    // bytes.
    return kBusHeaderSize + nameLen + senderLen + dataLen;
}

BusDecode DecodeBusMessage(std::span<const uint8_t> bytes, BusMessage& out) {
    if (bytes.size() < kBusHeaderSize) return BusDecode::Incomplete;
    const size_t frame = BusFrameSize(bytes.first(kBusHeaderSize));
    if (frame == 0) return BusDecode::Malformed;
    if (bytes.size() < frame) return BusDecode::Incomplete;
    // Exactly one frame is decoded; a buffer holding two frames must first be split using
    // BusFrameSize.
    if (bytes.size() > frame) return BusDecode::Malformed;

    const size_t nameLen = GetLe(bytes, 6, 2);
    const size_t senderLen = GetLe(bytes, 8, 2);
    const size_t dataLen = GetLe(bytes, 12, 4);
    const char* text = reinterpret_cast<const char*>(bytes.data() + kBusHeaderSize);
    std::string_view name(text, nameLen);
    std::string_view sender(text + nameLen, senderLen);
    // The header only announced lengths; the name and sender text is checked here.
    if (!ValidName(name) || !ValidSender(sender)) return BusDecode::Malformed;

    BusMessage m;
    m.kind = static_cast<BusMessage::Kind>(bytes[4]);
    m.wantsReply = (bytes[5] & kFlagWantsReply) != 0;
    m.name.assign(name);
    m.sender.assign(sender);
    m.wParam = GetLe(bytes, 16, 8);
    m.lParam = static_cast<int64_t>(GetLe(bytes, 24, 8));
    const uint8_t* data = bytes.data() + kBusHeaderSize + nameLen + senderLen;
    m.data.assign(data, data + dataLen);
    // `out` is assigned only on Ok and is left as it was on every other result.
    out = std::move(m);
    return BusDecode::Ok;
}

std::vector<uint8_t> EncodeBusReply(int64_t result) {
    std::vector<uint8_t> out(kReplyMagic, kReplyMagic + 4);
    PutLe(out, static_cast<uint64_t>(result), 8);
    return out;
}

bool DecodeBusReply(std::span<const uint8_t> bytes, int64_t& result) {
    if (bytes.size() != kBusReplySize || std::memcmp(bytes.data(), kReplyMagic, 4) != 0) return false;
    result = static_cast<int64_t>(GetLe(bytes, 4, 8));
    return true;
}

std::string EscapeBusTitle(std::string_view title) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < title.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        // A leading '.' is escaped so no socket name starts with '.', which Broadcast skips; '/'
        // is escaped so a title stays one name in the folder. Example: "My Doc" becomes
        // "My%20Doc".
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || (c == '.' && i != 0);
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

}  // namespace quorix
