#pragma once
// Vendor id, product id and selector kind of the four device models the selector shows,
// in row order (mouse, keyboard, mouse pad, headset). The WorkTool reply reports them.

#include <array>
#include <cstdint>

namespace quorix {

struct DeviceSelectorIds {
    uint32_t vendorId;
    uint32_t productId;
    uint32_t selectorKind;
};

inline constexpr std::array<DeviceSelectorIds, 4> kDeviceSelectorIds = {{
    {0x320F, 0x221C, 2},
    {0x320F, 0x511B, 1},
    {0x320F, 0x1004, 3},
    {0, 0, 7},
}};

}  // namespace quorix
