/*
 * Builds each factory table once, on first call, as a function-local static; the language makes
 * that initialisation happen once even when first calls run concurrently. Callers get const
 * references that stay valid for the program's life. The keyboard table starts as all filler and
 * then sets indexes one by one. The mouse and equaliser tables are written out as literals.
 */
#include "profiles/DefaultTables.h"

namespace quorix {

namespace {

// Indexes 18–20, 104 and 126–169 are never set and keep the filler code; every index set through
// key() gets type 0x20 and value1 0, with the usage in value2.
std::array<KeyCode, kKeyboardKeyCount> MakeKeyboardDefaultCodes() {
    std::array<KeyCode, kKeyboardKeyCount> codes;
    codes.fill(KeyCode{0x20, 0, 0});  // indexes without a key
    const auto key = [&](int index, uint8_t usage) { codes[index] = KeyCode{0x20, 0, usage}; };
    // Fills first..last inclusive with consecutive usages: range(22, 31, 0x1E) gives index 22
    // usage 0x1E, index 23 usage 0x1F, and so on up to index 31 at 0x27.
    const auto range = [&](int first, int last, uint8_t usage) {
        for (int i = first; i <= last; ++i) {
            key(i, static_cast<uint8_t>(usage + (i - first)));
        }
    };
    key(0, 0x29);
    range(1, 12, 0x3A);  // F1–F12
    key(13, 0x46);
    key(14, 0x47);
    key(15, 0x48);
    // Entries written as whole triples use another type or carry their value in value1 instead of
    // value2, so key() cannot produce them.
    codes[16] = {0xA0, 0x1B, 0x00};
    codes[17] = {0xA0, 0x24, 0x00};
    key(21, 0x35);
    range(22, 31, 0x1E);
    key(32, 0x2D);
    key(33, 0x2E);
    key(34, 0x2A);
    key(35, 0x49);
    key(36, 0x4A);
    key(37, 0x4B);
    key(38, 0x53);
    key(39, 0x54);
    key(40, 0x55);
    key(41, 0x56);
    key(42, 0x2B);
    key(43, 0x14);
    key(44, 0x1A);
    key(45, 0x08);
    key(46, 0x15);
    key(47, 0x17);
    key(48, 0x1C);
    key(49, 0x18);
    key(50, 0x0C);
    key(51, 0x12);
    key(52, 0x13);
    key(53, 0x2F);
    key(54, 0x30);
    key(55, 0x31);
    key(56, 0x4C);
    key(57, 0x4D);
    key(58, 0x4E);
    key(59, 0x5F);
    key(60, 0x60);
    key(61, 0x61);
    key(62, 0x32);
    key(63, 0x39);
    key(64, 0x04);
    key(65, 0x16);
    key(66, 0x07);
    key(67, 0x09);
    key(68, 0x0A);
    key(69, 0x0B);
    key(70, 0x0D);
    key(71, 0x0E);
    key(72, 0x0F);
    key(73, 0x33);
    key(74, 0x34);
    key(75, 0x28);
    key(76, 0x5C);
    key(77, 0x5D);
    key(78, 0x5E);
    key(79, 0x8A);
    key(80, 0x8B);
    key(81, 0x90);
    key(82, 0x91);
    key(83, 0x88);
    codes[84] = {0x20, 0x02, 0x00};
    key(85, 0x1D);
    key(86, 0x1B);
    key(87, 0x06);
    key(88, 0x19);
    key(89, 0x05);
    key(90, 0x11);
    key(91, 0x10);
    key(92, 0x36);
    key(93, 0x37);
    key(94, 0x38);
    codes[95] = {0x20, 0x20, 0x00};
    key(96, 0x52);
    key(97, 0x59);
    key(98, 0x5A);
    key(99, 0x5B);
    key(100, 0x87);
    key(101, 0x89);
    key(102, 0x64);
    key(103, 0x85);
    codes[105] = {0x20, 0x01, 0x00};
    codes[106] = {0x20, 0x08, 0x00};
    codes[107] = {0x20, 0x04, 0x00};
    key(108, 0x2C);
    codes[109] = {0x20, 0x40, 0x00};
    codes[110] = {0xA0, 0x01, 0x00};
    key(111, 0x65);
    codes[112] = {0x20, 0x10, 0x00};
    key(113, 0x50);
    key(114, 0x51);
    key(115, 0x4F);
    key(116, 0x62);
    key(117, 0x63);
    key(118, 0x58);
    key(119, 0x57);
    // These five entries share type 0xD0 and value1 0xA2 and differ only in value2: index 120 gets
    // 1 and index 124 gets 5.
    for (int i = 120; i <= 124; ++i) {
        codes[i] = {0xD0, 0xA2, static_cast<uint8_t>(i - 119)};
    }
    codes[125] = {0x20, 0x80, 0x00};
    return codes;
}

}  // namespace

const std::array<KeyCode, kKeyboardKeyCount>& KeyboardDefaultCodes() {
    static const std::array<KeyCode, kKeyboardKeyCount> codes = MakeKeyboardDefaultCodes();
    return codes;
}

// Rows are matched by position, so reordering them changes which logical key each triple is taken
// to identify, as well as that key's factory assignment.
const std::array<KeyCode, kMouseKeyCount>& MouseButtonTable() {
    static const std::array<KeyCode, kMouseKeyCount> table = {{
        {0x10, 0x01, 0x00},  // left
        {0x10, 0x02, 0x00},  // right
        {0x10, 0x04, 0x00},  // middle
        {0x10, 0x10, 0x00},  // forward
        {0x10, 0x08, 0x00},  // back
        {0x13, 0x01, 0x00},  // DPI +
        {0x13, 0x02, 0x00},  // DPI -
        {0x13, 0x03, 0x00},  // DPI loop
        {0xA0, 0x1B, 0x00},  // game mode
        {0x16, 0x90, 0x01},  // M8
        {0x14, 0x78, 0x02},  // fire key
    }};
    return table;
}

// Each row holds ten signed band values, bands 1–10 in order, and row 4 (preset 5) is all zeros.
// The array type fixes the width at ten and the row count at kEqPresetCount, so a row of the wrong
// size does not compile.
const std::array<std::array<int, 10>, kEqPresetCount>& EqPresetTable() {
    static const std::array<std::array<int, 10>, kEqPresetCount> table = {{
        {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},
        {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
        {10, 4, 0, -3, -4, -3, -2, -1, 0, 0},
        {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
        {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},
        {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
        {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},
        {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
        {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},
        {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
    }};
    return table;
}

}  // namespace quorix
