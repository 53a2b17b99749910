#pragma once
// Captured bytes to 10 ms packets: 16-bit little-endian signed values, two channels
// interleaved as they lie, 960 values (480 frames at 48 kHz) a packet. What does not fill a
// packet (an odd byte too) waits for the next fragment; a hole in the capture is silence.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorix {

inline constexpr unsigned kCaptureRate = 48000;
inline constexpr unsigned kCaptureChannels = 2;
inline constexpr size_t kPacketValues = kCaptureRate / 100 * kCaptureChannels;  // 960
inline constexpr size_t kCaptureFrameBytes = kCaptureChannels * 2;

class PcmPacketizer {
public:
    using Packet = std::array<int16_t, kPacketValues>;
    using PacketFn = std::function<void(const Packet&)>;

    explicit PcmPacketizer(PacketFn onPacket) : onPacket_(std::move(onPacket)) {}

    // Bytes as the capture gave them; every packet they complete goes to the callback.
    void AddBytes(const uint8_t* bytes, size_t count);
    // A hole of `count` bytes: that much silence.
    void AddHole(size_t count);
    // Forgets a partial packet (a new stream starts).
    void Reset();
    size_t PendingValues() const { return fill_; }

private:
    void AddByte(uint8_t b);
    PacketFn onPacket_;
    Packet packet_{};
    size_t fill_ = 0;
    bool haveLow_ = false;
    uint8_t low_ = 0;
};

}  // namespace quorix
