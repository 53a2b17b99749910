#pragma once
// What the small shell windows share: their standard buttons and the DPI change.

#include "ui/WindowImplBase.h"

#include <string>

namespace quorix {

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
