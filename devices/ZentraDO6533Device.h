#pragma once
// The DO6533 (headset) device object. Its own Part adds the rest; for now it binds its page,
// runs the base light engine, and loads and saves its profile with the headset settings and
// equaliser values.

#include "devices/WirelessDevice.h"

#include <string>
#include <vector>

namespace quorix {

class CZentraDO6533Device : public CZentraBasicDevice {
public:
    explicit CZentraDO6533Device(std::shared_ptr<HidBackend> backend = nullptr)
        : CZentraBasicDevice(false, "do6533_device_key_light", std::move(backend)) {}
    ~CZentraDO6533Device() override {
        ReleasePage();
        StopAllThreads();
    }
    std::string GetClass() const override { return "ZentraDO6533Device"; }

    // Copies of the profile's values (LoadProfile, ReloadProfile): the headset settings, the
    // equaliser values of the selected type (of the selected custom equaliser for type 13)
    // and the custom equaliser names.
    const HeadsetSystemSetStages& HeadsetSettings() const { return settings_; }
    const std::vector<int>& EqValues() const { return eqValues_; }
    const std::vector<std::string>& CustomEqNames() const { return customEqNames_; }

protected:
    void TakeProfileValues() override;

private:
    HeadsetSystemSetStages settings_;
    std::vector<int> eqValues_;
    std::vector<std::string> customEqNames_;
};

}  // namespace quorix
