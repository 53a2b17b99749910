/*
 * Checks ParseReportDescriptor on stored descriptors and hand-built byte lists, then decodes
 * sample reports with the usage and value readers. A parse gives one HidCollectionInfo per
 * top-level collection, numbered from 1, holding its reports and its button and value caps. The
 * readers take a collection, a report type, a usage page (and a usage for values) and a raw report
 * whose first byte is the report id, zero when ids are unused. They return a kHidpStatus code. A
 * failed parse leaves the collections empty and fills an error text.
 */
#include "LinkTestUtil.h"

#include "link/ReportDescriptor.h"

#include <gtest/gtest.h>

using namespace quorix;
using quorix::linktest::LoadDescriptor;

namespace {

// Records a test failure with the parser's error text but still returns the result, so later
// assertions see empty collections rather than stale data.
HidDescriptorInfo Parse(const std::vector<uint8_t>& bytes) {
    HidDescriptorInfo info;
    std::string error;
    EXPECT_TRUE(ParseReportDescriptor(bytes.data(), bytes.size(), info, &error)) << error;
    return info;
}

}  // namespace

TEST(ReportDescriptor, BootKeyboard) {
    HidDescriptorInfo info = Parse(LoadDescriptor("boot_keyboard"));
    ASSERT_EQ(info.collections.size(), 1u);
    const HidCollectionInfo& c = info.collections[0];
    EXPECT_EQ(c.number, 1u);
    EXPECT_EQ(c.usagePage, 0x01);
    EXPECT_EQ(c.usage, 0x06);
    EXPECT_FALSE(c.usesReportIds);
    ASSERT_EQ(c.reports.size(), 2u);
    EXPECT_EQ(c.reports[0].type, HidReportType::Input);
    EXPECT_EQ(c.reports[0].Bytes(), 8u);
    EXPECT_EQ(c.reports[1].type, HidReportType::Output);
    EXPECT_EQ(c.reports[1].Bytes(), 1u);

    // Without report ids, the Caps lengths add a zero id byte to the data: 8 input bytes give 9,
    // and 1 output byte gives 2.
    const HidCaps caps = c.Caps();
    EXPECT_EQ(caps.inputReportByteLength, 9);  // with the (zero) report id byte
    EXPECT_EQ(caps.outputReportByteLength, 2);
    EXPECT_EQ(caps.featureReportByteLength, 0);
    EXPECT_EQ(caps.numberInputButtonCaps, 2);  // modifier bits, key-code array
    EXPECT_EQ(caps.numberInputValueCaps, 0);
    EXPECT_EQ(caps.numberOutputButtonCaps, 1);
    EXPECT_EQ(c.buttonCaps[0][1].usageMin, 0);
    EXPECT_EQ(c.buttonCaps[0][1].usageMax, 0x65);
    // 14 is the eight modifier bits plus six key-array slots on page 0x07.
    EXPECT_EQ(HidMaxUsageListLength(c, HidReportType::Input, 0x07), 14u);

    // Left shift held, keys A and B down; id byte 0 first.
    const uint8_t report[9] = {0, 0x02, 0, 0x04, 0x05, 0, 0, 0, 0};
    std::vector<uint16_t> usages;
    // Modifier bit 1 of byte 1 maps to usage 0xE1 and comes first, then the array codes 0x04 and
    // 0x05; zero array slots are not reported. A length of 8, one short of the caps length, is
    // refused, and page 0x09 does not exist in this collection.
    EXPECT_EQ(HidGetUsages(c, HidReportType::Input, 0x07, report, sizeof report, usages), kHidpStatusSuccess);
    EXPECT_EQ(usages, (std::vector<uint16_t>{0xE1, 0x04, 0x05}));
    EXPECT_EQ(HidGetUsages(c, HidReportType::Input, 0x07, report, 8, usages), kHidpStatusInvalidReportLength);
    EXPECT_EQ(HidGetUsages(c, HidReportType::Input, 0x09, report, sizeof report, usages), kHidpStatusUsageNotFound);
}

TEST(ReportDescriptor, MouseValues) {
    HidDescriptorInfo info = Parse(LoadDescriptor("mouse"));
    ASSERT_EQ(info.collections.size(), 1u);
    const HidCollectionInfo& c = info.collections[0];
    EXPECT_EQ(c.usage, 0x02);
    EXPECT_EQ(c.linkCollectionNodes, 2);
    EXPECT_EQ(c.Caps().inputReportByteLength, 7);
    ASSERT_EQ(c.valueCaps[0].size(), 3u);  // X, Y, wheel

    // Button 2, X = -5, Y = 300, wheel = -1.
    const uint8_t report[7] = {0, 0x02, 0xFB, 0xFF, 0x2C, 0x01, 0xFF};
    std::vector<uint16_t> buttons;
    EXPECT_EQ(HidGetUsages(c, HidReportType::Input, 0x09, report, sizeof report, buttons), kHidpStatusSuccess);
    EXPECT_EQ(buttons, std::vector<uint16_t>{2});
    int32_t x = 0, y = 0, wheel = 0;
    uint32_t rawX = 0;
    EXPECT_EQ(HidGetUsageValue(c, HidReportType::Input, 0x01, 0x30, report, sizeof report, rawX), kHidpStatusSuccess);
    EXPECT_EQ(rawX, 0xFFFBu);
    EXPECT_EQ(HidGetScaledUsageValue(c, HidReportType::Input, 0x01, 0x30, report, sizeof report, x), kHidpStatusSuccess);
    EXPECT_EQ(HidGetScaledUsageValue(c, HidReportType::Input, 0x01, 0x31, report, sizeof report, y), kHidpStatusSuccess);
    EXPECT_EQ(HidGetScaledUsageValue(c, HidReportType::Input, 0x01, 0x38, report, sizeof report, wheel), kHidpStatusSuccess);
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, 300);
    EXPECT_EQ(wheel, -1);
    EXPECT_EQ(HidGetScaledUsageValue(c, HidReportType::Input, 0x01, 0x32, report, sizeof report, x), kHidpStatusUsageNotFound);
}

// With report ids, Bytes() counts the id byte. The vendor input is a 63-byte value array plus id
// 4, giving 64, and the consumer input is 3 bytes in all, the same as its caps length.
TEST(ReportDescriptor, VendorInterfaceCollectionsAndReports) {
    HidDescriptorInfo info = Parse(LoadDescriptor("vendor_interface"));
    ASSERT_EQ(info.collections.size(), 4u);
    const std::pair<uint16_t, uint16_t> usages[4] = {{0x01, 0x06}, {0x01, 0x80}, {0x0C, 0x01}, {0xFF1C, 0x92}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(info.collections[i].number, i + 1);
        EXPECT_EQ(info.collections[i].usagePage, usages[i].first);
        EXPECT_EQ(info.collections[i].usage, usages[i].second);
        EXPECT_TRUE(info.collections[i].usesReportIds);
    }
    const HidCollectionInfo& consumer = info.collections[2];
    ASSERT_EQ(consumer.reports.size(), 1u);
    EXPECT_EQ(consumer.reports[0].id, 3);
    EXPECT_EQ(consumer.reports[0].Bytes(), 3u);
    EXPECT_EQ(consumer.Caps().inputReportByteLength, 3);

    const HidCollectionInfo& vendor = info.collections[3];
    ASSERT_EQ(vendor.reports.size(), 2u);
    EXPECT_EQ(vendor.reports[0].Bytes(), 64u);
    EXPECT_EQ(vendor.reports[1].type, HidReportType::Output);
    const HidCaps caps = vendor.Caps();
    EXPECT_EQ(caps.inputReportByteLength, 64);
    EXPECT_EQ(caps.outputReportByteLength, 64);
    ASSERT_EQ(vendor.valueCaps[0].size(), 1u);
    EXPECT_EQ(vendor.valueCaps[0][0].reportCount, 63);  // one usage over 63 bytes: a value array
    EXPECT_EQ(vendor.ReportIds(HidReportType::Input), std::vector<uint8_t>{4});

    // A consumer usage, and a report of another collection's id.
    const uint8_t volumeUp[3] = {3, 0xE9, 0x00};
    std::vector<uint16_t> pressed;
    EXPECT_EQ(HidGetUsages(consumer, HidReportType::Input, 0x0C, volumeUp, 3, pressed), kHidpStatusSuccess);
    EXPECT_EQ(pressed, std::vector<uint16_t>{0xE9});
    const uint8_t other[3] = {4, 0xE9, 0x00};
    // Id 4 belongs to the vendor collection, so the consumer collection refuses the report instead
    // of decoding its bytes.
    EXPECT_EQ(HidGetUsages(consumer, HidReportType::Input, 0x0C, other, 3, pressed), kHidpStatusIncompatibleReportId);
}

// 0xFE opens a long item whose second byte gives 2 data bytes after the tag, and the parser skips
// it. 0x0B is a Usage with four data bytes: the high half 0x000C gives the page and the low half
// the usage. That is how the collection gets page 0x0C with no Usage Page item.
TEST(ReportDescriptor, SkipsLongItemsAndExtendedUsages) {
    const std::vector<uint8_t> bytes = {
        0xFE, 0x02, 0x10, 0xAA, 0xBB,  // long item
        0x0B, 0x01, 0x00, 0x0C, 0x00,  // Usage (Consumer:Consumer Control), four-byte form
        0xA1, 0x01, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x0B, 0xE9, 0x00, 0x0C, 0x00,
        0x81, 0x02, 0xC0};
    HidDescriptorInfo info = Parse(bytes);
    ASSERT_EQ(info.collections.size(), 1u);
    EXPECT_EQ(info.collections[0].usagePage, 0x0C);
    EXPECT_EQ(info.collections[0].usage, 0x01);
    ASSERT_EQ(info.collections[0].buttonCaps[0].size(), 1u);
    EXPECT_EQ(info.collections[0].buttonCaps[0][0].usagePage, 0x0C);
}

// Each case must fail, must clear the collection pre-filled by resize(1) (so clearing is visible),
// and must give an error text.
TEST(ReportDescriptor, RejectsMalformedDescriptors) {
    auto repeat = [](std::vector<uint8_t> unit, size_t times, std::vector<uint8_t> tail = {}) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    const std::vector<uint8_t> open = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01};
    auto within = [&](std::vector<uint8_t> body) {
        std::vector<uint8_t> out = open;
        out.insert(out.end(), body.begin(), body.end());
        out.push_back(0xC0);
        return out;
    };
    // Many value ranges: each yields 256 data items.
    std::vector<uint8_t> manyValues = open;
    // Seventy reports with ids 1 to 70 each declare a count of 256 (0x96 00 01), 17920 data items
    // in all, which the parser must reject as too many.
    for (int i = 0; i < 70; ++i) {
        const std::vector<uint8_t> item = {0x85, uint8_t(i + 1), 0x19, 0x00, 0x29, 0xFF, 0x75, 0x08, 0x96, 0x00, 0x01, 0x81, 0x02};
        manyValues.insert(manyValues.end(), item.begin(), item.end());
    }
    manyValues.push_back(0xC0);

    // The limits these cases probe: a report size of 300 bits (0x012C), a count of 20000 (0x4E20),
    // a 32-bit size times 12288, 33 nested collections, 17 pushes, and 4097 bytes against a
    // 4096-byte limit.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated item", {0x05, 0x01, 0x26, 0xFF}},
        {"truncated long item", {0xFE, 0x05, 0x00, 0x01}},
        {"nesting too deep", repeat({0xA1, 0x01}, 33, repeat({0xC0}, 33))},
        {"end without collection", {0xC0}},
        {"collection left open", {0xA1, 0x01}},
        {"report size too large", within({0x76, 0x2C, 0x01, 0x95, 0x01, 0x81, 0x02})},
        {"report count too large", within({0x75, 0x01, 0x96, 0x20, 0x4E, 0x81, 0x02})},
        {"report too long", within({0x75, 0x20, 0x96, 0x00, 0x30, 0x81, 0x02})},
        {"report id 0", within({0x85, 0x00})},
        {"pop without push", {0xB4}},
        {"push overflow", repeat({0xA4}, 17)},
        {"longer than 4096 bytes", std::vector<uint8_t>(4097, 0x00)},
        {"too many data items", manyValues},
    };
    for (const auto& c : cases) {
        HidDescriptorInfo info;
        info.collections.resize(1);
        std::string error;
        EXPECT_FALSE(ParseReportDescriptor(c.bytes.data(), c.bytes.size(), info, &error)) << c.name;
        EXPECT_TRUE(info.collections.empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

// The first array element reads back as the 0x11 fill. Lengths of 63 or 0 are below the 64-byte
// caps length and are refused before any bit is read.
TEST(ReportDescriptor, BoundsDecodingToTheReport) {
    HidDescriptorInfo info = Parse(LoadDescriptor("vendor_interface"));
    const HidCollectionInfo& vendor = info.collections[3];
    std::vector<uint8_t> report(64, 0x11);
    report[0] = 4;
    uint32_t value = 0;
    EXPECT_EQ(HidGetUsageValue(vendor, HidReportType::Input, 0xFF1C, 0x01, report.data(), 64, value), kHidpStatusSuccess);
    EXPECT_EQ(value, 0x11u);
    EXPECT_EQ(HidGetUsageValue(vendor, HidReportType::Input, 0xFF1C, 0x01, report.data(), 63, value),
              kHidpStatusInvalidReportLength);
    EXPECT_EQ(HidGetUsageValue(vendor, HidReportType::Input, 0xFF1C, 0x01, report.data(), 0, value),
              kHidpStatusInvalidReportLength);
}

// Bytes are two hex digits each, with an optional 0x prefix, separated by blanks, commas or
// newlines, and "#" comments run to the end of the line. One digit, three digits or non-hex text
// make the whole text fail.
TEST(ReportDescriptor, ReadsDescriptorText) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ParseDescriptorText("05 01 # comment\n0x09,0x06\n", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x05, 0x01, 0x09, 0x06}));
    EXPECT_FALSE(ParseDescriptorText("05 1", bytes));
    EXPECT_FALSE(ParseDescriptorText("051", bytes));
    EXPECT_FALSE(ParseDescriptorText("zz", bytes));
}
