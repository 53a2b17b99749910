#pragma once
// The four device models the selector shows (mouse, keyboard, mouse pad, headset). The row
// index is also the device page-table row.

#include <array>
#include <cstdint>

namespace quorix {

struct DeviceSelectorRow {
    const char* descriptionFile;
    const char* optionGroup;
    const char* powerSwitchLayout;
    const char* nameText;
    int modelIndex;
    uint16_t vendorId;
    uint16_t productId;
    uint16_t selectorKind;
    int variant;
};

inline constexpr std::array<DeviceSelectorRow, 4> kDeviceSelectorTable = {{
    {"XML/CustomControlXML/DeviceOption.xml", "tab_header_device", "device_power_switch", "mouse", 1, 0x320F, 0x221C, 2, 0},
    {"XML/CustomControlXML/DeviceOption.xml", "tab_header_device", "device_power_switch", "keyboard", 0, 0x320F, 0x511B, 1, 0},
    {"XML/CustomControlXML/DeviceOption.xml", "tab_header_device", "device_power_switch", "MousePad", 2, 0x320F, 0x1004, 3, 0},
    {"XML/CustomControlXML/DeviceOption.xml", "tab_header_device", "device_power_switch", "HD", 3, 0, 0, 7, 0},
}};

// The row with these four values, or -1.
int FindSelectorRow(uint16_t vendorId, uint16_t productId, uint16_t selectorKind, int variant);

}  // namespace quorix
