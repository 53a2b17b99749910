#pragma once
// The Keyboard device object. Its own Part adds the rest; for now it binds its page, reads its
// information block and power status, and runs the base light engine.

#include "devices/WirelessDevice.h"

namespace quorix {

class CZentraKeyboardDevice : public CZentraBasicDevice {
public:
    explicit CZentraKeyboardDevice(std::shared_ptr<HidBackend> backend = nullptr)
        : CZentraBasicDevice(true, "keyboard_device_key_light", std::move(backend)) {}
    std::string GetClass() const override { return "ZentraKeyboardDevice"; }

protected:
    const char* LightThreadExitText() const override { return "KB灯光线程设定退出"; }
    unsigned DeviceChangedTimerMs() const override { return 50; }
    int SyncThreadStopWaitMs() const override { return 500; }
};

}  // namespace quorix
