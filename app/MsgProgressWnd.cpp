/*
 * Shows a modal progress window and keeps its handle in a process-wide atomic, so transfer code on
 * other threads can post kProgressMsg to it. ShowProgressWindow creates the window, records the
 * handle, and applies the title, DPI and buttons. It then centres the window, runs it modally and
 * clears the handle afterwards. Percentage messages move the bar and the "N%" text. A finishing
 * message fills the bar and closes the window with 0.
 */
#include "app/MsgProgressWnd.h"

#include "app/ShellWindowCommon.h"
#include "app/WindowDpi.h"
#include "ui/Controls.h"

#include <atomic>
#include <cstdio>

namespace quorix {

namespace {

// Atomic because readers on other threads load it while the UI thread stores it. It holds
// kNoWindow whenever no progress window is up.
std::atomic<WindowHandle> g_progressWindow{kNoWindow};

// The progress window is placed this far right of the suggested rectangle on a DPI change.
constexpr int kDpiShiftX = 200;

}  // namespace

WindowHandle GetProgressWindow() { return g_progressWindow.load(); }
void ResetProgressWindow() { g_progressWindow.store(kNoWindow); }

void CMsgProgressWnd::SetTitle(const std::string& title, bool isKey) {
    if (title.empty()) return;
    // Keys and plain texts both go in as they are: the toolkit resolves keys when it shows them.
    (void)isKey;
    if (CControlUI* label = FindControl("MessageTitle")) label->SetText(title);
}

void CMsgProgressWnd::SetDPI(int dpi) {
    // Unlike the message box, this sets the DPI on every paint manager, not just this window's.
    CPaintManagerUI::SetAllDPI(AcceptedWindowDpi(dpi, "MSG_WND DPI SET ERROR\n"));
    ResizeToScale(*this);
}

void CMsgProgressWnd::SetButtons(int buttons) {
    ShowMessageButtons(*this, buttons);
    if (CControlUI* sep = FindControl("sep_btn")) sep->SetVisible(buttons != 0);
}

void CMsgProgressWnd::SetProgress(int percent) {
    if (auto* progress = dynamic_cast<CProgressUI*>(FindControl("updating_status_progress"))) {
        progress->SetValue(percent);
        progress->Invalidate();
    }
    char text[16];
    // For example, 42 gives "42%". Sixteen bytes hold any int with its sign, the percent sign and
    // the terminator.
    std::snprintf(text, sizeof(text), "%d%%", percent);
    if (CControlUI* value = FindControl("updating_status_value")) value->SetText(text);
}

void CMsgProgressWnd::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "confirm_btn") Close(1);
    else if (name == "cancel_btn" || name == "closebtn") Close(0);
    else HandleWindowButton(*this, name);
}

LResult CMsgProgressWnd::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    switch (msg) {
    case kProgressMsg:
        handled = true;
        // Completion closes with 0, so ShowProgressWindow returns false for a finished transfer as
        // well as a cancelled one.
        if (wParam != 0) {
            if (auto* progress = dynamic_cast<CProgressUI*>(FindControl("updating_status_progress")))
                progress->SetValue(100);
            Close(0);
        } else {
            // lParam is narrowed to int and passed on unchecked. The bar control applies whatever
            // range it has.
            SetProgress(static_cast<int>(lParam));
        }
        return 0;
    case kDpiChangedMsg:
        handled = true;
        ApplyDpiChange(*this, wParam, lParam, kDpiShiftX, true);
        return 0;
    default:
        break;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

bool ShowProgressWindow(WindowHandle parent, const std::string& title, int dpi, bool titleIsKey, int buttons) {
    auto* window = new CMsgProgressWnd;
    // Creation failed, so the window never runs its final message and has to be freed here. No
    // handle is recorded.
    if (!window->Create(parent, "msgprogresswnd", ui_style::kToolWindow)) {
        delete window;
        return false;
    }
    g_progressWindow.store(window->GetHWND());
    window->SetTitle(title, titleIsKey);
    window->SetDPI(dpi);
    window->SetButtons(buttons);
    window->CenterWindow();
    // The handle is cleared only after the modal loop ends. Until then, posts from other threads
    // still reach the closing window.
    int result = window->ShowModal();  // the window has deleted itself by now
    g_progressWindow.store(kNoWindow);
    return result == 1;
}

}  // namespace quorix
