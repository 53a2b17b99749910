#pragma once
// Where a control notification goes: the main window's dispatch as a table of data. A name
// matches exactly, or as a prefix followed by a decimal index ("key_" + 12), split at the
// last underscore. Exact names are looked up first; a name or prefix not listed is ignored.

#include <cstdint>
#include <span>
#include <string_view>

namespace quorix {

enum class CommandRoute : uint8_t {
    Window,            // the main window carries it out itself
    Device,            // to the current device (its page handlers: the editors)
    KeyboardDevice,    // as Device, only when the current device is a keyboard
    WindowThenDevice,  // the window acts first, then the current device gets it too
};

// What the main window does with a Window or WindowThenDevice entry.
enum class WindowCommand : uint8_t {
    None,
    HideToTray,       // "closebtn"
    HideWindow,       // "nodevice_ok_btn"
    Minimize,
    Maximize,
    Restore,
    OpenSkin,
    OpenSettings,
    ToggleLightControl,
    SyncLighting,
    SelectPrevious,
    SelectNext,
    RestoreDefaults,  // "default_btn"
    ControlPanel,     // "windowdeviceset_" + index
    SelectDevice,     // "device_select"
    PageTab,          // arg = page type
    ProfileTimer,     // "device_profile_combo": timer 1055
    ColourLabel,      // "R_light_slider" ...: arg = the label's letter
    StartKeyCapture,
    StopKeyCapture,
    ChooseDpi,        // "windowsize" of "root"
    OpenMusic,        // "music_setting_btn": the music-style window
};

struct CommandEntry {
    std::string_view type;  // notification type: "click", "selectchanged", ...
    std::string_view name;  // exact name, or the prefix up to and including the last '_'
    bool prefix = false;
    CommandRoute route = CommandRoute::Device;
    WindowCommand command = WindowCommand::None;
    int arg = 0;
};

// A control name split at its last underscore.
struct ControlName {
    std::string_view prefix;  // up to and including the last '_'; empty without one
    int index = -1;           // the decimal number after it; -1 when there is none
    bool HasIndex() const { return index >= 0; }
};
ControlName SplitControlName(std::string_view name);

std::span<const CommandEntry> CommandTable();

// The entry for a notification, or null when the table has none (the notification is ignored).
const CommandEntry* FindCommand(std::string_view type, std::string_view name);

// Page tabs: the page type of a tab name (1-9), 0 for other names.
inline constexpr int kScreenPageType = 9;

}  // namespace quorix
