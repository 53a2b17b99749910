/*
 * Cuts a byte stream of little-endian 16-bit values into fixed-size packets and calls the callback
 * for each full one. A value whose two bytes arrive in different calls is put together once its
 * second byte comes.
 */
#include "editors/audio/AudioPackets.h"

#include <algorithm>

namespace quorix {

// A lone byte is held as the low half, and the next byte completes the value: 0xFE then 0xFF give
// 0xFFFE, which is -2.
void PcmPacketizer::AddByte(uint8_t b) {
    if (!haveLow_) {
        low_ = b;
        haveLow_ = true;
        return;
    }
    haveLow_ = false;
    packet_[fill_++] = int16_t(uint16_t(low_ | uint16_t(b) << 8));
    if (fill_ == kPacketValues) {
        fill_ = 0;
        if (onPacket_) onPacket_(packet_);
    }
}

void PcmPacketizer::AddBytes(const uint8_t* bytes, size_t count) {
    if (!bytes) return;
    size_t i = 0;
    // A byte held over from the last call pairs with this call's first byte before the bulk copy
    // starts.
    if (haveLow_ && count > 0) AddByte(bytes[i++]);
    // Whole values straight into the packet.
    while (count - i >= 2) {
        const size_t values = std::min((count - i) / 2, kPacketValues - fill_);
        for (size_t v = 0; v < values; ++v, i += 2)
            packet_[fill_ + v] = int16_t(uint16_t(bytes[i] | uint16_t(bytes[i + 1]) << 8));
        fill_ += values;
        if (fill_ == kPacketValues) {
            fill_ = 0;
            if (onPacket_) onPacket_(packet_);
        }
    }
    if (i < count) AddByte(bytes[i]);
}

void PcmPacketizer::AddHole(size_t count) {
    if (haveLow_ && count > 0) {
        AddByte(0);
        --count;
    }
    while (count >= 2) {
        const size_t values = std::min(count / 2, kPacketValues - fill_);
        std::fill_n(packet_.begin() + std::ptrdiff_t(fill_), values, int16_t(0));
        fill_ += values;
        count -= 2 * values;
        if (fill_ == kPacketValues) {
            fill_ = 0;
            if (onPacket_) onPacket_(packet_);
        }
    }
    if (count) AddByte(0);
}

// Drops the partial packet and any held byte. The old values stay in packet_, but they are
// overwritten before the next callback.
void PcmPacketizer::Reset() {
    fill_ = 0;
    haveLow_ = false;
}

}  // namespace quorix
