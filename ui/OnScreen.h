#pragma once
// Whether a control can be seen: lets animated pages skip work nobody would see. Also where
// a control is in its window, for pages that must place or test things against it.

#include <cstdint>

namespace quorix {

class CControlUI;

// True when the control has a widget and that widget cannot be seen right now: it or an
// ancestor is hidden (a page not selected, a window hidden to the tray), or its window is
// minimised, not mapped on screen or (X11) fully covered by other windows. False for a
// control with no widget (not in a window), so pages built without a window behave as if seen.
bool IsHiddenOnScreen(const CControlUI* control);

// How many times the control's widget has been painted (0 without a painted widget): what a
// change costs on screen, for tests and measurements.
unsigned PaintCountOf(const CControlUI* control);

// True when (x, y), in the coordinates of the program window `window` (RawButtonEvent's
// window), lies on the control as it is shown there. False without a widget.
bool ControlContainsWindowPoint(const CControlUI* control, uintptr_t window, int x, int y);

// The control's rectangle in its window's coordinates, and that window's id as
// RawButtonEvent gives it. False without a widget.
bool ControlWindowRect(const CControlUI* control, uintptr_t& window, int& left, int& top, int& right, int& bottom);

// Scrolls the scrolling containers around the control so that it can be seen.
void ScrollIntoView(const CControlUI* control);

// The control's bottom-left corner as a point a pop-up menu can be opened at. False
// without a widget.
bool ControlMenuPoint(const CControlUI* control, int& x, int& y);

}  // namespace quorix
