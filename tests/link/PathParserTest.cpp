/*
 * Tests the link library's path-key parsing, its supported-device table, its hex trace formatter
 * and its report checksum. Each case table pairs an input with its expected values and is walked
 * in a loop. Every expectation streams the path or row index, so a failure names the row that
 * broke.
 */
#include "link/DeviceLink.h"
#include "link/DeviceSlot.h"
#include "link/HexTrace.h"
#include "link/PathParser.h"

#include <gtest/gtest.h>

using namespace quorix;

// The cases show several matching rules. Keys are found in both lowercase and uppercase forms, and
// a missing key reads as 0. Values follow "%x" scanning: "0x12" keeps its prefix and gives 0x12,
// "-1" wraps to 0xFFFF, and "zz" or no digits at all give 0. A value too wide is cut to 16 bits,
// so 0x12345 becomes 0x2345.
TEST(PathParser, ReadsTheFourKeys) {
    const struct {
        const char* path;
        uint16_t vendor, product, interfaceNumber, collection;
    } cases[] = {
        {"/dev/hidraw3&vid_320f&pid_511b&mi_01&col04", 0x320F, 0x511B, 1, 4},
        {R"(\\?\HID#VID_320F&PID_511C&MI_01&COL03#7&1a2b&0&0002#{4d1e55b2})", 0x320F, 0x511C, 1, 3},
        {"/dev/hidraw0&vid_046d&pid_c077&mi_00", 0x046D, 0xC077, 0, 0},  // no "&col"
        {"/dev/hidraw0&vid_1234", 0x1234, 0, 0, 0},
        {"sim:x&vid_0x12&pid_-1&mi_zz&col", 0x12, 0xFFFF, 0, 0},      // "%x" rules: prefix, sign, no digits
        {"&col12345", 0, 0, 0, 0x2345},                                // truncated to 16 bits
        {"", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseVendorId(c.path), c.vendor) << c.path;
        EXPECT_EQ(ParseProductId(c.path), c.product) << c.path;
        EXPECT_EQ(ParseInterfaceNumber(c.path), c.interfaceNumber) << c.path;
        EXPECT_EQ(ParseCollectionNumber(c.path), c.collection) << c.path;
    }
}

// The table holds ten rows for five products, each product with a collection-4 row (role 0) and a
// collection-3 row (role 255), plus a headset row at the end. Partner rows link 0x511B with 0x511C
// and 0x221C with 0x221D; 0x1004 has no partner.
TEST(SupportedDeviceTable, ElevenRowsInOrder) {
    const std::vector<DeviceSlot>& t = SupportedDeviceTable();
    ASSERT_EQ(t.size(), kSupportedDeviceCount);
    const struct {
        uint16_t product, collection, kind, role, hasPartner, partnerRow;
    } rows[] = {
        {0x511B, 4, 1, 0, 1, 2}, {0x511B, 3, 1, 255, 1, 3}, {0x511C, 4, 9, 0, 1, 0}, {0x511C, 3, 9, 255, 1, 1},
        {0x221C, 4, 2, 0, 1, 6}, {0x221C, 3, 2, 255, 1, 7}, {0x221D, 4, 6, 0, 1, 4}, {0x221D, 3, 6, 255, 1, 5},
        {0x1004, 4, 3, 0, 0, 0}, {0x1004, 3, 3, 255, 0, 0},
    };
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(t[i].vendorId, 0x320F) << i;
        EXPECT_EQ(t[i].productId, rows[i].product) << i;
        EXPECT_EQ(t[i].interfaceNumber, 1) << i;
        EXPECT_EQ(t[i].collection, rows[i].collection) << i;
        EXPECT_EQ(t[i].kind, rows[i].kind) << i;
        EXPECT_EQ(t[i].role, rows[i].role) << i;
        // Role decides the usage: role 255 rows use consumer page 0x0C with usage 1, and role 0
        // rows use vendor page 0xFF1C with usage 0x92.
        EXPECT_EQ(t[i].usagePage, rows[i].role ? 0x0C : 0xFF1C) << i;
        EXPECT_EQ(t[i].usage, rows[i].role ? 0x01 : 0x92) << i;
        EXPECT_EQ(t[i].hasPartner, rows[i].hasPartner) << i;
        EXPECT_EQ(t[i].partnerRow, rows[i].partnerRow) << i;
    }
    // The headset row is the only one with a zero vendor and product, interface 3 and collection
    // 0.
    const DeviceSlot& headset = t[10];
    EXPECT_EQ(headset.vendorId, 0);
    EXPECT_EQ(headset.productId, 0);
    EXPECT_EQ(headset.interfaceNumber, 3);
    EXPECT_EQ(headset.collection, 0);
    EXPECT_EQ(headset.Kind(), DeviceKind::Headset);
    EXPECT_EQ(headset.usagePage, 0x0C);
    for (const DeviceSlot& s : t) {
        EXPECT_EQ(s.connected, 0);
        EXPECT_TRUE(s.devicePath.empty());
    }
    // A path without "&col" never reaches the headset row: its vendor id is 0.
    EXPECT_EQ(FindSupportedRow(0x320F, 0x511B, 1, 0), -1);
}

// Only the first 32 of the 64 bytes appear, a0 to bf, as eight space-separated groups of four in
// lowercase. A 5-byte input gives one full group and a short one, and a null pointer gives an
// empty string.
TEST(HexTrace, EightGroupsOfFourLowerCase) {
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) bytes[i] = uint8_t(0xA0 + i);
    EXPECT_EQ(HexTraceLine(bytes, 64),
              "a0a1a2a3 a4a5a6a7 a8a9aaab acadaeaf b0b1b2b3 b4b5b6b7 b8b9babb bcbdbebf");
    EXPECT_EQ(HexTraceLine(bytes, 5), "a0a1a2a3 a4");
    EXPECT_EQ(HexTraceLine(nullptr, 5), "");
}

// Bytes 1 and 2 receive the checksum low byte first, and the 0xEE placeholders there are not
// summed. With only byte 3 set to 1 the sum is 1. With bytes 3 to 63 all 0xFF, 61 bytes sum to
// 15555, which is 0x3CC3, so byte 1 is 0xC3 and byte 2 is 0x3C.
TEST(Checksum, CoversBytesThreeToSixtyThree) {
    uint8_t report[64] = {4, 0xEE, 0xEE, 0x01};
    FillChecksum(report);
    EXPECT_EQ(report[1], 0x01);
    EXPECT_EQ(report[2], 0x00);
    for (int i = 3; i < 64; ++i) report[i] = 0xFF;
    FillChecksum(report);
    EXPECT_EQ(Checksum(report), uint16_t(61 * 0xFF));
    EXPECT_EQ(report[1], uint8_t(61 * 0xFF));
    EXPECT_EQ(report[2], uint8_t((61 * 0xFF) >> 8));
}
