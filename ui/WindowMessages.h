#pragma once
// Window messages between threads. PostMessage queues and returns at once; SendMessage
// returns once the window's UI thread has handled the message (a direct call when already
// on it). Both return 0 / false when the window is gone or being destroyed, so a worker
// that sends during tear-down never blocks the UI thread that waits for it.

#include "ui/UiTypes.h"

namespace quorix {

using LResult = intptr_t;

bool PostMessage(WindowHandle window, unsigned msg, WParam wParam = 0, LParam lParam = 0);
LResult SendMessage(WindowHandle window, unsigned msg, WParam wParam = 0, LParam lParam = 0);
bool IsWindow(WindowHandle window);

}  // namespace quorix
