#include "link/DeviceLink.h"

#include "link/HexTrace.h"
#include "platform/DebugSink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace quorix {

namespace {

std::mutex gTimeoutsMutex;
LinkTimeouts gDefaultTimeouts;

int Ms(std::chrono::milliseconds d) {
    return int(std::clamp<std::chrono::milliseconds::rep>(d.count(), 0, 24 * 3600 * 1000));
}
// More than the kernel's queue of 64 reports, for reports that arrive while we discard.
constexpr int kMaxDiscarded = 128;

// The trace line of a report. A macro write (0x15) and its replies carry recorded keys: only
// the report id, the command and the address, length and status bytes (0, 3-7) are shown.
std::string TraceLine(const uint8_t* bytes, size_t length) {
    std::string line = HexTraceLine(bytes, length);
    if (length <= 3 || bytes[3] != 0x15) return line;
    for (size_t i = 0; 2 * i + i / 4 + 1 < line.size(); ++i) {
        const size_t at = 2 * i + i / 4;  // a space after every four bytes
        if (i == 1 || i == 2 || i >= 8) line[at] = line[at + 1] = 'x';
    }
    return line;
}

}  // namespace

uint16_t Checksum(const uint8_t* report) {
    unsigned sum = 0;
    for (size_t i = 3; i < kReportLength; ++i) sum += report[i];
    return uint16_t(sum);
}

void FillChecksum(uint8_t* report) {
    const uint16_t sum = Checksum(report);
    report[1] = uint8_t(sum);
    report[2] = uint8_t(sum >> 8);
}

DeviceLink::DeviceLink() = default;

DeviceLink::DeviceLink(std::shared_ptr<HidBackend> backend) : channelA_(backend), channelB_(backend) {}

DeviceLink::~DeviceLink() {
    channelA_.Close();
    channelB_.Close();
}

int DeviceLink::SetBlockLength(uint16_t length) {
    if (length > 512) return 0;
    blockLength_ = length;
    return 1;
}

void DeviceLink::SetConnectionType(int type) {
    if (type == 2) {
        receiver_ = true;
        chunkSize_ = 24;
    } else {
        receiver_ = false;
        chunkSize_ = 56;
    }
}

void DeviceLink::SetDefaultTimeouts(const LinkTimeouts& timeouts) {
    std::lock_guard lock(gTimeoutsMutex);
    gDefaultTimeouts = timeouts;
}

LinkTimeouts DeviceLink::DefaultTimeouts() {
    std::lock_guard lock(gTimeoutsMutex);
    return gDefaultTimeouts;
}

void DeviceLink::ResetDefaultTimeouts() { SetDefaultTimeouts(LinkTimeouts{}); }

void DeviceLink::SetTimeouts(const LinkTimeouts& timeouts) {
    std::lock_guard lock(timeoutsMutex_);
    timeouts_ = timeouts;
}

void DeviceLink::UseDefaultTimeouts() {
    std::lock_guard lock(timeoutsMutex_);
    timeouts_.reset();
}

LinkTimeouts DeviceLink::Timeouts() const {
    {
        std::lock_guard lock(timeoutsMutex_);
        if (timeouts_) return *timeouts_;
    }
    return DefaultTimeouts();
}

void DeviceLink::SetSleepFunction(std::function<void(int ms)> sleep) { sleep_ = std::move(sleep); }

void DeviceLink::Sleep(int ms) {
    if (sleep_)
        sleep_(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int DeviceLink::Exchange(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                         size_t* bytesOut) {
    return Run(false, request, requestLength, reply, replyLength, bytesOut, nullptr);
}

int DeviceLink::ExchangeFast(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                             size_t* bytesOut) {
    return Run(true, request, requestLength, reply, replyLength, bytesOut, nullptr);
}

void DeviceLink::CancelExchanges() {
    cancelled_ = true;  // before the wake-up, so an exchange woken sees it
    channelA_.Cancel();
    channelB_.Cancel();
}

void DeviceLink::DiscardStaleReplies(HidChannel& channel) {
    uint8_t stale[kReportLength];
    size_t n = 0;
    // Until a read finds nothing twice: the first empty read may only have used up a cancel
    // left on the channel, with stale replies still behind it.
    int empty = 0;
    for (int i = 0; i < kMaxDiscarded && empty < 2; ++i) {
        if (channel.Read(stale, sizeof stale, &n, 0) != 1) {
            ++empty;
            continue;
        }
        DebugOutput("discarded stale reply");
        DebugOutput(TraceLine(stale, n));
    }
}

int DeviceLink::Run(bool fast, const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                    size_t* bytesOut, bool* matched) {
    ++busy_;
    if (bytesOut) *bytesOut = 0;
    if (matched) *matched = false;
    if (!open_ || cancelled_) {
        --busy_;
        return kResultNoReply;
    }
    std::array<uint8_t, kReportLength> out{};
    if (request) std::memcpy(out.data(), request, std::min(requestLength, kReportLength));
    if (!fast) {
        DebugOutput("命令");
        DebugOutput(TraceLine(out.data(), out.size()));
    }
    const bool receiver = receiver_;
    HidChannel& channel = receiver ? channelB_ : channelA_;
    const LinkTimeouts timeouts = Timeouts();
    int writeTimeout, readTimeout;
    if (fast) {
        writeTimeout = readTimeout = Ms(receiver ? timeouts.fastReceiver : timeouts.fastWired);
    } else {
        writeTimeout = Ms(receiver ? timeouts.writeReceiver : timeouts.writeWired);
        readTimeout = Ms(receiver           ? timeouts.readReceiver
                         : LongOperation() ? timeouts.readWiredLong
                                           : timeouts.readWired);
    }

    // One lock over the write and the reads: were it released in between, another
    // exchange could read this request's reply as an unmatched one and drop it.
    std::array<uint8_t, kReportLength> in{};
    size_t got = 0;
    int result = kResultNoReply;
    {
        std::lock_guard lock(exchangeLock_);
        // The drain also takes up a channel cancel left over from an earlier exchange.
        DiscardStaleReplies(channel);
        if (cancelled_) {
            --busy_;
            return kResultNoReply;
        }
        if (channel.Write(out.data(), out.size(), nullptr, writeTimeout) <= 0) {
            --busy_;
            return kResultWriteFailed;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (cancelled_) {
                result = kResultNoReply;
                got = 0;
                break;
            }
            result = channel.Read(in.data(), in.size(), &got, readTimeout);
            if (result != 1) break;                 // no reply: nothing more to wait for
            if (in[3] == out[3]) break;             // the reply to this request
            if (receiver && in[3] == 0xAA) {        // the receiver cannot reach the device
                result = kResultUnreachable;
                break;
            }
            if (!fast) {
                DebugOutput("reply for another command");
                DebugOutput(TraceLine(in.data(), in.size()));
            }
        }
    }
    if (!fast) {
        DebugOutput("返回");
        DebugOutput(TraceLine(in.data(), in.size()));
    }
    if (got) {
        if (reply) std::memcpy(reply, in.data(), std::min(replyLength, kReportLength));
        if (matched) *matched = result == 1 && in[3] == out[3];
    }
    if (bytesOut) *bytesOut = got;
    --busy_;
    return result;
}

}  // namespace quorix
