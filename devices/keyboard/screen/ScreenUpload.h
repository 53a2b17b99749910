#pragma once
// Sending screen frames to the keyboard: the checks before an upload and the upload itself,
// a plain function for whichever thread runs the keyboard's device work.
//
// The upload, on the cable only: 0x01; the settings record with byte 33 = 2 and byte 34 =
// the frame count (0x06); 0x23; the padded frames as one 0x21 stream (24-bit addresses from
// 0, a 500 ms pause after the first packet); 0x02, always, whatever happened before. It
// stops at the first failing command and reports its code, or before the next packet once
// `cancel` is set.

#include "devices/keyboard/KeyboardSettingsRecord.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quorix {

class DeviceLink;

// Record bytes the upload sets.
inline constexpr size_t kScreenRecordMode = 33;   // 2: show the uploaded frames
inline constexpr size_t kScreenRecordFrames = 34; // frames uploaded
inline constexpr uint8_t kScreenRecordModeUploaded = 2;

enum class ScreenUploadCheck {
    Ok,
    Receiver,           // uploads go over the cable only
    OverDeviceLimit,    // more frames than the keyboard takes (information byte 35)
    NeedsConfirmation,  // more than 50 frames: ask first, then upload with the long time-outs
};

// One check before anything is sent. `confirmed`: the user agreed to a long upload.
ScreenUploadCheck CheckScreenUpload(unsigned frameCount, bool receiver, unsigned deviceFrameLimit, bool confirmed);

struct ScreenUploadJob {
    std::vector<uint8_t> data;        // the padded frames in device format, in order
    unsigned frameCount = 1;
    SettingsRecord record{};          // the settings record as the keyboard's writer builds it
    unsigned profile = 0;             // the record goes to profile x 64
    bool longOperation = false;       // long read time-outs for this upload (many frames)
};

struct ScreenUploadResult {
    int result = 1;             // 1 (kResultOk), or the failing command's result code
    uint8_t failedCommand = 0;  // 0x01, 0x06, 0x23, 0x21 or 0x02; 0 when none failed
    bool cancelled = false;     // stopped by `cancel` (result stays 1 unless 0x02 failed)
    size_t bytesSent = 0;       // 0x21 bytes the keyboard took
    bool Ok() const { return result == 1 && !cancelled; }
};

// Called from the uploading thread with (bytes sent, total) each time the percent changes.
using ScreenUploadProgress = std::function<void(size_t sent, size_t total)>;

// `sleep` replaces the pause after the first packet (tests, benchmarks); default: sleeps.
ScreenUploadResult UploadScreenFrames(DeviceLink& link, const ScreenUploadJob& job,
                                      const ScreenUploadProgress& progress = {},
                                      const std::atomic<bool>* cancel = nullptr,
                                      const std::function<void(int ms)>& sleep = {});

}  // namespace quorix
