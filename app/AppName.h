#pragma once
// The application name: main window title, single-instance lock name, name of the instance
// message, per-user data folder and settings folder.

#include <string_view>

namespace quorix {

inline constexpr std::string_view kApplicationName = "Quorix Q100-RGB-PRO";
// The tray icon's shorter tool tip.
inline constexpr std::string_view kApplicationShortName = "Q100-RGB-PRO";

}  // namespace quorix
