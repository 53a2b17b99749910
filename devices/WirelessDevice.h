#pragma once
// What the four device kinds share before their own Parts exist: reading the information
// block on connection, starting the light thread, and the power status read that feeds the
// power widget. Keyboards and mice (the wireless kinds) also check the receiver's link
// and honour the polling-pause flag that the main window sets while it is hidden.

#include "devices/ZentraUSBDevice.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quorix {

inline constexpr uint16_t kPowerStatusAddress = 0;
inline constexpr uint8_t kPowerStatusLength = 6;

class CZentraBasicDevice : public CZentraUSBDevice {
public:
    // wireless: keyboard and mouse (receiver checks and the polling-pause flag).
    CZentraBasicDevice(bool wireless, const char* keyLightContainer, std::shared_ptr<HidBackend> backend);

    void InitPage() override;
    void BuildPage() override;
    // Work queue: the information block (0x01, 0x03, 0x02) into the handover.
    int ConnectionIo() override;
    // UI thread: the information block taken over, the profile loaded and the page refreshed
    // (ConnectedProfileSteps), and the light thread started.
    void FinishConnection(int ioResult) override;
    // Reads the 6-byte status record (0x1A) and gives it to the power widget with byte 3 set
    // to the link's receiver flag.
    void ReadPowerStatus() override;
    // The two halves of ReadPowerStatus. On the work queue: the receiver's link (wireless
    // kinds), then the status record (0x1A) into `record` with byte 3 set to the link's
    // receiver flag; `record` is left alone unless the result is 1. On the UI thread: the
    // record to the power widget.
    int ReadPowerRecord(std::array<uint8_t, 64>& record);
    void ShowPowerStatus(const uint8_t* record, size_t length);
    int IsReceiverDeviceOnline() override;

    bool IsWireless() const { return wireless_; }
    void SetPollingPaused(bool paused) { pollingPaused_ = paused; }
    bool IsPollingPaused() const { return pollingPaused_; }
    int ConnectedCount() const { return connectedCount_; }

protected:
    // The profile part of a connection: LoadProfile, then RefreshPage. Without a profile the
    // LEDs show a spectrum cycle.
    virtual void ConnectedProfileSteps();

private:
    bool wireless_;
    // The information block ConnectionIo read, until FinishConnection takes it (a later read
    // replaces one not yet taken).
    std::mutex handoverLock_;
    std::optional<DeviceInfoBlock> readInfo_;
    const char* keyLightContainer_;
    std::atomic<bool> pollingPaused_{false};
    int connectedCount_ = 0;
};

}  // namespace quorix
