/*
 * Holds the notification routing table as constexpr data and looks rows up by notification type
 * and control name. Small builders fill in the route for each row. FindCommand first scans for an
 * exact-name row; only then does it split the name with SplitControlName and scan prefix rows for
 * the part before the index. The type must match too, so one control name can route differently
 * per notification type: "DPI_slider_" is listed for both "valuechanged" and "movevaluechanged",
 * and "keyset_keyboard_text_edit" gets StartKeyCapture on "setfocus" but StopKeyCapture on
 * "killfocus".
 */
#include "app/commands/CommandTable.h"

#include <array>
#include <charconv>

namespace quorix {

namespace {

using R = CommandRoute;
using W = WindowCommand;

// Window rows are the only builders that set a command and arg; the Dev and Kbd builders leave
// command None and arg 0 from the member defaults. ColourLabel rows pass a character, so 'R'
// arrives as the int 82.
constexpr CommandEntry Win(std::string_view type, std::string_view name, W command, int arg = 0) {
    return {type, name, false, R::Window, command, arg};
}
// A prefix row stores the name up to and including the last underscore, the same form
// SplitControlName produces, so the two compare directly.
constexpr CommandEntry WinPrefix(std::string_view type, std::string_view prefix, W command) {
    return {type, prefix, true, R::Window, command, 0};
}
// Device rows reach the current device's page handlers and carry no window command.
constexpr CommandEntry Dev(std::string_view type, std::string_view name) { return {type, name, false, R::Device}; }
constexpr CommandEntry DevPrefix(std::string_view type, std::string_view prefix) {
    return {type, prefix, true, R::Device};
}
// Kept as a separate route because these reach the device only when the current device is a
// keyboard.
constexpr CommandEntry Kbd(std::string_view type, std::string_view name) {
    return {type, name, false, R::KeyboardDevice};
}
constexpr CommandEntry KbdPrefix(std::string_view type, std::string_view prefix) {
    return {type, prefix, true, R::KeyboardDevice};
}

// std::to_array takes its size from the list, so rows can be added or removed without a count.
// When two rows could match the same lookup, the first one listed is returned. The PageTab rows
// carry the page type 1 to 8 in arg, with kScreenPageType for the screen tab.
constexpr auto kTable = std::to_array<CommandEntry>({
    // Clicks the window carries out itself.
    Win("click", "closebtn", W::HideToTray),
    Win("click", "nodevice_ok_btn", W::HideWindow),
    Win("click", "minbtn", W::Minimize),
    Win("click", "maxbtn", W::Maximize),
    Win("click", "restorebtn", W::Restore),
    Win("click", "skinbtn", W::OpenSkin),
    Win("click", "setbtn", W::OpenSettings),
    Win("click", "control_light_status", W::ToggleLightControl),
    Win("click", "deng_same_mode", W::SyncLighting),
    Win("click", "device_select_prev", W::SelectPrevious),
    Win("click", "device_select_next", W::SelectNext),
    {"click", "default_btn", false, R::WindowThenDevice, W::RestoreDefaults},
    WinPrefix("click", "windowdeviceset_", W::ControlPanel),
    Win("click", "device_select", W::SelectDevice),

    // Key assignment editor.
    DevPrefix("click", "key_"),
    Dev("click", "key_butt_keysave"), Dev("click", "key_butt_keydefalut"), Dev("click", "key_butt_keycancel"),
    Dev("click", "key_butt_prosave"),
    // Lighting editor and palette.
    DevPrefix("click", "color_option_"), Dev("click", "custom_bright_color_btn"), Dev("click", "custom_off_color_btn"),
    Dev("click", "Close_bkColor_btn"), DevPrefix("click", "DPI_color_option_"), DevPrefix("click", "audiocolor_option_"),
    Win("click", "music_setting_btn", W::OpenMusic),
    // Macro editor.
    Dev("click", "macro_btn_starredio"), Dev("click", "macro_btn_stopredio"), Dev("click", "macro_btn_name_add"),
    Dev("click", "macro_btn_name_sub"), Dev("click", "macro_btn_name_edit"), Dev("click", "macro_btn_save"),
    Dev("click", "macro_btn_cancel"), Dev("click", "macro_btn_export"), Dev("click", "macro_btn_import"),
    Dev("click", "macro_btn_up"), Dev("click", "macro_btn_down"), Dev("click", "macro_btn_uptop"),
    Dev("click", "macro_btn_downbottom"), Dev("click", "macro_btn_delete"), Dev("click", "macro_btn_deleteall"),
    Dev("click", "macro_inset_moveleftkey_btn"), Dev("click", "macro_inset_moverightkey_btn"),
    Dev("click", "macro_inset_moveupkey_btn"), Dev("click", "macro_inset_movedownkey_btn"),
    // Recoil pattern editor.
    Dev("click", "shootdate_save_btn"), Dev("click", "shootdate_reset_btn"), Dev("click", "shootdate_import_btn"),
    Dev("click", "shootdate_export_btn"), Dev("click", "bullet_selected_prev"), Dev("click", "bullet_selected_next"),
    // Headset audio page.
    Dev("click", "hs_EQ_btn_save"), Dev("click", "hs_EQ_btn_delete"),
    // Profile manager.
    Dev("click", "device_add_btn"), Dev("click", "device_sub_btn"), Dev("click", "device_copy_btn"),
    Dev("click", "device_export_btn"), Dev("click", "device_import_btn"), Dev("click", "device_reset_btn"),
    Dev("click", "device_profile_edit_save_btn"), Dev("click", "profile_fun_spread_btn"),
    // Keyboard only: repeat reset and the screen editor.
    Kbd("click", "reset_repeat_btn"), Kbd("click", "frame_option"), Kbd("click", "uploading_option"),
    Kbd("click", "uploading_frame_btn"), Kbd("click", "uploading_all_frame_btn"), Kbd("click", "add_frame_btn"),
    Kbd("click", "import_pictrue_btn"), Kbd("click", "import_gif_btn"), Kbd("click", "reversal_frame_btn"),
    Kbd("click", "reversal_all_frame_btn"), Kbd("click", "delete_frame_btn"), Kbd("click", "clear_frame_btn"),
    Kbd("click", "clear_all_frame_btn"), Kbd("click", "save_frame_btn"), Kbd("click", "save_all_frame_btn"),
    Kbd("click", "screen_undo_btn"), Kbd("click", "save_to_bin"), Kbd("click", "save_pictrue_btn"),
    Kbd("click", "save_gif_btn"), Kbd("click", "Pen_Color_Opation"), Kbd("click", "Bkground_Color_Opation"),

    // Selection changes.
    Win("selectchanged", "device_select", W::SelectDevice),
    Win("selectchanged", "deng_Op_tab", W::PageTab, 1), Win("selectchanged", "key_Op_tab", W::PageTab, 2),
    Win("selectchanged", "macro_Op_tab", W::PageTab, 3), Win("selectchanged", "system_Op_tab", W::PageTab, 4),
    Win("selectchanged", "cursor_Op_tab", W::PageTab, 5), Win("selectchanged", "6533_voice_Op_tab", W::PageTab, 6),
    Win("selectchanged", "magic_Op_tab", W::PageTab, 7), Win("selectchanged", "Virtual7.1_Op_tab", W::PageTab, 8),
    Win("selectchanged", "screen_Op_tab", W::PageTab, kScreenPageType),
    DevPrefix("selectchanged", "DPI_enable_check_"), DevPrefix("selectchanged", "DPI_select_check_"),
    DevPrefix("selectchanged", "mouse_device_seting_option_"), Dev("selectchanged", "pointer_precision_check"),
    Dev("selectchanged", "scrolls_page_check"), DevPrefix("selectchanged", "polling_rate_option_"),
    DevPrefix("selectchanged", "repeat_delay_check_"), Dev("selectchanged", "winlockflag_option"),
    Dev("selectchanged", "wflag_option"), Dev("selectchanged", "6flag_option"),
    DevPrefix("selectchanged", "shoot_gun_op_"), DevPrefix("selectchanged", "bullet_op_"),
    Dev("selectchanged", "bullet_x_check"), Dev("selectchanged", "bullet_y_check"),
    DevPrefix("selectchanged", "magic_option_"), DevPrefix("selectchanged", "6533_eq_option_"),
    Dev("selectchanged", "magic_enable_option"), Dev("selectchanged", "6533_MicIn_option"),
    Dev("selectchanged", "6533_MicMoniter_option"), DevPrefix("selectchanged", "key_ComBox_check_"),
    KbdPrefix("selectchanged", "frame_option_"), Dev("selectchanged", "deng_FXL_check"),
    Dev("selectchanged", "deng_FXR_check"), Dev("selectchanged", "deng_7color_check"),
    Dev("selectchanged", "deng_7audiocolor_check"), Dev("selectchanged", "audio_FgColor_check"),

    // Sliders released.
    DevPrefix("valuechanged", "DPI_slider_"), Dev("valuechanged", "pointer_speed_slider"),
    Dev("valuechanged", "scroll_speed_slider"), Dev("valuechanged", "double_click_slider"),
    DevPrefix("valuechanged", "6533_eq_hz_slider_"), Dev("valuechanged", "6533_MicIn_slider"),
    Dev("valuechanged", "6533_MicMoniter_slider"), Dev("valuechanged", "repeat_rate_slider"),
    Dev("valuechanged", "key_shake_slider"), Dev("valuechanged", "deng_light_slider"),
    Dev("valuechanged", "deng_speed_slider"),
    Win("valuechanged", "R_light_slider", W::ColourLabel, 'R'),
    Win("valuechanged", "G_light_slider", W::ColourLabel, 'G'),
    Win("valuechanged", "B_light_slider", W::ColourLabel, 'B'),
    // Slider moving.
    DevPrefix("movevaluechanged", "DPI_slider_"),

    // Combo selections.
    Win("itemselect", "device_profile_combo", W::ProfileTimer),
    Dev("itemselect", "light_combo_modeSelect"), Dev("itemselect", "light_combo_custommodeSelect"),
    Dev("itemselect", "light_combo_ZZCCmodeSelect"), Dev("itemselect", "keyset_function_combo"),
    Dev("itemselect", "keyset_macro_over_combo"), Dev("itemselect", "macro_name_list"),
    Dev("itemselect", "custom_eq_name_combo"), Dev("itemselect", "light_combo_audiomodeSelect"),
    Kbd("itemselect", "Screen_tool_combo_Select"), Kbd("itemselect", "Pixel_size_combo_Select"),
    Kbd("itemselect", "screen_mode_combo_Select"), Dev("itemselect", "keyset_combokey_combo"),

    // Focus.
    // Enter in a DPI edit applies it at once, as leaving it does.
    DevPrefix("return", "DPI_edit_"),
    DevPrefix("killfocus", "DPI_edit_"), Dev("killfocus", "deng_edit_R"), Dev("killfocus", "deng_edit_G"),
    Dev("killfocus", "deng_edit_B"), Kbd("killfocus", "frame_interval_time_edit"), Dev("killfocus", "key_shake_edit"),
    Dev("killfocus", "deng_audioedit_R"), Dev("killfocus", "deng_audioedit_G"), Dev("killfocus", "deng_audioedit_B"),
    {"killfocus", "keyset_keyboard_text_edit", false, R::WindowThenDevice, W::StopKeyCapture},
    Dev("killfocus", "keyset_macro_cycle_edit"), Dev("killfocus", "bullet_delay_eidt"), Dev("killfocus", "macro_delay"),
    // The recoil page saves a bullet when any of its three numbers loses the focus.
    Dev("killfocus", "bullet_x_eidt"), Dev("killfocus", "bullet_y_eidt"),
    {"setfocus", "keyset_keyboard_text_edit", false, R::WindowThenDevice, W::StartKeyCapture},

    Dev("itemactivate", "macro_action"),
    Dev("click_select_end", "device_key_light"), Dev("click_select_end", "mouse_device_key_light"),
    Dev("colorchanged", "deng_Color_Pallet"), Dev("colorchanged", "deng_audioColor_Pallet"),
    Dev("colorchangeend", "deng_Color_Pallet"), Dev("colorchangeend", "deng_audioColor_Pallet"),
    Dev("click_select_end", "keyboard_device_key_light"),
    Win("windowsize", "root", W::ChooseDpi),
});

}  // namespace

ControlName SplitControlName(std::string_view name) {
    ControlName out;
    // Splitting at the last underscore keeps every earlier part in the prefix: "DPI_slider_3"
    // gives prefix "DPI_slider_" and index 3.
    const size_t underscore = name.rfind('_');
    // Without an underscore the prefix stays empty and the index stays -1, so no prefix row can
    // match.
    if (underscore == std::string_view::npos) return out;
    // The prefix is filled even when no valid index follows; callers must check HasIndex before
    // trusting it.
    out.prefix = name.substr(0, underscore + 1);
    const std::string_view digits = name.substr(underscore + 1);
    // An empty tail ("key_") or more than 9 digits leaves index -1. Nine digits always fit in an
    // int, so from_chars cannot overflow here.
    if (digits.empty() || digits.size() > 9) return out;
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole tail must be digits: "key_12a" stops early and fails the end check. "key_-1" is
    // read by from_chars as a negative number, which the sign test rejects. Leading zeros are
    // accepted, so "key_007" gives 7.
    if (ec == std::errc() && end == digits.data() + digits.size() && digits.front() != '-' && digits.front() != '+')
        out.index = value;
    return out;
}

// The span views the static table, so it stays valid for the life of the program.
std::span<const CommandEntry> CommandTable() { return kTable; }

const CommandEntry* FindCommand(std::string_view type, std::string_view name) {
    // Exact rows are tried first over the whole table, so an exact name ending in digits wins over
    // a prefix row for the same type.
    for (const CommandEntry& e : kTable)
        if (!e.prefix && e.type == type && e.name == name) return &e;
    const ControlName split = SplitControlName(name);
    // A name without a valid numeric tail can only match an exact row.
    if (!split.HasIndex()) return nullptr;
    for (const CommandEntry& e : kTable)
        if (e.prefix && e.type == type && e.name == split.prefix) return &e;
    return nullptr;
}

}  // namespace quorix
