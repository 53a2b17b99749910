// Small rules of the main window: the window DPI, the upgrade prompt, the control-panel
// shortcuts.

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/commands/ChooseDpi.h"
#include "app/commands/ControlPanel.h"
#include "app/commands/UpgradePrompt.h"
#include "tests/platform/TempFolder.h"

using namespace quorix;

TEST(ShellRules, WindowDpiNeedsBothMonitorSides) {
    EXPECT_EQ(DpiForMonitor(1600, 900), 96);
    EXPECT_EQ(DpiForMonitor(1920, 1080), 144);
    EXPECT_EQ(DpiForMonitor(1500, 1080), 96);
    EXPECT_EQ(DpiForMonitor(1501, 961), 144);
    EXPECT_EQ(DpiForMonitor(1501, 960), 96);
    EXPECT_EQ(DpiForMonitor(0, 0), 96);
}

TEST(ShellRules, UpgradeIsDueOnlyForOldKeyboardFirmware) {
    struct Case {
        unsigned version, product;
        UpgradeDue due;
    };
    const Case cases[] = {
        {0x0110, 0x511B, UpgradeDue::Cable},   {0x0111, 0x511B, UpgradeDue::No},
        {0x0102, 0x511C, UpgradeDue::Receiver}, {0x0103, 0x511C, UpgradeDue::No},
        {0x0001, 0x221C, UpgradeDue::No},      {0, 0, UpgradeDue::No},
    };
    for (const Case& c : cases) EXPECT_EQ(UpgradeDueFor(c.version, c.product), c.due) << std::hex << c.version;
    EXPECT_EQ(UpgradePackageName(UpgradeDue::Cable), "kbd_update_package");
    EXPECT_EQ(UpgradePackageName(UpgradeDue::Receiver), "dongle_update_package");
    EXPECT_EQ(UpgradePackageName(UpgradeDue::No), "");
}

TEST(ShellRules, ControlPanelFollowsTheDesktop) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ControlPanelCommand("GNOME", kControlPanelKeyboard), (V{"gnome-control-center", "keyboard"}));
    EXPECT_EQ(ControlPanelCommand("ubuntu:GNOME", kControlPanelMouse), (V{"gnome-control-center", "mouse"}));
    EXPECT_EQ(ControlPanelCommand("KDE", kControlPanelMouse), (V{"systemsettings", "kcm_mouse"}));
    EXPECT_EQ(ControlPanelCommand("XFCE", kControlPanelKeyboard), (V{"xfce4-keyboard-settings"}));
    EXPECT_EQ(ControlPanelCommand("X-Cinnamon", kControlPanelKeyboard), (V{"cinnamon-settings", "keyboard"}));
    EXPECT_EQ(ControlPanelCommand("", kControlPanelKeyboard), V{});
    EXPECT_EQ(ControlPanelCommand("sway", kControlPanelKeyboard), V{});
    EXPECT_EQ(ControlPanelCommand("GNOME", 2), V{});
    EXPECT_EQ(ControlPanelCommand("GNOME;rm -rf /", kControlPanelKeyboard), V{});
}

TEST(ShellRules, ProgramsAreFoundInThePathAndStartedWithoutAShell) {
    quorix::testing::TempFolder dir;
    const std::string tool = dir.Path() + "panel";
    const std::string marker = dir.Path() + "ran";
    std::ofstream(tool) << "#!/bin/sh\necho \"$1\" > \"$2\"\n";
    ::chmod(tool.c_str(), 0755);
    EXPECT_EQ(FindProgram("panel", "/nonexistent:" + dir.Path()), tool);
    EXPECT_EQ(FindProgram("panel", "relative/dir"), "");
    EXPECT_EQ(FindProgram("../panel", dir.Path()), "");
    EXPECT_EQ(FindProgram("no-such-panel", dir.Path()), "");
    // The argument reaches the program as one word, never through a shell.
    ASSERT_TRUE(StartProgram({tool, "a b;c", marker}));
    std::string line;
    for (int i = 0; i < 1000 && line.empty(); ++i) {  // a hang guard, not a timing check
        std::ifstream in(marker);
        std::getline(in, line);
        if (line.empty()) ::usleep(10000);
    }
    EXPECT_EQ(line, "a b;c");
    EXPECT_FALSE(StartProgram({"relative"}));
    EXPECT_FALSE(StartProgram({}));
}
