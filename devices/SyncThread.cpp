// Sync threads: one per open notification channel, reading the device's consumer
// notifications. A stop cancels the blocked read, so the thread ends within its wait.

#include "devices/ZentraUSBDevice.h"
#include "platform/ThreadName.h"

#include "platform/DebugSink.h"

namespace quorix {

// Channel 0 reads ChannelA and channel 1 reads ChannelB; any other channel returns false without
// starting. A thread already running on the channel is stopped first, so a second start replaces
// it.
bool CZentraUSBDevice::StartSyncThread(int channel) {
    if (channel < 0 || channel > 1) return false;
    if (syncThreads_[size_t(channel)].IsRunning()) StopSyncThread(channel);
    HidChannel& ch = channel == 0 ? notificationLink_.ChannelA() : notificationLink_.ChannelB();
    return syncThreads_[size_t(channel)].Start([this, channel, &ch](const StopEvent& stop) {
        NameThisThread("quorix-events");
        uint8_t report[kReportLength];
        // Wait(1) paces the loop at about a millisecond and tests the stop event once per pass; a
        // closed channel or a failed read loops back here instead of ending the thread.
        while (!stop.Wait(1)) {
            if (!ch.IsOpen()) continue;
            size_t n = 0;
            if (!ch.Read(report, sizeof report, &n, kHidInfinite)) continue;
            // A stop cancels the blocked Read, so this test keeps a report cut short by the cancel
            // from reaching OnSyncEvent.
            if (stop.IsSet()) break;
            ch.UnpackInputReport(report, n);
            const uint16_t code = ch.FirstInputUsage();
            DebugOutput("接收到自动添加设备的同步信息要求  TEST");
            OnSyncEvent(channel, code);
        }
        DebugOutput(SyncThreadExitText());
    });
}

WorkerThread::StopResult CZentraUSBDevice::StopSyncThread(int channel) {
    if (channel < 0 || channel > 1) return WorkerThread::StopResult::NotRunning;
    HidChannel& ch = channel == 0 ? notificationLink_.ChannelA() : notificationLink_.ChannelB();
    // The wake function cancels the channel's pending read, so the body returns to its stop test
    // within the wait.
    return syncThreads_[size_t(channel)].Stop(SyncThreadStopWaitMs(), [&ch] { ch.Cancel(); });
}

bool CZentraUSBDevice::IsSyncThreadRunning(int channel) const {
    return channel >= 0 && channel <= 1 && syncThreads_[size_t(channel)].IsRunning();
}

void CZentraUSBDevice::OnSyncEvent(int /*channel*/, uint16_t code) {
    // Only the settings-changed usage acts, by asking for the device-changed UI timer; any other
    // code is ignored.
    if (code == kEventSettingsChanged) {
        DebugOutput("接收到自动添加设备的同步信息要求");
        RequestUiTimer(kTimerDeviceChanged, DeviceChangedTimerMs());
    }
}

}  // namespace quorix
