#pragma once
// The main window's DPI from the size of the monitor that holds it: 144 on a monitor wider
// than 1500 and higher than 960 pixels (both are needed), else 96.

namespace quorix {

constexpr int DpiForMonitor(int width, int height) { return width > 1500 && height > 960 ? 144 : 96; }

}  // namespace quorix
