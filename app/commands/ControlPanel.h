#pragma once
// "windowdeviceset_" + index: the desktop's own keyboard (0) or mouse (1) settings, chosen
// from XDG_CURRENT_DESKTOP and started with a fixed argument list (never a shell string).

#include <string>
#include <string_view>
#include <vector>

namespace quorix {

inline constexpr int kControlPanelKeyboard = 0;
inline constexpr int kControlPanelMouse = 1;

// The program and its arguments for the first desktop of the colon-separated list that has
// one; empty when no known desktop is named or the index is neither 0 nor 1.
std::vector<std::string> ControlPanelCommand(std::string_view currentDesktop, int index);

// The full path of a program found in PATH; empty when there is none.
std::string FindProgram(const std::string& name, std::string_view searchPath);

// Starts argv[0] (a full path) with its arguments on a thread of its own that also waits for
// it to end, so no child is left behind; false when it could not be started.
bool StartProgram(std::vector<std::string> argv);

}  // namespace quorix
