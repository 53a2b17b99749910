#pragma once
// The DO6533 device object. Its own Part adds the rest; for now it binds its page, reads its
// information block and power status, and runs the base light engine.

#include "devices/WirelessDevice.h"

namespace quorix {

class CZentraDO6533Device : public CZentraBasicDevice {
public:
    explicit CZentraDO6533Device(std::shared_ptr<HidBackend> backend = nullptr)
        : CZentraBasicDevice(false, "do6533_device_key_light", std::move(backend)) {}
    std::string GetClass() const override { return "ZentraDO6533Device"; }
};

}  // namespace quorix
