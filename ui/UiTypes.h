#pragma once
// Plain types shared by the toolkit interface. No toolkit types appear here.

#include <cstdint>
#include <string>

namespace quorix {

using WParam = uintptr_t;
using LParam = intptr_t;
using UiColor = uint32_t;  // 0xAARRGGBB

// A top-level window as other threads see it: a number, never a pointer, so that a
// message to a window that is gone is simply dropped.
using WindowHandle = uint32_t;
constexpr WindowHandle kNoWindow = 0;

struct UiRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const UiRect&) const = default;
};

struct UiSize {
    int cx = 0, cy = 0;
};

class CControlUI;

// One control notification: type text, sender and two values (the timer id for "timer").
struct TNotifyUI {
    std::string sType;
    CControlUI* pSender = nullptr;
    WParam wParam = 0;
    LParam lParam = 0;
};

// Window messages the toolkit itself sends.
namespace ui_msg {
constexpr unsigned kUser = 0x0400;       // first private message number
constexpr unsigned kClose = 0x0010;      // the window is asked to close (wParam: code)
constexpr unsigned kDestroy = 0x0002;    // the window is being destroyed
constexpr unsigned kSize = 0x0005;
constexpr unsigned kTimer = 0x0113;
// Whether anyone can see the window changed (wParam 1: shown, mapped and not minimised; 0:
// hidden, minimised or unmapped). Sent on the window's own thread.
constexpr unsigned kSeenChanged = 0x0018;
constexpr unsigned kMenuCommand = 0x0479;  // lParam: MenuCmd*, freed by the receiver
constexpr unsigned kTrayIcon = kUser + 1;  // lParam: one of the tray events below
constexpr LParam kTrayLeftClick = 0x0202;
constexpr LParam kTrayRightClick = 0x0205;
constexpr LParam kTrayDoubleClick = 0x0203;
}  // namespace ui_msg

}  // namespace quorix
