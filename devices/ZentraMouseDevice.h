#pragma once
// The Mouse device object. Its own Part adds the rest; for now it binds its page, reads its
// information block and power status, and runs the base light engine.

#include "devices/WirelessDevice.h"

namespace quorix {

class CZentraMouseDevice : public CZentraBasicDevice {
public:
    explicit CZentraMouseDevice(std::shared_ptr<HidBackend> backend = nullptr)
        : CZentraBasicDevice(true, "mouse_device_key_light", std::move(backend)) {}
    std::string GetClass() const override { return "ZentraMouseDevice"; }
};

}  // namespace quorix
