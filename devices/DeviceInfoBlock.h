#pragma once
// The 37-byte device information block (reply data of command 0x03). Bytes not named here
// are not interpreted.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorix {

struct DeviceInfoBlock {
    static constexpr size_t kLength = 37;
    std::array<uint8_t, kLength> bytes{};

    unsigned KeyCount() const { return bytes[5]; }
    unsigned MacroCapacityUnits() const { return bytes[6]; }  // units of 128 bytes
    unsigned MacroCapacityBytes() const { return bytes[6] * 128u; }
    uint16_t ModelCode() const { return uint16_t(bytes[9] | bytes[10] << 8); }
    unsigned DpiStep() const { return bytes[11]; }
    unsigned DpiSteps() const { return bytes[12]; }
    uint16_t MinDpi() const { return uint16_t(bytes[14] | bytes[15] << 8); }
    unsigned ScreenWidth() const { return bytes[31]; }
    unsigned ScreenHeight() const { return bytes[32]; }
    unsigned ScreenFramesAdded() const { return bytes[34]; }
    unsigned MaxScreenFrames() const { return bytes[35]; }
    unsigned ScreenParameter() const { return bytes[36]; }
};

}  // namespace quorix
