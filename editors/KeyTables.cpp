/*
 * Holds the fixed lookup tables the key editor reads: the choice rows for mouse buttons, DPI,
 * system, media and combo keys; a key code table pairing each virtual key with the assignment it
 * produces and its label id; a scan code table; and a Linux key code table that points into the
 * scan code rows. Every table is constexpr and handed out as a read-only span, so callers see rows
 * in the order the arrays list them. The lookups are linear searches that return the first match.
 * FindScanCodeRow and ScanRowOfLinuxKey give a scan row or -1, and AssignmentLabel gives a label
 * id or empty, trying the key code table before the choice tables.
 */
#include "editors/KeyTables.h"

#include <array>

namespace quorix {

namespace {

// Category bytes that go in the first field of a row: kKey for the modifier, plain and combo key
// rows, kMedia for rows built by Media, and kSys for the power, sleep and wake rows.
constexpr uint8_t kKey = 0x20, kMedia = 0x30, kSys = 0x40;

// Each row sets a single, distinct bit in value1 under category 0x10. The array order (left,
// middle, right, forward, back) is the order MouseButtonChoices hands out, and it is not bit
// order: middle is 0x04 and right is 0x02.
constexpr std::array<ChoiceRow, 5> kMouseButtons = {{
    {0x10, 0x01, 0, "mouse_key_left"},
    {0x10, 0x04, 0, "mouse_key_middle"},
    {0x10, 0x02, 0, "mouse_key_right"},
    {0x10, 0x10, 0, "mouse_key_forward"},
    {0x10, 0x08, 0, "mouse_key_back"},
}};

// Unlike the mouse rows, value1 here is a running number from 1 to 3, not a bit.
constexpr std::array<ChoiceRow, 3> kDpi = {{
    {0x13, 1, 0, "mouse_key_DPI_add"},
    {0x13, 2, 0, "mouse_key_DPI_sub"},
    {0x13, 3, 0, "mouse_key_DPI_loop"},
}};

// The same three category and value pairs appear again at the end of the key code table with
// keyboard_key_ labels. AssignmentLabel searches that table first, so a match there is returned
// before this table is tried.
constexpr std::array<ChoiceRow, 3> kSystem = {{
    {kSys, 0x01, 0, "system_power"},
    {kSys, 0x02, 0, "system_sleep"},
    {kSys, 0x04, 0, "system_wake_up"},
}};

// Consumer page usage: value1 low byte, value2 high byte.
constexpr ChoiceRow Media(uint16_t usage, std::string_view label) {
    // Splits a 16-bit usage into value1 as the low byte and value2 as the high byte. Media(0x0183,
    // ...) gives value1 0x83 and value2 0x01; Media(0x00CD, ...) gives 0xCD and 0x00.
    return {kMedia, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8), label};
}

// The 18 consumer rows of the key code table carry this same set of usages, in another order and
// mostly under keyboard_key_ labels (the 0x0226 row there keeps wed_stop).
constexpr std::array<ChoiceRow, 18> kMedia18 = {{
    Media(0x0183, "media_text"),   Media(0x00CD, "media_play"),    Media(0x00B7, "media_stop"),
    Media(0x00B6, "media_prev"),   Media(0x00B5, "media_next"),    Media(0x00EA, "media_vol_sub"),
    Media(0x00E9, "media_vol_add"), Media(0x00E2, "media_mute"),   Media(0x0223, "web_text"),
    Media(0x0227, "web_refresh"),  Media(0x0226, "wed_stop"),      Media(0x0224, "wed_back"),
    Media(0x0225, "wed_forward"),  Media(0x022A, "wed_favorite"),  Media(0x0221, "web_search"),
    Media(0x0194, "media_mypc"),   Media(0x0192, "media_calc"),    Media(0x018A, "media_mail"),
}};

// Every row has value1 0x10, the bit the RCtrl row of the key code table uses, and a key usage in
// value2 taken from the letter and symbol rows there. For example, custem_copy pairs 0x10 with
// 0x06, the usage of keyboard_key_C.
constexpr std::array<ChoiceRow, 11> kComboKeys = {{
    {kKey, 0x10, 0x12, "custem_open"},  {kKey, 0x10, 0x11, "custem_new"},
    {kKey, 0x10, 0x1D, "custem_undo"},  {kKey, 0x10, 0x16, "custem_save"},
    {kKey, 0x10, 0x06, "custem_copy"},  {kKey, 0x10, 0x1B, "custem_cut"},
    {kKey, 0x10, 0x19, "custem_paste"}, {kKey, 0x10, 0x09, "custem_find"},
    {kKey, 0x10, 0x04, "custem_select_all"}, {kKey, 0x10, 0x2D, "custem_narrow"},
    {kKey, 0x10, 0x2E, "custem_magnify"},
}};

// Modifier rows put the modifier bit in value1 and leave value2 at 0, so LCtrl becomes {kKey,
// 0x01, 0}.
constexpr KeyCodeRow Mod(uint16_t vk, uint8_t bit, std::string_view label) { return {vk, {kKey, bit, 0, label}}; }
// Plain key rows leave value1 at 0 and put the usage in value2, so A becomes {kKey, 0, 0x04}. The
// combo key rows above fill both fields.
constexpr KeyCodeRow Key(uint16_t vk, uint8_t usage, std::string_view label) { return {vk, {kKey, 0, usage, label}}; }
// Consumer key rows reuse Media, so their usage is split across value1 and value2 exactly as in
// the media choices.
constexpr KeyCodeRow Con(uint16_t vk, uint16_t usage, std::string_view label) { return {vk, Media(usage, label)}; }

// The numbers in the group comments are indices into this array. Virtual key values are not
// unique: 0x00FF is on four rows, 0xBF is on two (slash and K42), and rows 135 to 141 all carry 0.
// A search by virtual key therefore stops at the first row that has it.
constexpr std::array<KeyCodeRow, kKeyCodeRows> kKeyCodes = {{
    // 0-7: modifiers
    Mod(0xA2, 0x01, "keyboard_key_LCtrl"), Mod(0xA0, 0x02, "keyboard_key_LShift"),
    Mod(0xA4, 0x04, "keyboard_key_LAlt"), Mod(0x5B, 0x08, "keyboard_key_LWin"),
    Mod(0xA3, 0x10, "keyboard_key_RCtrl"), Mod(0xA1, 0x20, "keyboard_key_RShift"),
    Mod(0xA5, 0x40, "keyboard_key_RAlt"), Mod(0x5C, 0x80, "keyboard_key_RWin"),
    // 8-33: letters
    Key(0x41, 0x04, "keyboard_key_A"), Key(0x42, 0x05, "keyboard_key_B"), Key(0x43, 0x06, "keyboard_key_C"),
    Key(0x44, 0x07, "keyboard_key_D"), Key(0x45, 0x08, "keyboard_key_E"), Key(0x46, 0x09, "keyboard_key_F"),
    Key(0x47, 0x0A, "keyboard_key_G"), Key(0x48, 0x0B, "keyboard_key_H"), Key(0x49, 0x0C, "keyboard_key_I"),
    Key(0x4A, 0x0D, "keyboard_key_J"), Key(0x4B, 0x0E, "keyboard_key_K"), Key(0x4C, 0x0F, "keyboard_key_L"),
    Key(0x4D, 0x10, "keyboard_key_M"), Key(0x4E, 0x11, "keyboard_key_N"), Key(0x4F, 0x12, "keyboard_key_O"),
    Key(0x50, 0x13, "keyboard_key_P"), Key(0x51, 0x14, "keyboard_key_Q"), Key(0x52, 0x15, "keyboard_key_R"),
    Key(0x53, 0x16, "keyboard_key_S"), Key(0x54, 0x17, "keyboard_key_T"), Key(0x55, 0x18, "keyboard_key_U"),
    Key(0x56, 0x19, "keyboard_key_V"), Key(0x57, 0x1A, "keyboard_key_W"), Key(0x58, 0x1B, "keyboard_key_X"),
    Key(0x59, 0x1C, "keyboard_key_Y"), Key(0x5A, 0x1D, "keyboard_key_Z"),
    // 34-43: digits
    Key(0x31, 0x1E, "keyboard_key_1"), Key(0x32, 0x1F, "keyboard_key_2"), Key(0x33, 0x20, "keyboard_key_3"),
    Key(0x34, 0x21, "keyboard_key_4"), Key(0x35, 0x22, "keyboard_key_5"), Key(0x36, 0x23, "keyboard_key_6"),
    Key(0x37, 0x24, "keyboard_key_7"), Key(0x38, 0x25, "keyboard_key_8"), Key(0x39, 0x26, "keyboard_key_9"),
    Key(0x30, 0x27, "keyboard_key_0"),
    // 44-60
    Key(0x0D, 0x28, "keyboard_key_Enter"), Key(0x1B, 0x29, "keyboard_key_Esc"),
    Key(0x08, 0x2A, "keyboard_key_BackSpace"), Key(0x09, 0x2B, "keyboard_key_Tab"),
    Key(0x20, 0x2C, "keyboard_key_Space"), Key(0xBD, 0x2D, "keyboard_key_-"), Key(0xBB, 0x2E, "keyboard_key_="),
    Key(0xDB, 0x2F, "keyboard_key_["), Key(0xDD, 0x30, "keyboard_key_]"), Key(0xDC, 0x31, "keyboard_key_xiegang"),
    Key(0xBA, 0x33, "keyboard_key_;"), Key(0xDE, 0x34, "keyboard_key_'"), Key(0xC0, 0x35, "keyboard_key_`"),
    Key(0xBC, 0x36, "keyboard_key_<"), Key(0xBE, 0x37, "keyboard_key_."), Key(0xBF, 0x38, "keyboard_key_/"),
    Key(0x14, 0x39, "keyboard_key_Caplk"),
    // 61-72: F1-F12
    Key(0x70, 0x3A, "keyboard_key_F1"), Key(0x71, 0x3B, "keyboard_key_F2"), Key(0x72, 0x3C, "keyboard_key_F3"),
    Key(0x73, 0x3D, "keyboard_key_F4"), Key(0x74, 0x3E, "keyboard_key_F5"), Key(0x75, 0x3F, "keyboard_key_F6"),
    Key(0x76, 0x40, "keyboard_key_F7"), Key(0x77, 0x41, "keyboard_key_F8"), Key(0x78, 0x42, "keyboard_key_F9"),
    Key(0x79, 0x43, "keyboard_key_F10"), Key(0x7A, 0x44, "keyboard_key_F11"), Key(0x7B, 0x45, "keyboard_key_F12"),
    // 73-85
    Key(0x2C, 0x46, "keyboard_key_Print Scr"), Key(0x91, 0x47, "keyboard_key_Scroll Lock"),
    Key(0x13, 0x48, "keyboard_key_Pause"), Key(0x2D, 0x49, "keyboard_key_Insert"), Key(0x24, 0x4A, "keyboard_key_Home"),
    Key(0x21, 0x4B, "keyboard_key_Page Up"), Key(0x2E, 0x4C, "keyboard_key_Delete"), Key(0x23, 0x4D, "keyboard_key_End"),
    Key(0x22, 0x4E, "keyboard_key_Page Down"), Key(0x27, 0x4F, "keyboard_key_Right"), Key(0x25, 0x50, "keyboard_key_Left"),
    Key(0x28, 0x51, "keyboard_key_Down"), Key(0x26, 0x52, "keyboard_key_Up"),
    // 86-102: keypad
    Key(0x90, 0x53, "keyboard_key_Num Lock"), Key(0x6F, 0x54, "keyboard_key_Num /"), Key(0x6A, 0x55, "keyboard_key_Num *"),
    Key(0x6D, 0x56, "keyboard_key_Num -"), Key(0x6B, 0x57, "keyboard_key_Num +"), Key(0x0101, 0x58, "keyboard_key_Num Enter"),
    Key(0x61, 0x59, "keyboard_key_Num 1"), Key(0x62, 0x5A, "keyboard_key_Num 2"), Key(0x63, 0x5B, "keyboard_key_Num 3"),
    Key(0x64, 0x5C, "keyboard_key_Num 4"), Key(0x65, 0x5D, "keyboard_key_Num 5"), Key(0x66, 0x5E, "keyboard_key_Num 6"),
    Key(0x67, 0x5F, "keyboard_key_Num 7"), Key(0x68, 0x60, "keyboard_key_Num 8"), Key(0x69, 0x61, "keyboard_key_Num 9"),
    Key(0x60, 0x62, "keyboard_key_Num 0"), Key(0x6E, 0x63, "keyboard_key_Decimal"),
    // 103-113: application key and the international keys
    Key(0x5D, 0x65, "keyboard_key_App"), Key(0xE2, 0x64, "keyboard_key_K45"), Key(0xC1, 0x87, "keyboard_key_K56"),
    Key(0x00FF, 0x89, "keyboard_key_K14"), Key(0xC2, 0x85, "keyboard_key_K107"), Key(0xEB, 0x8B, "keyboard_key_K131"),
    Key(0x1C, 0x8A, "keyboard_key_K132"), Key(0x00FF, 0x88, "keyboard_key_K133"), Key(0xE9, 0x91, "keyboard_key_K150"),
    Key(0x00FF, 0x90, "keyboard_key_K151"), Key(0xBF, 0x32, "keyboard_key_K42"),
    // 114-131: consumer keys
    Con(0xB7, 0x0192, "keyboard_key_Launch App2"), Con(0xAC, 0x0223, "keyboard_key_Browaer Home"),
    Con(0xB3, 0x00CD, "keyboard_key_Media Play Pause"), Con(0xAA, 0x0221, "keyboard_key_Browser Search"),
    Con(0xB4, 0x018A, "keyboard_key_Launch Mail"), Con(0xAF, 0x00E9, "keyboard_key_Volume Up"),
    Con(0xAD, 0x00E2, "keyboard_key_Volume Mute"), Con(0xB2, 0x00B7, "keyboard_key_Media Stop"),
    Con(0xAE, 0x00EA, "keyboard_key_Volume Down"), Con(0xAB, 0x022A, "keyboard_key_Browser Favorites"),
    Con(0xA7, 0x0225, "keyboard_key_Browser ForWard"), Con(0xA6, 0x0224, "keyboard_key_Browser Back"),
    Con(0xB1, 0x00B6, "keyboard_key_Media Prev Track"), Con(0xB0, 0x00B5, "keyboard_key_Media Next Track"),
    Con(0x00FF, 0x0194, "keyboard_key_Computer"), Con(0xA8, 0x0227, "keyboard_key_Browser Refresh"),
    Con(0xA9, 0x0226, "wed_stop"), Con(0xB5, 0x0183, "keyboard_key_Launch Media Select"),
    // 132-134: system
    {0x0103, {kSys, 0x01, 0, "keyboard_key_Power"}}, {0x0104, {kSys, 0x02, 0, "keyboard_key_Sleep"}},
    {0x0105, {kSys, 0x04, 0, "keyboard_key_Wakeup"}},
    // 135-139: M-keys
    {0, {0xD0, 0xA2, 1, "keyboard_key_M1"}}, {0, {0xD0, 0xA2, 2, "keyboard_key_M2"}},
    {0, {0xD0, 0xA2, 3, "keyboard_key_M3"}}, {0, {0xD0, 0xA2, 4, "keyboard_key_M4"}},
    {0, {0xD0, 0xA2, 5, "keyboard_key_M5"}},
    // 140-141: device keys
    {0, {0xA0, 0x01, 0, "keyboard_key_FN"}}, {0, {0xA0, 0x1B, 0, "keyboard_key_GM"}},
}};

// Rows 0 to 112 list the same virtual keys, in the same order, as rows 0 to 112 of the key code
// table, so a scan row index is also a key code row index. K42 (key code row 113) and the
// consumer, system, M-key and device rows have no scan row. The third field is the extended flag:
// LCtrl and RCtrl share make code 0x1D and differ only there.
constexpr std::array<ScanCodeRow, kScanCodeRows> kScanCodes = {{
    {0xA2, 0x1D, 0}, {0xA0, 0x2A, 0}, {0xA4, 0x38, 0}, {0x5B, 0x5B, 1},
    {0xA3, 0x1D, 1}, {0xA1, 0x36, 1}, {0xA5, 0x38, 1}, {0x5C, 0x5C, 1},
    // A-Z
    {0x41, 0x1E, 0}, {0x42, 0x30, 0}, {0x43, 0x2E, 0}, {0x44, 0x20, 0}, {0x45, 0x12, 0}, {0x46, 0x21, 0},
    {0x47, 0x22, 0}, {0x48, 0x23, 0}, {0x49, 0x17, 0}, {0x4A, 0x24, 0}, {0x4B, 0x25, 0}, {0x4C, 0x26, 0},
    {0x4D, 0x32, 0}, {0x4E, 0x31, 0}, {0x4F, 0x18, 0}, {0x50, 0x19, 0}, {0x51, 0x10, 0}, {0x52, 0x13, 0},
    {0x53, 0x1F, 0}, {0x54, 0x14, 0}, {0x55, 0x16, 0}, {0x56, 0x2F, 0}, {0x57, 0x11, 0}, {0x58, 0x2D, 0},
    {0x59, 0x15, 0}, {0x5A, 0x2C, 0},
    // 1-9, 0
    {0x31, 0x02, 0}, {0x32, 0x03, 0}, {0x33, 0x04, 0}, {0x34, 0x05, 0}, {0x35, 0x06, 0},
    {0x36, 0x07, 0}, {0x37, 0x08, 0}, {0x38, 0x09, 0}, {0x39, 0x0A, 0}, {0x30, 0x0B, 0},
    // Enter ... Caps Lock
    {0x0D, 0x1C, 0}, {0x1B, 0x01, 0}, {0x08, 0x0E, 0}, {0x09, 0x0F, 0}, {0x20, 0x39, 0}, {0xBD, 0x0C, 0},
    {0xBB, 0x0D, 0}, {0xDB, 0x1A, 0}, {0xDD, 0x1B, 0}, {0xDC, 0x2B, 0}, {0xBA, 0x27, 0}, {0xDE, 0x28, 0},
    {0xC0, 0x29, 0}, {0xBC, 0x33, 0}, {0xBE, 0x34, 0}, {0xBF, 0x35, 0}, {0x14, 0x3A, 0},
    // F1-F12
    {0x70, 0x3B, 0}, {0x71, 0x3C, 0}, {0x72, 0x3D, 0}, {0x73, 0x3E, 0}, {0x74, 0x3F, 0}, {0x75, 0x40, 0},
    {0x76, 0x41, 0}, {0x77, 0x42, 0}, {0x78, 0x43, 0}, {0x79, 0x44, 0}, {0x7A, 0x57, 0}, {0x7B, 0x58, 0},
    // Print Scr ... Up
    {0x2C, 0x37, 1}, {0x91, 0x46, 0}, {0x13, 0x45, 0}, {0x2D, 0x52, 1}, {0x24, 0x47, 1}, {0x21, 0x49, 1},
    {0x2E, 0x53, 1}, {0x23, 0x4F, 1}, {0x22, 0x51, 1}, {0x27, 0x4D, 1}, {0x25, 0x4B, 1}, {0x28, 0x50, 1},
    {0x26, 0x48, 1},
    // keypad
    {0x90, 0x45, 1}, {0x6F, 0x35, 1}, {0x6A, 0x37, 0}, {0x6D, 0x4A, 0}, {0x6B, 0x4E, 0}, {0x0101, 0x1C, 1},
    {0x61, 0x4F, 0}, {0x62, 0x50, 0}, {0x63, 0x51, 0}, {0x64, 0x4B, 0}, {0x65, 0x4C, 0}, {0x66, 0x4D, 0},
    {0x67, 0x47, 0}, {0x68, 0x48, 0}, {0x69, 0x49, 0}, {0x60, 0x52, 0}, {0x6E, 0x53, 0},
    // App, K45, K56, K14, K107, K131, K132, K133, K150, K151
    {0x5D, 0x5D, 1}, {0xE2, 0x56, 0}, {0xC1, 0x73, 0}, {0x00FF, 0x7D, 0}, {0xC2, 0x7E, 0}, {0xEB, 0x7B, 0},
    {0x1C, 0x79, 0}, {0x00FF, 0x70, 0}, {0xE9, 0x71, 0}, {0x00FF, 0x72, 0},
}};

// Linux key code → scan code row. Codes 1-88 of the main block equal their set-1 make code;
// the table still lists every key so that the extended keys and the keys Linux numbers
// apart land on their own rows.
struct LinuxKeyRow {
    uint16_t linuxCode;
    uint8_t row;
};

// The table has one entry more than the scan code table because row 107 is reached from two Linux
// codes, 95 and 121. Every other row appears exactly once.
constexpr std::array<LinuxKeyRow, kScanCodeRows + 1> kLinuxKeys = {{
    {29, 0}, {42, 1}, {56, 2}, {125, 3}, {97, 4}, {54, 5}, {100, 6}, {126, 7},
    // A-Z (KEY_A 30 ...)
    {30, 8}, {48, 9}, {46, 10}, {32, 11}, {18, 12}, {33, 13}, {34, 14}, {35, 15}, {23, 16}, {36, 17},
    {37, 18}, {38, 19}, {50, 20}, {49, 21}, {24, 22}, {25, 23}, {16, 24}, {19, 25}, {31, 26}, {20, 27},
    {22, 28}, {47, 29}, {17, 30}, {45, 31}, {21, 32}, {44, 33},
    // 1-9, 0
    {2, 34}, {3, 35}, {4, 36}, {5, 37}, {6, 38}, {7, 39}, {8, 40}, {9, 41}, {10, 42}, {11, 43},
    // Enter, Esc, BackSpace, Tab, Space, minus, equal, brackets, backslash, semicolon,
    // apostrophe, grave, comma, dot, slash, Caps Lock
    {28, 44}, {1, 45}, {14, 46}, {15, 47}, {57, 48}, {12, 49}, {13, 50}, {26, 51}, {27, 52}, {43, 53},
    {39, 54}, {40, 55}, {41, 56}, {51, 57}, {52, 58}, {53, 59}, {58, 60},
    // F1-F10, F11, F12
    {59, 61}, {60, 62}, {61, 63}, {62, 64}, {63, 65}, {64, 66}, {65, 67}, {66, 68}, {67, 69}, {68, 70},
    {87, 71}, {88, 72},
    // SysRq (Print Scr), Scroll Lock, Pause, Insert, Home, Page Up, Delete, End, Page Down,
    // Right, Left, Down, Up
    {99, 73}, {70, 74}, {119, 75}, {110, 76}, {102, 77}, {104, 78}, {111, 79}, {107, 80}, {109, 81},
    {106, 82}, {105, 83}, {108, 84}, {103, 85},
    // Num Lock, KP slash, asterisk, minus, plus, KP Enter, KP1-KP9, KP0, KP dot
    {69, 86}, {98, 87}, {55, 88}, {74, 89}, {78, 90}, {96, 91}, {79, 92}, {80, 93}, {81, 94}, {75, 95},
    {76, 96}, {77, 97}, {71, 98}, {72, 99}, {73, 100}, {82, 101}, {83, 102},
    // Compose (App), 102ND (K45), RO (K56), Yen (K14), KP JP comma (K107), Muhenkan (K131),
    // Henkan (K132), Katakana/Hiragana (K133), Hanja (K150), Hangeul (K151)
    {127, 103}, {86, 104}, {89, 105}, {124, 106}, {95, 107}, {94, 108}, {92, 109}, {93, 110}, {123, 111},
    {122, 112},
    // K107 once more: USB keyboards send it as the keypad comma (KEY_KPCOMMA)
    {121, 107},
}};

}  // namespace

// The spans view the static arrays directly, so they stay valid for the whole run and keep the
// array order.
std::span<const ChoiceRow> MouseButtonChoices() { return kMouseButtons; }
std::span<const ChoiceRow> DpiChoices() { return kDpi; }
std::span<const ChoiceRow> SystemChoices() { return kSystem; }
std::span<const ChoiceRow> MediaChoices() { return kMedia18; }
std::span<const ChoiceRow> ComboKeyChoices() { return kComboKeys; }
std::span<const KeyCodeRow> KeyCodeTable() { return kKeyCodes; }
std::span<const ScanCodeRow> ScanCodeTable() { return kScanCodes; }

// A linear search for the first row with this make code and extended flag; it returns -1 when none
// matches. The flag decides between rows that share a code: 0x1D gives row 0 (LCtrl) when plain
// and row 4 (RCtrl) when extended, and 0x45 gives row 75 (Pause) when plain and row 86 (Num Lock)
// when extended.
int FindScanCodeRow(uint8_t scanCode, bool extended) {
    for (size_t i = 0; i < kScanCodes.size(); ++i)
        if (kScanCodes[i].scanCode == scanCode && (kScanCodes[i].extended != 0) == extended) return static_cast<int>(i);
    return -1;
}

// Returns the label id of the first row whose Matches accepts the assignment, or an empty view
// when no row does. Because the key code table is searched first, its keyboard_key_ label wins
// wherever a choice table would also accept the assignment. The returned view points into the
// static tables.
std::string_view AssignmentLabel(const KeyAssignment& a) {
    for (const KeyCodeRow& row : kKeyCodes)
        if (row.code.Matches(a)) return row.code.labelId;
    // The tables are searched in this order, so a mouse row is tried before a DPI, system, media
    // or combo row. The initializer list holds spans, so no rows are copied.
    for (std::span<const ChoiceRow> table : {MouseButtonChoices(), DpiChoices(), SystemChoices(), MediaChoices(),
                                            ComboKeyChoices()})
        for (const ChoiceRow& row : table)
            if (row.Matches(a)) return row.labelId;
    return {};
}

// A linear search that returns the first match, or -1 for a Linux code that is not in the table.
// For example, 29 gives row 0 (LCtrl) and 97 gives row 4 (RCtrl).
int ScanRowOfLinuxKey(int linuxCode) {
    for (const LinuxKeyRow& k : kLinuxKeys)
        if (k.linuxCode == linuxCode) return k.row;
    return -1;
}

// Maps slot kind 9 to model kind 1 and slot kind 6 to model kind 2. Any other value is returned as
// it is, so 3 and 7 pass through unchanged, and so does any value that is neither a slot kind nor
// a model kind.
int ModelKindOfSlotKind(int slotKind) {
    switch (slotKind) {
    case 9: return 1;
    case 6: return 2;
    default: return slotKind;
    }
}

}  // namespace quorix
