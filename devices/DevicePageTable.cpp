/*
 * A fixed table of four page rows, one per device-selector row, with bounds-checked lookup by
 * index.
 */
#include "devices/DevicePageTable.h"

namespace quorix {
namespace {

constexpr std::array<DevicePageRow, kDevicePageRows> kRows = {{
    {15, 11, 1, -1, "XML/DeviceXml/mousedevice.xml", "vanto_light"},
    {170, 170, 1, -1, "XML/DeviceXml/keyboarddevice.xml", "vanto_light"},
    {15, 0, 0, -1, "XML/DeviceXml/mousepaddevice.xml", "vanto_light"},
    {13, 0, 0, -1, "XML/DeviceXml/do6533device.xml", "vanto_light"},
}};

}  // namespace

const std::array<DevicePageRow, kDevicePageRows>& DevicePageTable() { return kRows; }

// Negative or too-large rows give null rather than reading past the table.
const DevicePageRow* DevicePageRowAt(int row) {
    return row >= 0 && row < kDevicePageRows ? &kRows[size_t(row)] : nullptr;
}

}  // namespace quorix
