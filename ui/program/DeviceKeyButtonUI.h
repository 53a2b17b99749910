#pragma once
// A key or LED of a device picture: a button that can show one LED colour of the software
// light frame (red, green, blue and an intensity that dims it).

#include "ui/Controls.h"

#include <cstdint>

namespace quorix {

class CDeviceKeyButtonUI : public CButtonUI {
public:
    std::string GetClass() const override { return "DeviceKeyButton"; }

    // Shows the colour scaled by intensity / 255; unchanged values cost nothing.
    void SetLedColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t intensity);
    uint32_t LedColour() const { return ledColour_; }

private:
    uint32_t ledColour_ = 0;  // 0xAARRGGBB as shown
};

}  // namespace quorix
