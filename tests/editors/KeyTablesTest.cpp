/*
 * Checks the key tables and their lookup helpers: the size of each table, the rows the key-code
 * and scan-code tables share, round trips of packed key assignments, the mapping from Linux key
 * codes to scan rows and back, and the modifier, label and model-kind lookups.
 */
#include "editors/KeyTables.h"

#include <gtest/gtest.h>

#include <set>

namespace quorix {
namespace {

TEST(KeyTables, SizesAndParallelRows) {
    EXPECT_EQ(KeyCodeTable().size(), 142u);
    EXPECT_EQ(ScanCodeTable().size(), 113u);
    EXPECT_EQ(MediaChoices().size(), 18u);
    EXPECT_EQ(ComboKeyChoices().size(), 11u);
    EXPECT_EQ(MouseButtonChoices().size(), 5u);
    EXPECT_EQ(DpiChoices().size(), 3u);
    EXPECT_EQ(SystemChoices().size(), 3u);
    // The first kScanCodeRows rows of both tables describe the same keys, so a row index found in
    // one table picks the same virtual key in the other.
    for (int r = 0; r < kScanCodeRows; ++r)
        EXPECT_EQ(ScanCodeTable()[r].virtualKey, KeyCodeTable()[r].virtualKey) << "row " << r;
    // Rows 8-113 carry one keyboard usage each, no usage twice.
    std::set<int> usages;
    // The bound is inclusive, so 106 rows are checked; each must have type 0x20 and a value2 no
    // other checked row uses.
    for (int r = 8; r <= 113; ++r) {
        EXPECT_EQ(KeyCodeTable()[r].code.type, 0x20);
        EXPECT_TRUE(usages.insert(KeyCodeTable()[r].code.value2).second) << "row " << r;
    }
    // No two scan rows share scan code and extended flag.
    std::set<int> scans;
    // Shifting left and or-ing in the flag makes one number per pair: 0x1C gives 0x38 plain and
    // 0x39 extended, so Enter and keypad Enter stay distinct.
    for (const ScanCodeRow& s : ScanCodeTable()) EXPECT_TRUE(scans.insert(s.scanCode << 1 | s.extended).second);
}

struct PackCase {
    const char* what;
    KeyAssignment a;
    uint32_t packed;
};

// Packed() puts type, value1 and value2 in the top, middle and low byte, e.g. {3, 0x20, 0x01,
// 0x06} gives 0x200106; the first field is not packed, so FromPacked takes it back as its first
// argument. An unknown type such as 0xB7 survives both ways.
TEST(KeyTables, AssignmentRoundTrip) {
    const PackCase cases[] = {
        {"Ctrl+C", {3, 0x20, 0x01, 0x06}, 0x200106},
        {"volume up", {3, 0x30, 0xE9, 0x00}, 0x30E900},
        {"macro 2 x 5", {3, 0x71, 2, 5}, 0x710205},
        {"wheel down 3", {3, 0x12, 0x00, 0xFD}, 0x1200FD},
        {"unknown type kept", {3, 0xB7, 0x12, 0x34}, 0xB71234},
    };
    for (const PackCase& c : cases) {
        EXPECT_EQ(c.a.Packed(), c.packed) << c.what;
        EXPECT_EQ(KeyAssignment::FromPacked(3, c.packed), c.a) << c.what;
    }
}

struct LinuxCase {
    const char* what;
    int linuxCode;
    int row;
    uint8_t scan;
    uint8_t extended;
};

TEST(KeyTables, LinuxKeysLandOnTheirRows) {
    const LinuxCase cases[] = {
        {"right Shift", 54, 5, 0x36, 1},   {"left Shift", 42, 1, 0x2A, 0},   {"Enter", 28, 44, 0x1C, 0},
        {"keypad Enter", 96, 91, 0x1C, 1}, {"Num Lock", 69, 86, 0x45, 1},    {"Pause", 119, 75, 0x45, 0},
        {"Yen (JIS)", 124, 106, 0x7D, 0},  {"Ro (JIS)", 89, 105, 0x73, 0},   {"Print Scr", 99, 73, 0x37, 1},
        {"keypad *", 55, 88, 0x37, 0},     {"keypad /", 98, 87, 0x35, 1},    {"slash", 53, 59, 0x35, 0},
        {"Home", 102, 77, 0x47, 1},        {"keypad 7", 71, 98, 0x47, 0},    {"right Alt", 100, 6, 0x38, 1},
        {"A", 30, 8, 0x1E, 0},             {"F12", 88, 72, 0x58, 0},         {"Menu", 127, 103, 0x5D, 1},
        {"keypad comma, USB (K107)", 121, 107, 0x7E, 0},                      {"keypad JP comma (K107)", 95, 107, 0x7E, 0},
    };
    for (const LinuxCase& c : cases) {
        // ASSERT stops this test on a wrong row, so the table lookups below never index with -1.
        const int row = ScanRowOfLinuxKey(c.linuxCode);
        ASSERT_EQ(row, c.row) << c.what;
        EXPECT_EQ(ScanCodeTable()[row].scanCode, c.scan) << c.what;
        EXPECT_EQ(ScanCodeTable()[row].extended, c.extended) << c.what;
        // Matching back by scan code and flag finds the same row.
        EXPECT_EQ(FindScanCodeRow(c.scan, c.extended != 0), row) << c.what;
    }
    // Code 0 and a code outside the mapped range such as 240 both yield -1.
    EXPECT_EQ(ScanRowOfLinuxKey(0), -1);
    EXPECT_EQ(ScanRowOfLinuxKey(240), -1);
}

TEST(KeyTables, EveryScanRowHasOneLinuxKeyAndK107Two) {
    std::multiset<int> rows;
    // Every Linux code from 1 to 255 that maps to a row is counted there, so a row reached twice
    // or never shows up in the count below.
    for (int code = 1; code < 256; ++code)
        if (int row = ScanRowOfLinuxKey(code); row >= 0) rows.insert(row);
    // Linux numbers K107 twice: KEY_KPCOMMA from USB keyboards, KEY_KPJPCOMMA otherwise.
    for (int r = 0; r < kScanCodeRows; ++r) EXPECT_EQ(rows.count(r), r == 107 ? 2u : 1u) << "row " << r;
}

TEST(KeyTables, ModifierOptionsAndLabels) {
    // Rows 0-3 and rows 4-7 give the same options 1 to 4.
    const int expected[8] = {1, 2, 3, 4, 1, 2, 3, 4};
    for (int r = 0; r < 8; ++r) EXPECT_EQ(ModifierOptionOfRow(r), expected[r]);
    EXPECT_EQ(ModifierBitOfOption(0), 0);
    EXPECT_EQ(ModifierBitOfOption(3), 0x04);
    EXPECT_EQ(AssignmentLabel({0, 0x20, 0, 0x04}), "keyboard_key_A");
    EXPECT_EQ(AssignmentLabel({0, 0x30, 0xE9, 0}), "keyboard_key_Volume Up");
    EXPECT_EQ(AssignmentLabel({0, 0x10, 0x04, 0}), "mouse_key_middle");
    EXPECT_EQ(AssignmentLabel({0, 0x20, 0x10, 0x06}), "custem_copy");
    // A type with no label gives an empty string.
    EXPECT_EQ(AssignmentLabel({0, 0x99, 0, 0}), "");
    // Slot kinds 9 and 6 map to other model kinds, while 7 comes back unchanged.
    EXPECT_EQ(ModelKindOfSlotKind(9), 1);
    EXPECT_EQ(ModelKindOfSlotKind(6), 2);
    EXPECT_EQ(ModelKindOfSlotKind(7), 7);
}

}  // namespace
}  // namespace quorix
