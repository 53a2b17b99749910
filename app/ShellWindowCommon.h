#pragma once
// What the small shell windows share: their standard buttons and the DPI change.

#include "ui/WindowImplBase.h"

#include <string>

namespace quorix {

// ui_msg::kClose with this wParam: the owner closes the window (it hides to the tray, or the
// program ends). The window goes whatever it shows, and never ends the program itself.
inline constexpr WParam kCloseFromOwner = 0x0C1B;

// "minbtn", "maxbtn" and "restorebtn": minimise, maximise and restore (swapping the maximise
// and restore buttons). True when name was one of them.
bool HandleWindowButton(WindowImplBase& window, const std::string& name);

// Shows the buttons a message window offers: 0 confirm only, 1 confirm and cancel.
void ShowMessageButtons(WindowImplBase& window, int buttons);

// The new DPI (from wParam) and the suggested rectangle (lParam, const UiRect*), moved right
// by shiftX. setAll: every window takes the DPI, not only this one.
void ApplyDpiChange(WindowImplBase& window, WParam wParam, LParam lParam, int shiftX, bool setAll);

// Sizes the window to its description's size at its current DPI.
void ResizeToScale(WindowImplBase& window);

}  // namespace quorix
