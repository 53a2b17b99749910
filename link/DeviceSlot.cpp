/*
 * Builds a fixed table of the HID collections the program supports, once and on first use, and
 * finds rows in it by exact match. Each product has a command row (collection 4) and a
 * notification row (collection 3). For each wired product, partnerRow points to the receiver row
 * with the same role, and the receiver row points back; the mouse pad has no partner. Both lookups
 * scan in table order and return the first matching index, or -1; the six-argument one also
 * compares usage page and usage.
 */
#include "link/DeviceSlot.h"

namespace quorix {

namespace {

// Every row built here gets the same vendor id and interface 1. The role alone picks usage page
// and usage: the command role gets 0xFF1C/0x92, any other role 0x0C/0x01.
DeviceSlot Row(uint16_t product, uint16_t collection, DeviceKind kind, CollectionRole role, uint16_t hasPartner,
               uint16_t partnerRow) {
    DeviceSlot s;
    s.vendorId = 0x320F;
    s.productId = product;
    s.interfaceNumber = 1;
    s.collection = collection;
    s.kind = uint16_t(kind);
    s.role = uint16_t(role);
    const bool command = role == CollectionRole::Command;
    s.usagePage = command ? 0xFF1C : 0x0C;
    s.usage = command ? 0x92 : 0x01;
    s.hasPartner = hasPartner;
    s.partnerRow = partnerRow;
    return s;
}

std::vector<DeviceSlot> MakeTable() {
    using K = DeviceKind;
    constexpr CollectionRole C = CollectionRole::Command, N = CollectionRole::Notification;
    // Row order matters because partnerRow holds indices into this table: row 0 (wired keyboard,
    // command) points to row 2, and row 2 points back to 0.
    std::vector<DeviceSlot> t = {
        Row(0x511B, 4, K::KeyboardWired, C, 1, 2),
        Row(0x511B, 3, K::KeyboardWired, N, 1, 3),
        Row(0x511C, 4, K::KeyboardReceiver, C, 1, 0),
        Row(0x511C, 3, K::KeyboardReceiver, N, 1, 1),
        Row(0x221C, 4, K::MouseWired, C, 1, 6),
        Row(0x221C, 3, K::MouseWired, N, 1, 7),
        Row(0x221D, 4, K::MouseReceiver, C, 1, 4),
        Row(0x221D, 3, K::MouseReceiver, N, 1, 5),
        Row(0x1004, 4, K::MousePad, C, 0, 0),
        Row(0x1004, 3, K::MousePad, N, 0, 0),
    };
    // The headset: vendor, product and collection 0, so no present interface matches it.
    DeviceSlot headset;
    headset.interfaceNumber = 3;
    headset.kind = uint16_t(K::Headset);
    headset.role = uint16_t(C);
    headset.usagePage = 0x0C;
    headset.usage = 0x01;
    t.push_back(headset);
    return t;
}

}  // namespace

const std::vector<DeviceSlot>& SupportedDeviceTable() {
    // As a function-local static the table is built once, with thread-safe initialisation, and
    // never changed afterwards. Returned references and row indices therefore stay valid.
    static const std::vector<DeviceSlot> table = MakeTable();
    return table;
}

int FindSupportedRow(uint16_t vendorId, uint16_t productId, uint16_t interfaceNumber, uint16_t collection) {
    const std::vector<DeviceSlot>& t = SupportedDeviceTable();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].vendorId == vendorId && t[i].productId == productId && t[i].interfaceNumber == interfaceNumber &&
            t[i].collection == collection)
            return int(i);
    return -1;
}

// For example, vendor 0x320F, product 0x511C, interface 1, collection 3, usage page 0x0C and usage
// 0x01 return row 3.
int FindSupportedRow(uint16_t vendorId, uint16_t productId, uint16_t interfaceNumber, uint16_t collection,
                     uint16_t usagePage, uint16_t usage) {
    const std::vector<DeviceSlot>& t = SupportedDeviceTable();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].vendorId == vendorId && t[i].productId == productId && t[i].interfaceNumber == interfaceNumber &&
            t[i].collection == collection && t[i].usagePage == usagePage && t[i].usage == usage)
            return int(i);
    return -1;
}

}  // namespace quorix
