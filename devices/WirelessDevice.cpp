/*
 * Shared connection and power-status work for the device kinds. ConnectionIo reads the information
 * block inside a configuration session and leaves it in a mutex-guarded handover slot.
 * FinishConnection later empties that slot and copies the block into InfoBlock only when the I/O
 * result was OK, then loads the profile and starts the light thread. The power read is split the
 * same way: ReadPowerRecord talks to the link and ShowPowerStatus passes the record to the power
 * widget. The wireless flag adds the receiver-link query and the polling pause.
 */
#include "devices/WirelessDevice.h"

#include "platform/DebugSink.h"
#include "ui/program/MpDevicePowerUI.h"

namespace quorix {

CZentraBasicDevice::CZentraBasicDevice(bool wireless, const char* keyLightContainer,
                                       std::shared_ptr<HidBackend> backend)
    : CZentraUSBDevice(std::move(backend)), wireless_(wireless), keyLightContainer_(keyLightContainer) {}

void CZentraBasicDevice::InitPage() { BuildPage(); }

void CZentraBasicDevice::BuildPage() {
    CollectButtons(FindControl(keyLightContainer_));
    SetUpPageItems();
}

int CZentraBasicDevice::ConnectionIo() {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    int r = link.BeginConfiguration();
    if (r != kResultOk) return r;
    DeviceInfoBlock info;
    r = link.ReadDeviceInfo(info.bytes.data());
    // EndConfiguration runs whether or not the read succeeded, so a failed read still closes the
    // configuration session it opened.
    link.EndConfiguration();
    if (r != kResultOk) return r;
    std::lock_guard lock(handoverLock_);
    readInfo_ = info;
    return kResultOk;
}

void CZentraBasicDevice::FinishConnection(int ioResult) {
    // The count goes up before the link check, so ConnectedCount also includes connections dropped
    // because the link has closed.
    ++connectedCount_;
    std::optional<DeviceInfoBlock> info;
    {
        std::lock_guard lock(handoverLock_);
        // Swapping empties the slot, so each block is taken at most once, and a failed I/O still
        // clears any block left from an earlier read.
        info.swap(readInfo_);
    }
    if (!CommandLink().IsOpen()) return;
    if (ioResult == kResultOk && info) InfoBlock() = *info;
    ConnectedProfileSteps();
    StartLightThread();
}

void CZentraBasicDevice::ConnectedProfileSteps() {
    LoadProfile();
    RefreshPage();
    // No profile could be read (no data folder): a spectrum cycle rather than dark LEDs. A
    // stored mode 0 is a real mode of some kinds, so only a device without a profile gets it.
    if (!IsProfileLoaded()) {
        LightSetting setting;
        setting.mode = 1;
        setting.brightness = 5;
        setting.speed = 2;
        setting.direction = 1;
        SetLightSetting(setting);
    }
}

void CZentraBasicDevice::ReadPowerStatus() {
    // Only a wireless device skips the read while paused; a wired one ignores the flag.
    if (wireless_ && pollingPaused_) return;
    std::array<uint8_t, 64> record{};
    if (ReadPowerRecord(record) == kResultOk) ShowPowerStatus(record.data(), record.size());
}

int CZentraBasicDevice::ReadPowerRecord(std::array<uint8_t, 64>& record) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    if (wireless_)
        if (const int r = link.QueryReceiverLink(); r != kResultOk) return r;
    std::array<uint8_t, 64> status{};
    if (const int r = link.ReadStatus(kPowerStatusAddress, kPowerStatusLength, status.data()); r != kResultOk) return r;
    status[3] = link.IsReceiver() ? 1 : 0;
    record = status;
    return kResultOk;
}

void CZentraBasicDevice::ShowPowerStatus(const uint8_t* record, size_t length) {
    if (auto* widget = dynamic_cast<CMpDevicePowerUI*>(GetPowerWidget())) widget->UpdatePower(record, length);
}

int CZentraBasicDevice::IsReceiverDeviceOnline() {
    if (!wireless_) return 1;
    DeviceLink& link = CommandLink();
    // A wired device always reports 1; a wireless one reports 1 only when the link is open, is a
    // receiver and the receiver query returns OK.
    return link.IsOpen() && link.IsReceiver() && link.QueryReceiverLink() == kResultOk ? 1 : 0;
}

}  // namespace quorix
