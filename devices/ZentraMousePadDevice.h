#pragma once
// The mouse pad: lighting only (15 LEDs in a strip, no keys or macros). Its light record is
// read on connection and after event 0x401 and written on every lighting change; the light
// thread draws the pad's own flowing wave and running lights (devices/pad/PadLightDevice.h).
// The frame is shown on the page only: the pad draws its own effects.

#include "devices/pad/PadLightDevice.h"

namespace quorix {

class CZentraMousePadDevice : public CPadLightDevice {
public:
    explicit CZentraMousePadDevice(std::shared_ptr<HidBackend> backend = nullptr)
        : CPadLightDevice("mousepad_device_key_light", std::move(backend)) {}
    ~CZentraMousePadDevice() override {
        ReleasePage();
        StopAllThreads();
    }
    std::string GetClass() const override { return "ZentraMousePadDevice"; }

protected:
    // The running light starts at the strip's outer end in its direction.
    int MarqueeHead(bool forwards) const override { return forwards ? 0 : ledCount_ - 1; }
};

}  // namespace quorix
