#pragma once
// Hand-written HID report descriptors of the simulated interfaces (HID 1.11 item encoding).

#include <cstdint>
#include <vector>

namespace quorix::simdesc {

// Report ids used on interface 1 of the vendor products, one per collection.
constexpr uint8_t kFirstCollectionId = 1;   // collection 1: keyboard (keyboards, pad) or mouse (mice)
constexpr uint8_t kSystemId = 2;            // collection 2: system control
constexpr uint8_t kConsumerId = 3;          // collection 3: consumer control, notifications
constexpr uint8_t kVendorId = 4;            // collection 4: vendor 0xFF1C/0x92, commands
constexpr uint8_t kHeadsetLedId = 0xFF;     // headset: LED output report

// Interface 1: collection 1 keyboard or mouse, 2 system control, 3 consumer (16-bit usage
// array, input 3 bytes with id), 4 vendor (63 data bytes in and out, 64 with id).
std::vector<uint8_t> Interface1(bool mouse);
// Interface 0: one boot keyboard or boot mouse collection without report ids.
std::vector<uint8_t> Interface0(bool mouse);
// The headset's interface 3: one consumer-control application collection (0x0C/0x01)
// holding the command reports (id 4, 63 + 63 bytes), the notification report (id 3) and
// the LED output report (id 0xFF, 16 data bytes).
std::vector<uint8_t> HeadsetInterface();

}  // namespace quorix::simdesc
