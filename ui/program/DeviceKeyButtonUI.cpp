#include "ui/program/DeviceKeyButtonUI.h"

namespace quorix {

void CDeviceKeyButtonUI::SetLedColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t intensity) {
    auto scale = [intensity](uint8_t v) { return uint32_t(v) * intensity / 255; };
    const uint32_t colour = 0xFF000000u | scale(red) << 16 | scale(green) << 8 | scale(blue);
    if (colour == ledColour_) return;
    ledColour_ = colour;
    SetBkColor(colour);
}

}  // namespace quorix
