// The command operations of DeviceLink: packet building, chunking, locks and result codes.
#include "link/DeviceLink.h"

#include "platform/DebugSink.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorix {

namespace {

// Eight header bytes (report id, two checksum bytes, command, length and three address bytes)
// leave the rest of the report for data.
constexpr size_t kMaxPayload = kReportLength - 8;  // 56
constexpr int kPauseBeforeEndMs = 10;
constexpr int kPauseAfterFirstScreenPacketMs = 500;

// Starts from an all-zero report, so a short payload is zero-padded and byte 7 stays zero unless
// address24 is set.
std::array<uint8_t, kReportLength> BuildRequest(uint8_t code, uint8_t byte4, uint32_t address, bool address24,
                                                const uint8_t* data, size_t n) {
    std::array<uint8_t, kReportLength> r{};
    r[0] = kCommandReportId;
    r[3] = code;
    r[4] = byte4;
    r[5] = uint8_t(address);
    r[6] = uint8_t(address >> 8);
    if (address24) r[7] = uint8_t(address >> 16);
    // Copies at most 56 bytes, so nothing past the end of the report is written even when n is
    // larger.
    if (data && n) std::memcpy(r.data() + 8, data, std::min(n, kMaxPayload));
    // Comes last because the checksum covers bytes 3..63 and must include the command, length,
    // address and data already in place.
    FillChecksum(r.data());
    return r;
}

// Only byte 7 is judged; any value other than 0xFF or 0xFE counts as success, whichever command
// the reply was for.
int StatusResult(const std::array<uint8_t, kReportLength>& reply) {
    if (reply[7] == 0xFF) return kResultStatusFF;
    if (reply[7] == 0xFE) return kResultStatusFE;
    return kResultOk;
}

}  // namespace

// None yields null, so no per-packet lock is taken; Run still takes the exchange lock.
std::mutex* DeviceLink::LockFor(Lock lock) {
    switch (lock) {
    case Lock::Command: return &commandLock_;
    case Lock::Light: return &lightLock_;
    case Lock::None: return nullptr;
    }
    // Reached only for a value outside the three enumerators.
    return nullptr;
}

int DeviceLink::RunTransfer(const Transfer& t) {
    // A nonzero length with neither buffer sends nothing. A zero length skips the loop, reports
    // completion and returns success without sending a packet.
    if (t.total && !t.in && !t.out) return kResultNoReply;
    // A read fills the caller's buffer only once every packet has come back: a failed read
    // leaves it as it was.
    std::vector<uint8_t> staged(t.out ? t.total : 0);
    size_t pos = 0;
    while (pos < t.total) {
        // fixedChunk overrides the link's chunk size, which is read again for each packet. Either
        // value is clamped to 1..56, so a zero chunk size still moves one byte per packet.
        const size_t chunk = std::clamp<size_t>(t.fixedChunk ? t.fixedChunk : chunkSize_.load(), 1, kMaxPayload);
        // For example, a receiver chunk of 24 and a total of 60 give packets of 24, 24 and 12
        // bytes at positions 0, 24 and 48.
        const size_t n = std::min(chunk, t.total - pos);
        // Only the low 16 bits of base + pos are sent, e.g. base 0xFFF0 at pos 0x20 gives 0x0010.
        // Screen data sends pos itself in three bytes and ignores base.
        const uint32_t address = t.address24 ? uint32_t(pos) : uint32_t(t.base + pos) & 0xFFFF;
        const std::array<uint8_t, kReportLength> request =
            BuildRequest(t.code, uint8_t(n), address, t.address24, t.in ? t.in + pos : nullptr, n);
        std::array<uint8_t, kReportLength> reply{};
        int result;
        bool dropped = false, matched = false;
        {
            std::mutex* m = LockFor(t.lock);
            std::unique_lock<std::mutex> lock;
            if (m) lock = std::unique_lock<std::mutex>(*m);
            // Busy counts every exchange on the link, so a light packet is skipped even when the
            // running exchange holds the command lock rather than the light lock.
            if (t.fast && Busy()) {
                // Another exchange runs: a light frame is not worth waiting for.
                DebugOutput("放弃灯光数据");
                dropped = true;
                ++droppedLightPackets_;
                result = kResultOk;
            } else {
                result = Run(t.fast, request.data(), request.size(), reply.data(), reply.size(), nullptr, &matched);
            }
        }
        // Any failure ends the transfer at once: packets already sent stay sent, and a read's
        // buffer is left untouched.
        if (result != kResultOk) return result;
        if (!dropped) {
            // A reply for another command carries another command's bytes: never data for a read.
            if (t.out && !matched) return kResultForeignReply;
            const int status = StatusResult(reply);
            if (status != kResultOk) return status;
            if (t.out) std::memcpy(staged.data() + pos, reply.data() + 8, n);
        }
        // Applies only after the first screen-data packet and runs outside the lock, so other
        // commands can run during the pause.
        if (t.address24 && pos == 0) Sleep(kPauseAfterFirstScreenPacketMs);
        if (t.progress && *t.progress)
            (*t.progress)(kMsgScreenUploadProgress, 0, intptr_t((pos + n) * 100 / t.total));
        // Advance by what this packet carried: a connection switch that changes the chunk
        // size mid-transfer must not skip or repeat bytes.
        pos += n;
    }
    if (t.progress && *t.progress) (*t.progress)(kMsgScreenUploadProgress, 1, 0);
    // This is the only place the caller's buffer is written, after every packet has succeeded.
    if (t.out && t.total) std::memcpy(t.out, staged.data(), t.total);
    return kResultOk;
}

// Sends one data-less request under the command lock.
int DeviceLink::Single(uint8_t code, uint8_t byte4, uint16_t address, std::array<uint8_t, kReportLength>* replyOut) {
    const std::array<uint8_t, kReportLength> request = BuildRequest(code, byte4, address, false, nullptr, 0);
    std::array<uint8_t, kReportLength> reply{};
    int result;
    bool matched = false;
    {
        std::lock_guard lock(commandLock_);
        result = Run(false, request.data(), request.size(), reply.data(), reply.size(), nullptr, &matched);
    }
    if (result != kResultOk) return result;
    if (replyOut && !matched) return kResultForeignReply;
    if (replyOut) *replyOut = reply;
    // Without replyOut, the status byte of whatever reply came back decides the result, even a
    // reply for another command.
    return StatusResult(reply);
}

int DeviceLink::BeginConfiguration() { return Single(0x01, 0, 0, nullptr); }

int DeviceLink::EndConfiguration() {
    // The pause happens before the command lock is taken.
    Sleep(kPauseBeforeEndMs);
    return Single(0x02, 0, 0, nullptr);
}

// Reads from address 0; on a receiver link this takes a 24-byte packet and then a 13-byte one.
int DeviceLink::ReadDeviceInfo(uint8_t* out37) {
    Transfer t;
    t.code = 0x03;
    t.total = 37;
    t.out = out37;
    return RunTransfer(t);
}

int DeviceLink::ReadSettings(uint16_t offset, uint8_t* out, size_t length) {
    Transfer t;
    t.code = 0x05;
    t.total = length;
    t.base = offset;
    t.out = out;
    return RunTransfer(t);
}

int DeviceLink::WriteSettings(uint16_t offset, const uint8_t* data, size_t length) {
    Transfer t;
    t.code = 0x06;
    t.total = length;
    t.base = offset;
    t.in = data;
    return RunTransfer(t);
}

int DeviceLink::ReadKeyTable(uint8_t* out) {
    Transfer t;
    t.code = 0x07;
    t.total = blockLength_;
    t.out = out;
    return RunTransfer(t);
}

int DeviceLink::WriteKeyTable(unsigned page, const uint8_t* data) {
    // Only page 0 gets past this check, so base is always 0 below.
    if (page != 0) return kResultBadPage;
    Transfer t;
    t.code = 0x09;
    t.total = blockLength_;
    t.base = page * 512;
    t.in = data;
    return RunTransfer(t);
}

int DeviceLink::ReadKeyColours(unsigned b, unsigned c, uint8_t* out, size_t length) {
    Transfer t;
    t.code = 0x0A;
    t.total = length;
    // The product of b and c is only the start address, of which the low 16 bits are sent.
    t.base = b * c;
    t.out = out;
    return RunTransfer(t);
}

int DeviceLink::WriteKeyColours(unsigned b, unsigned c, const uint8_t* data, size_t length) {
    Transfer t;
    t.code = 0x0B;
    t.total = length;
    t.base = b * c;
    t.in = data;
    t.lock = Lock::Light;
    return RunTransfer(t);
}

int DeviceLink::WriteLightFrame(const uint8_t* data, size_t length) {
    Transfer t;
    t.code = 0x12;
    t.total = length;
    t.in = data;
    t.lock = Lock::Light;
    t.fast = true;
    return RunTransfer(t);
}

int DeviceLink::WriteMacros(const uint8_t* data, size_t length) {
    Transfer t;
    t.code = 0x15;
    t.total = length;
    t.in = data;
    return RunTransfer(t);
}

int DeviceLink::WriteRecoilData(const uint8_t* data, size_t length) {
    Transfer t;
    t.code = 0x17;
    t.total = length;
    t.in = data;
    // Moves in 56-byte packets whatever the connection type, with no per-packet lock.
    t.lock = Lock::None;
    t.fixedChunk = kMaxPayload;
    return RunTransfer(t);
}

int DeviceLink::ReadStatus(uint16_t address, uint8_t count, uint8_t* out) {
    // Capping at 56 keeps the copy from byte 8 inside the 64-byte reply; the capped count is also
    // sent as the length byte.
    count = uint8_t(std::min<size_t>(count, kMaxPayload));
    std::array<uint8_t, kReportLength> reply{};
    const int result = Single(0x1A, count, address, &reply);
    if (result != kResultOk) return result;
    if (out) std::memcpy(out, reply.data() + 8, count);
    return kResultOk;
}

int DeviceLink::ReadKeyAttributes(uint8_t* out) {
    Transfer t;
    t.code = 0x1B;
    // With the default block length of 512, this reads 170 bytes.
    t.total = blockLength_ / 3;
    t.out = out;
    return RunTransfer(t);
}

int DeviceLink::HostLightControlOn() { return Single(0x1C, 0, 0, nullptr); }

int DeviceLink::WriteScreenData(const uint8_t* data, size_t length, const MessageSink& progress) {
    Transfer t;
    t.code = 0x21;
    t.total = length;
    t.in = data;
    t.address24 = true;
    t.progress = &progress;
    return RunTransfer(t);
}

int DeviceLink::PrepareScreenUpload() { return Single(0x23, 0, 0, nullptr); }

int DeviceLink::QueryReceiverLink() {
    // On a wired link nothing is sent and the result is 1.
    if (!receiver_) return kResultOk;  // only the receiver is asked
    std::array<uint8_t, kReportLength> reply{};
    const int result = Single(0xAA, 0, 0, &reply);
    // Returns 1 only when a matching reply came back with status accepted and byte 8 equal to
    // 0xFF. Every failure, including a foreign reply, gives 0, so error codes are not passed on.
    return result == kResultOk && reply[8] == 0xFF ? 1 : 0;
}

}  // namespace quorix
