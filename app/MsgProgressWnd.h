#pragma once
// The modal progress window shown while data goes to a device. The transfer code, on any
// thread, posts kProgressMsg to the window that GetProgressWindow() names.

#include "ui/WindowImplBase.h"

#include <string>

namespace quorix {

// wParam 0: lParam is the percentage done; wParam non-zero: finished, the window closes.
inline constexpr unsigned kProgressMsg = 0x4901;

class CMsgProgressWnd : public WindowImplBase {
public:
    std::string GetSkinFile() override { return "MsgProgressWnd.xml"; }
    std::string GetWindowClassName() const override { return "MsgProgressWnd"; }

    // isKey: title is a language key. An empty title keeps the description's title.
    void SetTitle(const std::string& title, bool isKey);
    // Only the accepted values (see WindowDpi.h); anything else gives 96. Applies to every window.
    void SetDPI(int dpi);
    // 0: "confirm_btn" only, "sep_btn" hidden; 1: "confirm_btn" and "cancel_btn".
    void SetButtons(int buttons);
    void SetProgress(int percent);

    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;
    void OnFinalMessage() override { delete this; }
};

// Shows the progress window modally over parent; true when it was closed with 1 (confirmed).
bool ShowProgressWindow(WindowHandle parent, const std::string& title, int dpi = 96, bool titleIsKey = true,
                        int buttons = 0);

// The progress window being shown, or kNoWindow. Safe from any thread.
WindowHandle GetProgressWindow();
// Tests: forget the recorded window.
void ResetProgressWindow();

}  // namespace quorix
