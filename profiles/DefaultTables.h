#pragma once
// Factory tables that the shipped default data is made from and that the device code matches
// against: the keyboard's default key codes, the mouse's logical keys, the headset's
// equaliser presets, and the names of the shipped files.

#include <array>
#include <cstdint>

namespace quorix {

// A key code as the device stores it: (type, value1, value2).
struct KeyCode {
    uint8_t type = 0;
    uint8_t value1 = 0;
    uint8_t value2 = 0;

    uint32_t Packed() const { return uint32_t{type} << 16 | uint32_t{value1} << 8 | value2; }
    bool operator==(const KeyCode&) const = default;
};

inline constexpr int kKeyboardKeyCount = 170;
inline constexpr int kMouseKeyCount = 11;
inline constexpr int kEqPresetCount = 12;

// The factory code of each keyboard key index 0–169; (0x20, 0, 0) where the index has no key.
const std::array<KeyCode, kKeyboardKeyCount>& KeyboardDefaultCodes();

// The mouse's logical keys in key-list order, with the triple that identifies each one in the
// mouse's own key table (also its factory assignment).
const std::array<KeyCode, kMouseKeyCount>& MouseButtonTable();

// Band values 1–10 of the built-in equaliser presets 1–12 (row 0 = preset 1).
const std::array<std::array<int, 10>, kEqPresetCount>& EqPresetTable();

// Shipped files in the default data folder. The default profile of each device model is its
// name + ".Json"; the array is indexed by the device page row (0 mouse, 1 keyboard,
// 2 mouse pad, 3 headset).
inline constexpr std::array<const char*, 4> kDefaultProfileNames = {
    "DefaultMouse", "DefaultKeyboard", "DefaultMousePad", "DefaultHeadset"};
inline constexpr const char* kDefaultLightListFile = "default_light.json";
inline constexpr const char* kLightConfigFile = "vanto_light.config";
inline constexpr const char* kMacroIndexFile = "macro.config";
inline constexpr const char* kPadMacroIndexFile = "vanto_macro.config";

}  // namespace quorix
