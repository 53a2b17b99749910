#pragma once
// The MousePad device object. Its own Part adds the rest; for now it binds its page, reads its
// information block and power status, and runs the base light engine.

#include "devices/WirelessDevice.h"

namespace quorix {

class CZentraMousePadDevice : public CZentraBasicDevice {
public:
    explicit CZentraMousePadDevice(std::shared_ptr<HidBackend> backend = nullptr)
        : CZentraBasicDevice(false, "mousepad_device_key_light", std::move(backend)) {}
    ~CZentraMousePadDevice() override {
        ReleasePage();
        StopAllThreads();
    }
    std::string GetClass() const override { return "ZentraMousePadDevice"; }
};

}  // namespace quorix
