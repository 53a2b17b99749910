#pragma once
// A device's pair of command channels (A wired, B receiver) with its flags, chunk size,
// block length and four locks, and the command protocol spoken over it: 64-byte request and
// reply reports with a 16-bit checksum, one operation per command.
//
// Request: byte 0 report id 4, bytes 1-2 checksum (sum of bytes 3..63, little-endian),
// byte 3 command, byte 4 payload length, bytes 5-6 address (byte 7: third address byte of
// command 0x21), bytes 8.. data. Reply: byte 3 command, byte 7 status (0xFF, 0xFE errors),
// bytes 8.. data.
//
// One exchange holds the exchange lock from its write to its last reply read, so that no
// other exchange on the link can take its reply for an unmatched one and drop it.
//
// Stale replies: the kernel keeps up to 64 input reports queued per open handle, so a reply
// that comes after its request timed out would wait there and answer the next request of the
// same command. Before it writes, an exchange therefore discards what is queued on the
// channel (reads with time-out 0, each traced as "discarded stale reply" and its hex line).
// Under the lock no other exchange is waiting for a reply, so nothing wanted is discarded.

#include "link/HidChannel.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorix {

// Command result codes.
constexpr int kResultOk = 1;
constexpr int kResultNoReply = 0;            // link not open, or no reply
constexpr int kResultWriteFailed = -1;
constexpr int kResultUnreachable = -101;     // the receiver answered 0xAA: wireless device not reachable
constexpr int kResultStatusFF = -102;
constexpr int kResultStatusFE = -103;
constexpr int kResultForeignReply = -104;    // a read's reply was for another command: nothing copied
constexpr int kResultBadPage = -201;

constexpr size_t kReportLength = 64;
constexpr uint8_t kCommandReportId = 4;

// Messages a command operation sends to its progress window.
constexpr unsigned kMsgScreenUploadProgress = 0x4901;  // wParam 0: lParam percent; wParam 1: done
// How the link reaches a window without knowing windows: the application routes these.
using MessageSink = std::function<void(unsigned msg, uintptr_t wParam, intptr_t lParam)>;

// How long an exchange waits for each step. The defaults are the protocol's figures; tests
// of a silent device set short ones so that its failures come in milliseconds.
//   Exchange:     write wired / receiver; reads wired (readWiredLong while the long-operation
//                 flag is set) / receiver.
//   ExchangeFast: fastWired / fastReceiver for the write and for each read.
struct LinkTimeouts {
    using ms = std::chrono::milliseconds;
    ms writeWired{1000};
    ms writeReceiver{5000};
    ms readWired{5000};
    ms readWiredLong{50000};
    ms readReceiver{5000};
    ms fastWired{1000};
    ms fastReceiver{500};

    // Every wait the same length.
    static LinkTimeouts All(ms wait) { return {wait, wait, wait, wait, wait, wait, wait}; }
    bool operator==(const LinkTimeouts&) const = default;
};

// Fills bytes 1-2 of a 64-byte request with the checksum of bytes 3..63.
void FillChecksum(uint8_t* report);
uint16_t Checksum(const uint8_t* report);

class DeviceLink {
public:
    DeviceLink();
    // Both channels on this backend instead of the process-wide default.
    explicit DeviceLink(std::shared_ptr<HidBackend> backend);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    HidChannel& ChannelA() { return channelA_; }  // wired
    HidChannel& ChannelB() { return channelB_; }  // receiver

    // Held from one request's write to its last reply read; also while channels are replaced.
    std::mutex& ExchangeLock() { return exchangeLock_; }
    // Held per packet by the ordinary commands.
    std::mutex& CommandLock() { return commandLock_; }
    // Held per packet by the light-data commands 0x0B and 0x12.
    std::mutex& LightLock() { return lightLock_; }
    // Not taken by commands; on a notification link it guards the replacement of channel B.
    std::mutex& ChannelBLock() { return channelBLock_; }

    bool IsOpen() const { return open_; }
    void SetOpen(bool open) { open_ = open; }
    bool LightStreamSuspended() const { return lightStreamSuspended_; }
    void SetLightStreamSuspended(bool suspended) { lightStreamSuspended_ = suspended; }
    bool IsReceiver() const { return receiver_; }
    uint8_t ChunkSize() const { return chunkSize_; }
    uint16_t BlockLength() const { return blockLength_; }
    // 1 while an exchange runs on the link (counted, so overlapping exchanges keep it set).
    uint8_t Busy() const { return busy_ > 0 ? 1 : 0; }
    // Light-frame packets (0x12) skipped so far because another exchange was running: the
    // frame they belonged to did not reach the device, although its write counted as success.
    uint64_t DroppedLightPackets() const { return droppedLightPackets_; }

    // More than 512 is refused (0, unchanged); otherwise stored (1).
    int SetBlockLength(uint16_t length);
    // 2: receiver (channel B, 24-byte chunks); anything else: wired (channel A, 56-byte chunks).
    void SetConnectionType(int type);

    // This link's long-operation flag: its reads on channel A wait readWiredLong (50000 ms)
    // instead of readWired (5000 ms). Per link, so a long screen upload to one keyboard never
    // slows the failure of another device's exchange.
    void SetLongOperation(bool on) { longOperation_ = on; }
    bool LongOperation() const { return longOperation_; }

    // Time-outs. A link without its own set uses the process-wide default, read at each
    // exchange, so a default set after the link was made applies to it too.
    static void SetDefaultTimeouts(const LinkTimeouts& timeouts);
    static LinkTimeouts DefaultTimeouts();
    static void ResetDefaultTimeouts();  // back to the protocol's figures
    void SetTimeouts(const LinkTimeouts& timeouts);
    void UseDefaultTimeouts();           // forget this link's own set
    LinkTimeouts Timeouts() const;       // the set the next exchange uses

    // How the operations wait (10 ms before 0x02, 500 ms after the first 0x21 packet).
    // Default: sleep on the calling thread.
    void SetSleepFunction(std::function<void(int ms)> sleep);

    // One request and its reply. The request is padded with zeros or cut to 64 bytes; the
    // reply (up to replyLength bytes) is copied to `reply` when one was read (result 1 or
    // -101); with no reply the buffer is left as it was. Returns a result code. A reply for
    // another command, read past once, is returned as it is (result 1): the caller judges it.
    int Exchange(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength, size_t* bytesOut);
    // The same with the fast time-outs (500 ms receiver, 1000 ms wired) and no trace.
    int ExchangeFast(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength, size_t* bytesOut);

    // Ends the link's exchanges for good, for the tear-down of a device's work: those running
    // now (also those waiting for the exchange lock) return 0 (-1 when their write was cut) at
    // their next step, the wait they are in woken; every exchange begun afterwards returns 0
    // at once and sends nothing. For good, because a job between two exchanges when the cancel
    // comes would otherwise go on to the next one and wait out its time-out. A channel's own
    // Cancel wakes only the wait in progress.
    void CancelExchanges();

    // Commands. Each returns a result code; data arguments are moved as bytes only. A read
    // writes its output only when it succeeded as a whole; a read whose reply was for another
    // command fails with kResultForeignReply. A write keeps an unmatched reply's result.
    int BeginConfiguration();                                                      // 0x01
    int EndConfiguration();                                                        // 0x02
    int ReadDeviceInfo(uint8_t* out37);                                            // 0x03, 37 bytes
    int ReadSettings(uint16_t offset, uint8_t* out, size_t length);               // 0x05
    int WriteSettings(uint16_t offset, const uint8_t* data, size_t length);       // 0x06
    int ReadKeyTable(uint8_t* out);                                                // 0x07, BlockLength() bytes
    int WriteKeyTable(unsigned page, const uint8_t* data);                         // 0x09, BlockLength() bytes
    int ReadKeyColours(unsigned b, unsigned c, uint8_t* out, size_t length);      // 0x0A, address b * c
    int WriteKeyColours(unsigned b, unsigned c, const uint8_t* data, size_t length);  // 0x0B, light lock
    int WriteLightFrame(const uint8_t* data, size_t length);                       // 0x12, light lock, fast
    int WriteMacros(const uint8_t* data, size_t length);                           // 0x15
    int WriteRecoilData(const uint8_t* data, size_t length);                       // 0x17, 56-byte chunks, no lock
    int ReadStatus(uint16_t address, uint8_t count, uint8_t* out);                 // 0x1A, count <= 56
    int ReadKeyAttributes(uint8_t* out);                                           // 0x1B, BlockLength() / 3 bytes
    int HostLightControlOn();                                                      // 0x1C
    int WriteScreenData(const uint8_t* data, size_t length, const MessageSink& progress);  // 0x21
    int PrepareScreenUpload();                                                     // 0x23
    int QueryReceiverLink();                                                       // 0xAA

private:
    enum class Lock { Command, Light, None };
    struct Transfer {
        uint8_t code = 0;
        size_t total = 0;
        uint32_t base = 0;
        const uint8_t* in = nullptr;   // writes
        uint8_t* out = nullptr;        // reads
        Lock lock = Lock::Command;
        unsigned fixedChunk = 0;       // 0: the link's chunk size
        bool fast = false;             // ExchangeFast, dropping packets while busy
        bool address24 = false;        // 0x21: bytes 5-7 = pos
        const MessageSink* progress = nullptr;
    };

    // `matched`, when given: whether the reply returned was for this request's command.
    int Run(bool fast, const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
            size_t* bytesOut, bool* matched);
    void DiscardStaleReplies(HidChannel& channel);
    int RunTransfer(const Transfer& t);
    // A reply buffer makes it a read: a reply for another command fails it.
    int Single(uint8_t code, uint8_t byte4, uint16_t address, std::array<uint8_t, kReportLength>* replyOut);
    std::mutex* LockFor(Lock lock);
    void Sleep(int ms);

    HidChannel channelA_;
    HidChannel channelB_;
    std::mutex exchangeLock_;
    std::mutex commandLock_;
    std::mutex lightLock_;
    std::mutex channelBLock_;
    std::atomic<uint16_t> blockLength_{512};
    std::atomic<int> busy_{0};
    std::atomic<bool> cancelled_{false};  // CancelExchanges was called
    std::atomic<uint64_t> droppedLightPackets_{0};
    std::atomic<bool> open_{false};
    std::atomic<bool> lightStreamSuspended_{false};
    std::atomic<bool> longOperation_{false};
    std::atomic<bool> receiver_{false};
    std::atomic<uint8_t> chunkSize_{24};
    std::function<void(int)> sleep_;
    mutable std::mutex timeoutsMutex_;
    std::optional<LinkTimeouts> timeouts_;
};

// Sets the process-wide default time-outs for its lifetime and puts back the previous ones
// (tests: `ScopedLinkTimeouts fast(LinkTimeouts::All(std::chrono::milliseconds(50)));`).
class ScopedLinkTimeouts {
public:
    explicit ScopedLinkTimeouts(const LinkTimeouts& timeouts) : previous_(DeviceLink::DefaultTimeouts()) {
        DeviceLink::SetDefaultTimeouts(timeouts);
    }
    ~ScopedLinkTimeouts() { DeviceLink::SetDefaultTimeouts(previous_); }
    ScopedLinkTimeouts(const ScopedLinkTimeouts&) = delete;
    ScopedLinkTimeouts& operator=(const ScopedLinkTimeouts&) = delete;

private:
    LinkTimeouts previous_;
};

}  // namespace quorix
