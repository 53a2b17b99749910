#pragma once
// The supported HID collections and the slot records the device manager keeps for them.

#include <cstdint>
#include <string>
#include <vector>

namespace quorix {

enum class DeviceKind : uint16_t {
    KeyboardWired = 1,
    MouseWired = 2,
    MousePad = 3,
    MouseReceiver = 6,
    Headset = 7,
    KeyboardReceiver = 9,
};

enum class CollectionRole : uint16_t {
    Command = 0,         // vendor command collection (usage page 0xFF1C, usage 0x92)
    Notification = 255,  // consumer notification collection (usage page 0x0C, usage 0x01)
};

// One row of the supported-device table, and one slot of the device manager's slot list
// (a copy of the table; slot indexes equal row indexes).
struct DeviceSlot {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t interfaceNumber = 0;  // "&mi_" of the path
    uint16_t collection = 0;       // "&col" of the path
    uint16_t kind = 0;             // DeviceKind
    uint16_t role = 0;             // CollectionRole
    uint16_t connected = 0;        // 1 while a present interface is bound to the slot
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t hasPartner = 0;       // the device has a second product id (wired / receiver)
    uint16_t partnerRow = 0;       // row of the other product id, same role
    std::string devicePath;        // empty while not connected

    DeviceKind Kind() const { return DeviceKind(kind); }
    CollectionRole Role() const { return CollectionRole(role); }
};

constexpr size_t kSupportedDeviceCount = 11;

// The 11 rows, in order; all free.
const std::vector<DeviceSlot>& SupportedDeviceTable();

// The first row equal in vendor, product, collection and interface (and, when withUsage,
// usage page and usage); -1 when none.
int FindSupportedRow(uint16_t vendorId, uint16_t productId, uint16_t interfaceNumber, uint16_t collection);
int FindSupportedRow(uint16_t vendorId, uint16_t productId, uint16_t interfaceNumber, uint16_t collection,
                     uint16_t usagePage, uint16_t usage);

}  // namespace quorix
