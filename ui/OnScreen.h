#pragma once
// Whether a control can be seen: lets animated pages skip work nobody would see.

namespace quorix {

class CControlUI;

// True when the control has a widget and that widget cannot be seen right now: it or an
// ancestor is hidden (a page not selected, a window hidden to the tray), or its window is
// minimised or not mapped on screen. False for a control with no widget (not in a window),
// so pages built without a window behave as if seen.
bool IsHiddenOnScreen(const CControlUI* control);

}  // namespace quorix
