// The main window's dispatch table: exact names first, then prefix + index split at the last
// underscore; names it does not list are ignored.

#include "app/commands/CommandTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

using namespace quorix;

// An index is read only when everything after the last underscore is plain decimal digits that fit
// in an int. Otherwise the index is -1, but the prefix still ends at that underscore. A name with
// no underscore gives an empty prefix.
TEST(CommandTable, SplitsAtTheLastUnderscore) {
    struct Case {
        const char* name;
        const char* prefix;
        int index;
    };
    // The rejected tails cover a sign ("-1", "+1"), trailing letters ("1a"), an empty tail
    // ("key_") and a value too large for int ("99999999999"). "key_butt_prosave" splits at its
    // last underscore, not its first.
    const Case cases[] = {
        {"key_12", "key_", 12},
        {"color_option_3", "color_option_", 3},
        {"DPI_color_option_0", "DPI_color_option_", 0},
        {"windowdeviceset_1", "windowdeviceset_", 1},
        {"key_butt_prosave", "key_butt_", -1},
        {"closebtn", "", -1},
        {"key_", "key_", -1},
        {"key_-1", "key_", -1},
        {"key_+1", "key_", -1},
        {"key_1a", "key_", -1},
        {"key_99999999999", "key_", -1},
        {"", "", -1},
    };
    // Streaming the name into each expectation shows which case failed in the test output.
    for (const Case& c : cases) {
        const ControlName split = SplitControlName(c.name);
        EXPECT_EQ(split.prefix, c.prefix) << c.name;
        EXPECT_EQ(split.index, c.index) << c.name;
    }
}

// FindCommand takes the event type and the control name. The same name can be listed for one type
// and ignored for another, as "closebtn" is for click versus selectchanged.
TEST(CommandTable, ExactNamesFirstThenPrefixAndIndex) {
    struct Case {
        const char* type;
        const char* name;
        bool found;
        CommandRoute route;
        WindowCommand command;
    };
    using R = CommandRoute;
    using W = WindowCommand;
    // Each case gives the expected route and window command. Rows that route only to a device
    // carry W::None, and rows with found false leave route and command unchecked.
    const Case cases[] = {
        {"click", "closebtn", true, R::Window, W::HideToTray},
        {"click", "skinbtn", true, R::Window, W::OpenSkin},
        {"click", "control_light_status", true, R::Window, W::ToggleLightControl},
        {"click", "deng_same_mode", true, R::Window, W::SyncLighting},
        {"click", "default_btn", true, R::WindowThenDevice, W::RestoreDefaults},
        {"click", "windowdeviceset_0", true, R::Window, W::ControlPanel},
        {"click", "windowdeviceset_1", true, R::Window, W::ControlPanel},
        // "key_butt_prosave" is exact although "key_" + index is a prefix row.
        {"click", "key_butt_prosave", true, R::Device, W::None},
        {"click", "key_12", true, R::Device, W::None},
        {"click", "DPI_color_option_2", true, R::Device, W::None},
        {"click", "save_gif_btn", true, R::KeyboardDevice, W::None},
        {"selectchanged", "frame_option_4", true, R::KeyboardDevice, W::None},
        {"selectchanged", "screen_Op_tab", true, R::Window, W::PageTab},
        {"selectchanged", "device_select", true, R::Window, W::SelectDevice},
        {"itemselect", "device_profile_combo", true, R::Window, W::ProfileTimer},
        {"valuechanged", "R_light_slider", true, R::Window, W::ColourLabel},
        {"setfocus", "keyset_keyboard_text_edit", true, R::WindowThenDevice, W::StartKeyCapture},
        {"killfocus", "keyset_keyboard_text_edit", true, R::WindowThenDevice, W::StopKeyCapture},
        {"windowsize", "root", true, R::Window, W::ChooseDpi},
        {"killfocus", "bullet_x_eidt", true, R::Device, W::None},
        {"killfocus", "bullet_y_eidt", true, R::Device, W::None},
        {"return", "DPI_edit_3", true, R::Device, W::None},
        // Unknown names, a prefix without its index, another type: ignored.
        {"click", "no_such_button", false, R::Device, W::None},
        {"click", "key_", false, R::Device, W::None},
        {"click", "key_x", false, R::Device, W::None},
        {"click", "windowdeviceset_", false, R::Device, W::None},
        {"selectchanged", "closebtn", false, R::Device, W::None},
        {"msenter", "closebtn", false, R::Device, W::None},
        {"textchanged", "deng_edit_R", false, R::Device, W::None},
    };
    // ASSERT stops the test at a wrong found flag, so the route and command checks below run only
    // on rows whose lookup matched.
    for (const Case& c : cases) {
        const CommandEntry* entry = FindCommand(c.type, c.name);
        ASSERT_EQ(entry != nullptr, c.found) << c.type << " " << c.name;
        if (!entry) continue;
        EXPECT_EQ(entry->route, c.route) << c.name;
        EXPECT_EQ(entry->command, c.command) << c.name;
    }
    // The two page-tab rows share a command but differ in their argument: the screen tab gives
    // kScreenPageType and the lighting tab gives 1.
    EXPECT_EQ(FindCommand("selectchanged", "screen_Op_tab")->arg, kScreenPageType);
    EXPECT_EQ(FindCommand("selectchanged", "deng_Op_tab")->arg, 1);
}

// Rows must be unique by type, name and prefix flag, so one name may appear once as an exact row
// and once as a prefix row. Prefix rows end in '_', the form SplitControlName returns.
TEST(CommandTable, RowsAreUniqueAndWellFormed) {
    std::set<std::tuple<std::string, std::string, bool>> seen;
    for (const CommandEntry& e : CommandTable()) {
        EXPECT_TRUE(seen.emplace(std::string(e.type), std::string(e.name), e.prefix).second) << e.name;
        if (e.prefix) {
            EXPECT_EQ(e.name.back(), '_') << e.name;
        }
        // A row reaches the window exactly when it names a window command: Window and
        // WindowThenDevice rows need one, and device-only rows must carry None.
        const bool window = e.route == CommandRoute::Window || e.route == CommandRoute::WindowThenDevice;
        EXPECT_EQ(window, e.command != WindowCommand::None) << e.name;
    }
}
