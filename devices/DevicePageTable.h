#pragma once
// The per-kind page table, indexed by the device-selector row (0 mouse, 1 keyboard,
// 2 mouse pad, 3 headset).

#include <array>
#include <cstddef>

namespace quorix {

struct DevicePageRow {
    int ledCount = 0;
    int keyCount = 0;
    int hasPowerWidget = 0;
    int reserved = -1;          // always -1
    const char* pageXml = "";   // relative to the skin folder
    const char* lightConfigName = "";
};

inline constexpr int kDevicePageRows = 4;

const std::array<DevicePageRow, kDevicePageRows>& DevicePageTable();
// The row, or null for an index outside the table.
const DevicePageRow* DevicePageRowAt(int row);

}  // namespace quorix
