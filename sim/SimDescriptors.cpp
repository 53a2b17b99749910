#include "sim/SimDescriptors.h"

namespace quorix::simdesc {

namespace {

using Bytes = std::vector<uint8_t>;

void Add(Bytes& d, std::initializer_list<uint8_t> items) { d.insert(d.end(), items); }

// Boot keyboard body: 8 modifier bits, a reserved byte, 5 LED outputs + padding, 6 key codes.
void KeyboardBody(Bytes& d) {
    Add(d, {0x05, 0x07,         // Usage Page (Keyboard/Keypad)
            0x19, 0xE0,         // Usage Minimum (Left Control)
            0x29, 0xE7,         // Usage Maximum (Right GUI)
            0x15, 0x00,         // Logical Minimum (0)
            0x25, 0x01,         // Logical Maximum (1)
            0x75, 0x01,         // Report Size (1)
            0x95, 0x08,         // Report Count (8)
            0x81, 0x02,         // Input (Data, Variable, Absolute)
            0x95, 0x01,         // Report Count (1)
            0x75, 0x08,         // Report Size (8)
            0x81, 0x01,         // Input (Constant)
            0x95, 0x05,         // Report Count (5)
            0x75, 0x01,         // Report Size (1)
            0x05, 0x08,         // Usage Page (LEDs)
            0x19, 0x01,         // Usage Minimum (Num Lock)
            0x29, 0x05,         // Usage Maximum (Kana)
            0x91, 0x02,         // Output (Data, Variable, Absolute)
            0x95, 0x01,         // Report Count (1)
            0x75, 0x03,         // Report Size (3)
            0x91, 0x01,         // Output (Constant)
            0x95, 0x06,         // Report Count (6)
            0x75, 0x08,         // Report Size (8)
            0x15, 0x00,         // Logical Minimum (0)
            0x26, 0xFF, 0x00,   // Logical Maximum (255)
            0x05, 0x07,         // Usage Page (Keyboard/Keypad)
            0x19, 0x00,         // Usage Minimum (0)
            0x2A, 0xFF, 0x00,   // Usage Maximum (255)
            0x81, 0x00});       // Input (Data, Array, Absolute)
}

// Mouse body: 5 buttons + padding, X/Y 16-bit relative, wheel 8-bit relative.
void MouseBody(Bytes& d) {
    Add(d, {0x09, 0x01,         // Usage (Pointer)
            0xA1, 0x00,         // Collection (Physical)
            0x05, 0x09,         //   Usage Page (Button)
            0x19, 0x01,         //   Usage Minimum (1)
            0x29, 0x05,         //   Usage Maximum (5)
            0x15, 0x00,         //   Logical Minimum (0)
            0x25, 0x01,         //   Logical Maximum (1)
            0x95, 0x05,         //   Report Count (5)
            0x75, 0x01,         //   Report Size (1)
            0x81, 0x02,         //   Input (Data, Variable, Absolute)
            0x95, 0x01,         //   Report Count (1)
            0x75, 0x03,         //   Report Size (3)
            0x81, 0x01,         //   Input (Constant)
            0x05, 0x01,         //   Usage Page (Generic Desktop)
            0x09, 0x30,         //   Usage (X)
            0x09, 0x31,         //   Usage (Y)
            0x16, 0x01, 0x80,   //   Logical Minimum (-32767)
            0x26, 0xFF, 0x7F,   //   Logical Maximum (32767)
            0x75, 0x10,         //   Report Size (16)
            0x95, 0x02,         //   Report Count (2)
            0x81, 0x06,         //   Input (Data, Variable, Relative)
            0x09, 0x38,         //   Usage (Wheel)
            0x15, 0x81,         //   Logical Minimum (-127)
            0x25, 0x7F,         //   Logical Maximum (127)
            0x75, 0x08,         //   Report Size (8)
            0x95, 0x01,         //   Report Count (1)
            0x81, 0x06,         //   Input (Data, Variable, Relative)
            0xC0});             // End Collection
}

void ConsumerArray(Bytes& d) {
    Add(d, {0x15, 0x00,         // Logical Minimum (0)
            0x26, 0xFF, 0x1F,   // Logical Maximum (0x1FFF)
            0x19, 0x00,         // Usage Minimum (0)
            0x2A, 0xFF, 0x1F,   // Usage Maximum (0x1FFF)
            0x75, 0x10,         // Report Size (16)
            0x95, 0x01,         // Report Count (1)
            0x81, 0x00});       // Input (Data, Array, Absolute)
}

void VendorReports(Bytes& d) {
    Add(d, {0x85, kVendorId,    // Report ID (4)
            0x15, 0x00,         // Logical Minimum (0)
            0x26, 0xFF, 0x00,   // Logical Maximum (255)
            0x75, 0x08,         // Report Size (8)
            0x95, 0x3F,         // Report Count (63)
            0x09, 0x01,         // Usage (1)
            0x81, 0x02,         // Input (Data, Variable, Absolute)
            0x09, 0x01,         // Usage (1)
            0x91, 0x02});       // Output (Data, Variable, Absolute)
}

}  // namespace

Bytes Interface1(bool mouse) {
    Bytes d;
    // Collection 1
    if (mouse) {
        Add(d, {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, kFirstCollectionId});  // Mouse
        MouseBody(d);
    } else {
        Add(d, {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, kFirstCollectionId});  // Keyboard
        KeyboardBody(d);
    }
    Add(d, {0xC0});
    // Collection 2: system control (power down, sleep, wake up)
    Add(d, {0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, kSystemId,
            0x19, 0x81, 0x29, 0x83, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02,
            0x95, 0x05, 0x81, 0x01,
            0xC0});
    // Collection 3: consumer control, device notifications
    Add(d, {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, kConsumerId});
    ConsumerArray(d);
    Add(d, {0xC0});
    // Collection 4: vendor command collection
    Add(d, {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01});
    VendorReports(d);
    Add(d, {0xC0});
    return d;
}

Bytes Interface0(bool mouse) {
    Bytes d;
    if (mouse) {
        Add(d, {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01});
        MouseBody(d);
    } else {
        Add(d, {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01});
        KeyboardBody(d);
    }
    Add(d, {0xC0});
    return d;
}

Bytes HeadsetInterface() {
    Bytes d;
    Add(d, {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,   // Consumer Control application collection
            0x85, kConsumerId});
    ConsumerArray(d);
    Add(d, {0x06, 0x1C, 0xFF});                   // Usage Page (vendor 0xFF1C)
    VendorReports(d);
    Add(d, {0x85, kHeadsetLedId,                  // Report ID (0xFF)
            0x95, 0x10,                           // Report Count (16)
            0x09, 0x02,                           // Usage (2)
            0x91, 0x02,                           // Output (Data, Variable, Absolute)
            0xC0});
    return d;
}

}  // namespace quorix::simdesc
