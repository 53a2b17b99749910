#pragma once
// Names the calling thread as tools (top, /proc, a debugger) show it, so that what wakes a
// program sitting in the tray can be told apart. Linux keeps at most 15 characters.

namespace quorix {

void NameThisThread(const char* name);

}  // namespace quorix
