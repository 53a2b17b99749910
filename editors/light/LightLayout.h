#pragma once
// Which lighting controls a mode offers, by device kind and mode number (the entry index in
// the device's mode list). Plain data: the tables live in LightLayout.cpp.

#include <optional>
#include <string>

namespace quorix {

// Device kinds as the lighting editor counts them.
namespace light_kind {
inline constexpr int kKeyboard = 1;
inline constexpr int kMouse = 2;
inline constexpr int kMousePad = 3;
inline constexpr int kHeadset = 4;
inline constexpr int kHeadsetDevice = 7;  // the headset's own device kind number
inline constexpr int kOtherLight = 5;
}  // namespace light_kind

// The two texts of the direction options (first, second), as language keys.
struct DirectionTexts {
    const char* first = nullptr;
    const char* second = nullptr;
    bool operator==(const DirectionTexts&) const = default;
};

// The resolved state of the lighting controls for one kind and mode. An empty optional
// means "left as it is" (the kind does not touch that control).
struct LightLayout {
    bool effect = true;        // lighteffect_layout enabled
    bool sevenColor = false;   // deng_7color_check enabled
    bool color = false;        // deng_color_layout and colorpallet_layout enabled
    bool brightness = false;   // deng_light_layout enabled
    bool speed = false;        // deng_speed_layout enabled
    std::optional<bool> direction;  // deng_fx_layout enabled
    std::optional<bool> sameMode;   // deng_same_mode offered (shown only when also allowed)
    // Keyboard only.
    std::optional<bool> customShown;        // lightcustom_layout visible
    std::optional<bool> speedVisible;       // deng_speed_layout visible
    std::optional<bool> zzccShown;          // light_combo_ZZCCmodeSelectLayout visible
    std::optional<bool> lightColorEnabled;  // light_color_layout enabled
    std::optional<bool> audioModeShown;     // light_combo_AudiomodeSelectLayout visible
    std::optional<int> colorTabPage;        // light_color_tablayout page
    std::optional<DirectionTexts> directionTexts;
};

LightLayout LightLayoutFor(int kind, int mode);

// Slider maxima of a kind: keyboards 5 and 5, every other kind 4 and 4.
int LightBrightnessMax(int kind);
int LightSpeedMax(int kind);

// The lighting editor's kind for a device kind number (1 and 9 keyboards, 2 and 6 mice,
// 3 the mouse pad, 7 the headset); 0 for anything else.
int LightKindOfDevice(int deviceKind);

}  // namespace quorix
