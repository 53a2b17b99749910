/*
 * Runs the checks before a screen upload and the upload itself over a DeviceLink.
 * UploadScreenFrames walks a fixed chain (open the configuration bracket, write the profile's
 * settings record with the screen bytes set, prepare, stream the data as 0x21 packets) and stops
 * at the first failure or cancel, but always closes the bracket afterwards. The first failing
 * command and its code go into the result. LongOperationScope keeps the link's long time-outs
 * switched on for exactly the lifetime of one upload.
 */
#include "devices/keyboard/screen/ScreenUpload.h"

#include "devices/keyboard/screen/ScreenModel.h"
#include "link/DeviceLink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace quorix {

namespace {

constexpr uint8_t kWriteScreen = 0x21;
constexpr uint8_t kPrepareScreen = 0x23;
// Data bytes per 0x21 packet; they start at request byte 8.
constexpr size_t kScreenPacketBytes = 56;
constexpr int kPauseAfterFirstPacketMs = 500;

// Sets the link's long-operation time-outs for one upload and puts the old state back
// however the upload ends. Other links keep their own flag.
class LongOperationScope {
public:
    // The old flag is read before anything is set, so the destructor can put back whatever the
    // link had, even if it was already on.
    LongOperationScope(DeviceLink& link, bool on) : link_(link), on_(on), old_(link.LongOperation()) {
        if (on_) link_.SetLongOperation(true);
    }
    // When `on` was false nothing was changed, so nothing is put back.
    ~LongOperationScope() {
        if (on_) link_.SetLongOperation(old_);
    }
    LongOperationScope(const LongOperationScope&) = delete;
    LongOperationScope& operator=(const LongOperationScope&) = delete;

private:
    DeviceLink& link_;
    bool on_;
    bool old_;
};

// Byte 7 of the reply carries the keyboard's status; any value other than 0xFF or 0xFE counts as
// success.
int StatusOf(const std::array<uint8_t, kReportLength>& reply) {
    if (reply[7] == 0xFF) return kResultStatusFF;
    if (reply[7] == 0xFE) return kResultStatusFE;
    return kResultOk;
}

// One 0x21 packet: n bytes at the 24-bit address, under the command lock as every ordinary
// command packet.
int SendScreenPacket(DeviceLink& link, uint32_t address, const uint8_t* data, size_t n) {
    // Layout: report id at 0, command at 3, length at 4, address little-endian in 5–7, data from
    // 8. For example, offset 112 gives address bytes 0x70, 0x00, 0x00.
    std::array<uint8_t, kReportLength> request{};
    request[0] = kCommandReportId;
    request[3] = kWriteScreen;
    request[4] = uint8_t(n);
    request[5] = uint8_t(address);
    request[6] = uint8_t(address >> 8);
    request[7] = uint8_t(address >> 16);
    std::memcpy(request.data() + 8, data, n);
    // The checksum is filled only after every other byte is in place, because it covers them.
    FillChecksum(request.data());
    std::array<uint8_t, kReportLength> reply{};
    int result;
    {
        // The lock is held only for the exchange, so other commands can run between packets.
        std::lock_guard lock(link.CommandLock());
        result = link.Exchange(request.data(), request.size(), reply.data(), reply.size(), nullptr);
    }
    // A transport failure is returned as it is; the reply's status byte is examined only when the
    // exchange itself succeeded.
    return result == kResultOk ? StatusOf(reply) : result;
}

}  // namespace

// The checks run in order: receiver, then device limit, then confirmation. So a confirmed job over
// the limit still gets OverDeviceLimit, and a job over the limit is never asked to be confirmed.
ScreenUploadCheck CheckScreenUpload(unsigned frameCount, bool receiver, unsigned deviceFrameLimit, bool confirmed) {
    if (receiver) return ScreenUploadCheck::Receiver;
    if (frameCount > deviceFrameLimit) return ScreenUploadCheck::OverDeviceLimit;
    if (frameCount > kScreenConfirmFrames && !confirmed) return ScreenUploadCheck::NeedsConfirmation;
    return ScreenUploadCheck::Ok;
}

ScreenUploadResult UploadScreenFrames(DeviceLink& link, const ScreenUploadJob& job, const ScreenUploadProgress& progress,
                                      const std::atomic<bool>* cancel, const std::function<void(int ms)>& sleep) {
    ScreenUploadResult out;
    // Later calls overwrite earlier ones, but after the first failure no further step runs except
    // the bracket close, and that one is recorded only when nothing failed before it.
    auto fail = [&](uint8_t command, int result) {
        out.failedCommand = command;
        out.result = result;
    };
    // This returns before the bracket is opened, so EndConfiguration is not sent either.
    if (link.IsReceiver()) {  // nothing is sent over the receiver
        out.result = kResultNoReply;
        return out;
    }
    // A null `cancel` never cancels.
    auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
    // Built before BeginConfiguration and destroyed at return, so EndConfiguration also runs with
    // the long time-outs.
    const LongOperationScope longOperation(link, job.longOperation);

    int r = link.BeginConfiguration();
    if (r != kResultOk) {
        fail(0x01, r);
    } else {
        SettingsRecord record = job.record;
        record[kScreenRecordMode] = kScreenRecordModeUploaded;
        // The record byte caps the count: 300 frames are recorded as 255.
        record[kScreenRecordFrames] = uint8_t(std::min(job.frameCount, 255u));
        if (cancelled()) {
            out.cancelled = true;
        } else if ((r = link.WriteSettings(uint16_t(job.profile * kSettingsRecordStride), record.data(),
                                           record.size())) != kResultOk) {
            fail(0x06, r);
        } else if (cancelled()) {
            out.cancelled = true;
        } else if ((r = link.PrepareScreenUpload()) != kResultOk) {
            fail(kPrepareScreen, r);
        } else {
            const size_t total = job.data.size();
            int shown = -1;
            for (size_t pos = 0; pos < total;) {
                if (cancelled()) {
                    out.cancelled = true;
                    break;
                }
                // The last packet carries what is left: 130 bytes go as 56, 56 and 18.
                const size_t n = std::min(kScreenPacketBytes, total - pos);
                // The address is the byte offset into the stream; only its low 24 bits reach the
                // packet.
                r = SendScreenPacket(link, uint32_t(pos), job.data.data() + pos, n);
                if (r != kResultOk) {
                    fail(kWriteScreen, r);
                    break;
                }
                // The pause follows only a first packet that succeeded; a failing first packet
                // breaks out before it.
                if (pos == 0) {
                    // The keyboard clears its frame memory after the first packet.
                    if (sleep)
                        sleep(kPauseAfterFirstPacketMs);
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseAfterFirstPacketMs));
                }
                pos += n;
                // Counts only packets the keyboard accepted, so on failure or cancel it shows how
                // far the stream got.
                out.bytesSent = pos;
                // `shown` starts at -1, so the first packet always reports. After that, the
                // callback fires only when the percent changes. With empty data the loop never
                // runs and there is no report.
                const int percent = ScreenPercent(pos, total);
                if (percent != shown && progress) {
                    shown = percent;
                    progress(pos, total);
                }
            }
        }
    }
    // The bracket is closed whatever happened inside it.
    r = link.EndConfiguration();
    // A failed close is recorded only when nothing failed earlier; a cancelled run can therefore
    // still end with failedCommand 0x02.
    if (r != kResultOk && out.failedCommand == 0) fail(0x02, r);
    return out;
}

}  // namespace quorix
