#pragma once
// The Mouse device object. Its own Part adds the rest; for now it binds its page, reads its
// information block and power status, runs the base light engine, and loads and saves its
// profile with the DPI stages and system settings.

#include "devices/WirelessDevice.h"

#include <vector>

namespace quorix {

class CZentraMouseDevice : public CZentraBasicDevice {
public:
    explicit CZentraMouseDevice(std::shared_ptr<HidBackend> backend = nullptr)
        : CZentraBasicDevice(true, "mouse_device_key_light", std::move(backend)) {}
    ~CZentraMouseDevice() override {
        ReleasePage();
        StopAllThreads();
    }
    std::string GetClass() const override { return "ZentraMouseDevice"; }

    // Copies of the profile's values (LoadProfile, ReloadProfile).
    const std::vector<DpiStage>& DpiStages() const { return dpiStages_; }
    const MouseSystemStages& SystemStages() const { return systemStages_; }

protected:
    void TakeProfileValues() override;

private:
    std::vector<DpiStage> dpiStages_;
    MouseSystemStages systemStages_;
};

}  // namespace quorix
