#pragma once
// The message bus's frame: what travels on one connection. Layout in docs/message-bus.md.
// Decoding never trusts the peer: every length is checked before it is used.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

struct BusMessage {
    enum class Kind : uint8_t { Message = 1, CopyData = 2 };

    Kind kind = Kind::Message;
    bool wantsReply = false;   // the sender waits for the handler's result
    std::string name;          // registered message name (Message only)
    std::string sender;        // the sending window's title; may be empty
    uint64_t wParam = 0;       // CopyData: dwData
    int64_t lParam = 0;
    std::vector<uint8_t> data;  // CopyData bytes

    bool operator==(const BusMessage&) const = default;
};

inline constexpr size_t kBusHeaderSize = 32;
inline constexpr size_t kBusMaxName = 255;
inline constexpr size_t kBusMaxSender = 255;
inline constexpr size_t kBusMaxData = 64 * 1024;
inline constexpr size_t kBusReplySize = 12;

enum class BusDecode { Ok, Incomplete, Malformed };

// The frame for a message; empty when the message cannot be carried (bad name, too long).
std::vector<uint8_t> EncodeBusMessage(const BusMessage& message);

// Size of the whole frame announced by a header of kBusHeaderSize bytes; 0 when the header
// is malformed.
size_t BusFrameSize(std::span<const uint8_t> header);

// Decodes exactly one frame. Incomplete when `bytes` is shorter than the frame, Malformed
// for anything else that is wrong (including trailing bytes).
BusDecode DecodeBusMessage(std::span<const uint8_t> bytes, BusMessage& out);

std::vector<uint8_t> EncodeBusReply(int64_t result);
bool DecodeBusReply(std::span<const uint8_t> bytes, int64_t& result);

// A window title as a socket file name: [A-Za-z0-9_-] and '.' (not leading) stay, every
// other byte becomes %XX (upper-case hex).
std::string EscapeBusTitle(std::string_view title);

}  // namespace quorix
