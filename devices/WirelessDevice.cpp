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

void CZentraBasicDevice::OnConnected() {
    ++connectedCount_;
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return;
    if (link.BeginConfiguration() == kResultOk) {
        DeviceInfoBlock info;
        if (link.ReadDeviceInfo(info.bytes.data()) == kResultOk) InfoBlock() = info;
        link.EndConfiguration();
    }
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
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return;
    if (wireless_ && (pollingPaused_ || link.QueryReceiverLink() != kResultOk)) return;
    uint8_t record[64] = {};
    if (link.ReadStatus(kPowerStatusAddress, kPowerStatusLength, record) != kResultOk) return;
    record[3] = link.IsReceiver() ? 1 : 0;
    if (auto* widget = dynamic_cast<CMpDevicePowerUI*>(GetPowerWidget())) widget->UpdatePower(record, sizeof(record));
}

int CZentraBasicDevice::IsReceiverDeviceOnline() {
    if (!wireless_) return 1;
    DeviceLink& link = CommandLink();
    return link.IsOpen() && link.IsReceiver() && link.QueryReceiverLink() == kResultOk ? 1 : 0;
}

}  // namespace quorix
