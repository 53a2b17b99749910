#pragma once
// What the main window asks the desktop about the screens and the pointer.

#include "ui/UiTypes.h"

namespace quorix {

// The rectangle of the monitor that holds most of window (the nearest one, else the primary).
UiRect MonitorRectOf(const UiRect& window);
// The pointer's position on the desktop.
UiRect CursorPoint();

}  // namespace quorix
