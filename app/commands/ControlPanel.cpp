/*
 * Turns a desktop name list into the argument vector of its keyboard or mouse settings program,
 * resolves a bare program name against a colon-separated search path, and launches a full path
 * without a shell. The three steps fit together: the first element ControlPanelCommand returns is
 * a bare name, FindProgram turns such a name into an absolute path, and StartProgram refuses any
 * argv whose first element does not begin with '/'.
 */
#include "app/commands/ControlPanel.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so the child gets this process's current environment.
extern char** environ;

namespace quorix {

namespace {

// The first element of each vector is a bare program name and the rest are its arguments; lxqt
// uses the same program for both.
struct PanelRow {
    std::string_view desktop;  // a name of XDG_CURRENT_DESKTOP, lower case
    std::vector<std::string> keyboard;
    std::vector<std::string> mouse;
};

// Built once on the first call; names must be lower case because lookups compare against the
// lowercased desktop entry.
const std::vector<PanelRow>& PanelTable() {
    static const std::vector<PanelRow> table = {
        {"gnome", {"gnome-control-center", "keyboard"}, {"gnome-control-center", "mouse"}},
        {"unity", {"gnome-control-center", "keyboard"}, {"gnome-control-center", "mouse"}},
        {"budgie", {"gnome-control-center", "keyboard"}, {"gnome-control-center", "mouse"}},
        {"kde", {"systemsettings", "kcm_keyboard"}, {"systemsettings", "kcm_mouse"}},
        {"xfce", {"xfce4-keyboard-settings"}, {"xfce4-mouse-settings"}},
        {"mate", {"mate-keyboard-properties"}, {"mate-mouse-properties"}},
        {"x-cinnamon", {"cinnamon-settings", "keyboard"}, {"cinnamon-settings", "mouse"}},
        {"cinnamon", {"cinnamon-settings", "keyboard"}, {"cinnamon-settings", "mouse"}},
        {"lxqt", {"lxqt-config-input"}, {"lxqt-config-input"}},
    };
    return table;
}

// Goes through unsigned char because std::tolower on a negative char value is undefined.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}  // namespace

// Tries each entry in order, e.g. "ubuntu:GNOME" fails on "ubuntu", then "GNOME" lowercases to
// "gnome" and index 0 returns {"gnome-control-center", "keyboard"}; an empty entry from "::"
// matches nothing.
std::vector<std::string> ControlPanelCommand(std::string_view currentDesktop, int index) {
    if (index != kControlPanelKeyboard && index != kControlPanelMouse) return {};
    while (!currentDesktop.empty()) {
        const size_t colon = currentDesktop.find(':');
        const std::string name = Lower(currentDesktop.substr(0, colon));
        for (const PanelRow& row : PanelTable())
            if (row.desktop == name) return index == kControlPanelKeyboard ? row.keyboard : row.mouse;
        if (colon == std::string_view::npos) break;
        currentDesktop.remove_prefix(colon + 1);
    }
    return {};
}

// Empty and relative entries are skipped, so an empty entry never means the current directory;
// e.g. "/usr/bin/:bin" with "foo" tries only "/usr/bin/foo", and the trailing-slash check avoids a
// doubled slash.
std::string FindProgram(const std::string& name, std::string_view searchPath) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    while (!searchPath.empty()) {
        const size_t colon = searchPath.find(':');
        std::string dir(searchPath.substr(0, colon));
        if (!dir.empty() && dir.front() == '/') {
            const std::string path = dir + (dir.back() == '/' ? "" : "/") + name;
            // The first executable hit wins, so earlier search path entries shadow later ones.
            if (::access(path.c_str(), X_OK) == 0) return path;
        }
        if (colon == std::string_view::npos) break;
        searchPath.remove_prefix(colon + 1);
    }
    return {};
}

// argv is taken by value so its strings outlive args, which points into them through the mutable
// data() buffers.
bool StartProgram(std::vector<std::string> argv) {
    if (argv.empty() || argv[0].empty() || argv[0].front() != '/') return false;
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn reports failure through its return value, and then no reaping thread is started.
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // The child is reaped by a thread that owns nothing but the child's id.
    std::thread([pid] {
        int status = 0;
        // Retries only on EINTR; any other error ends the wait, and a reaped child leaves no
        // zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace quorix
