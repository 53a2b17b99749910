// The message bus decoder takes bytes from any local program: it must never crash, and
// whatever it accepts must encode back to the same bytes.

#include <cstdint>
#include <cstring>

#include "platform/BusWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    if (size >= quorix::kBusHeaderSize) {
        size_t frame = quorix::BusFrameSize(bytes.first(quorix::kBusHeaderSize));
        if (frame != 0 && (frame < quorix::kBusHeaderSize || frame > quorix::kBusHeaderSize + 255 + 255 + quorix::kBusMaxData))
            __builtin_trap();
    }
    quorix::BusMessage message;
    if (quorix::DecodeBusMessage(bytes, message) == quorix::BusDecode::Ok) {
        std::vector<uint8_t> again = quorix::EncodeBusMessage(message);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
    }
    int64_t result = 0;
    quorix::DecodeBusReply(bytes, result);
    return 0;
}
