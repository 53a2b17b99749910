#pragma once
// What a key can be given: the assignment types, the function categories of the editor and
// the choice tables the user picks from, as data. Rows are (type, value1, value2) with the
// language key that labels a key carrying that assignment.

#include "profiles/ProfileRecords.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace quorix {

enum class AssignType : uint8_t {
    None = 0x00,
    MouseButton = 0x10,
    MouseSwing = 0x11,
    MouseWheel = 0x12,
    Dpi = 0x13,
    FireKey = 0x14,
    KeyboardKey = 0x20,
    Media = 0x30,
    System = 0x40,
    MacroRepeatMode = 0x70,
    MacroRepeatCount = 0x71,
    GunKey = 0x72,
    SpecialKey = 0xA0,
    MKey = 0xD0,
};

// The user data of each `keyset_function_combo` entry, also the page of `function_switch_tablayout`.
enum class FunctionCategory : int {
    Default = 0,
    MouseButton = 1,
    MouseSwing = 2,
    MouseWheel = 3,
    Dpi = 4,
    FireKey = 5,
    KeyboardKey = 6,
    Media = 7,
    System = 8,
    Macro = 9,
    GunKey = 10,
    ComboKey = 11,
};

// Modifier bits of a keyboard-key assignment (value1).
namespace modifier {
constexpr uint8_t kLeftCtrl = 0x01, kLeftShift = 0x02, kLeftAlt = 0x04, kLeftWin = 0x08;
constexpr uint8_t kRightCtrl = 0x10, kRightShift = 0x20, kRightAlt = 0x40, kRightWin = 0x80;
}  // namespace modifier

struct ChoiceRow {
    uint8_t type = 0;
    uint8_t value1 = 0;
    uint8_t value2 = 0;
    std::string_view labelId;

    bool Matches(const KeyAssignment& a) const { return a.type == type && a.value1 == value1 && a.value2 == value2; }
    KeyAssignment Assignment(uint16_t key) const { return {key, type, value1, value2}; }
};

// One row of the key code table: the Windows virtual-key code of a US layout (0x00FF none,
// 0 device-only keys, private codes 0x0101 Num Enter, 0x0103 Power, 0x0104 Sleep,
// 0x0105 Wakeup), the assignment and its label.
struct KeyCodeRow {
    uint16_t virtualKey = 0;
    ChoiceRow code;
};

// One row of the scan code table, parallel to the first 113 key code rows.
struct ScanCodeRow {
    uint16_t virtualKey = 0;
    uint8_t scanCode = 0;  // PC set-1 make code
    uint8_t extended = 0;  // 1 for the E0-prefixed keys (and right Shift)
};

inline constexpr int kKeyCodeRows = 142;
inline constexpr int kScanCodeRows = 113;
inline constexpr int kModifierRows = 8;  // rows 0-7 of the key code table

std::span<const ChoiceRow> MouseButtonChoices();  // 5 rows
std::span<const ChoiceRow> DpiChoices();          // 3 rows
std::span<const ChoiceRow> SystemChoices();       // 3 rows
std::span<const ChoiceRow> MediaChoices();        // 18 rows
std::span<const ChoiceRow> ComboKeyChoices();     // 11 rows
std::span<const KeyCodeRow> KeyCodeTable();        // 142 rows
std::span<const ScanCodeRow> ScanCodeTable();      // 113 rows

// The first scan code row with this scan code and extended flag; -1 when none.
int FindScanCodeRow(uint8_t scanCode, bool extended);

// The modifier option (1 Ctrl, 2 Shift, 3 Alt, 4 Win) of a modifier row 0-7.
inline int ModifierOptionOfRow(int row) { return (row + 1) % 5 + (row + 1) / 5; }
// The left-hand modifier bit of option 1-4; 0 for option 0 or none.
inline uint8_t ModifierBitOfOption(int option) {
    return option >= 1 && option <= 4 ? static_cast<uint8_t>(1u << (option - 1)) : 0;
}

// The language key that labels a key carrying this assignment: the first key code row
// that matches, then the choice tables; empty when none does.
std::string_view AssignmentLabel(const KeyAssignment& a);

// Linux key codes (linux/input-event-codes.h) to scan code rows, so that every matching by
// scan code and extended flag lands on the key that was pressed.
// The scan code row of a Linux key code; -1 for keys the tables do not have.
int ScanRowOfLinuxKey(int linuxCode);

// The device model kind the editors work with: 1 keyboard, 2 mouse, 3 pad, 7 headset.
// Receiver products (slot kinds 9 and 6) count as their wired model.
int ModelKindOfSlotKind(int slotKind);

}  // namespace quorix
