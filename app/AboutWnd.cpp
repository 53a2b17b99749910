/*
 * Shows the about window modally. ShowAboutWindow creates the window, sets its version text and
 * runs its modal loop, recording the window's handle in the caller's variable for that time, so a
 * second request while the window is open returns -1. The version label is built from the probe
 * control's text for "software_rev_text" followed by version_; it is rebuilt at start-up, when the
 * version is set and when the language changes. A system close command ends the program, while the
 * close button or a close passed on from the owner does not.
 */
#include "app/AboutWnd.h"

#include "app/ProgramVersion.h"
#include "app/ShellWindowCommon.h"
#include "ui/Application.h"

#include <memory>

namespace quorix {

namespace {
// The about window covers the main window.
constexpr int kAboutWidth = 800;
constexpr int kAboutHeight = 572;
}  // namespace

// The text is stored, then the label is refreshed; when the label controls are not found, the
// refresh does nothing and only the stored text remains.
void CAboutWnd::SetVersionText(std::string version) {
    version_ = std::move(version);
    UpdateVersionLabel();
}

void CAboutWnd::InitWindow() {
    // An empty text falls back to the built-in program version, so the label has a version even
    // when SetVersionText was never called.
    if (version_.empty()) version_ = std::string(kProgramVersionText);
    UpdateVersionLabel();
}

void CAboutWnd::UpdateVersionLabel() {
    // The key is set on the probe control and read back, so the label shows whatever the probe
    // makes of the key, followed by version_. If either control is missing, nothing changes.
    CControlUI* probe = FindControl("text_test");
    CControlUI* label = FindControl("software_ver_label");
    if (!probe || !label) return;
    probe->SetText("software_rev_text");
    label->SetText(probe->GetText() + version_);
}

void CAboutWnd::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "closebtn") {
        // Marks the close as the user's own, so the close message that follows does not end the
        // program in HandleCustomMessage.
        closingByButton_ = true;
        Close(0);
    } else {
        HandleWindowButton(*this, name);  // "homepage_btn" does nothing
    }
}

LResult CAboutWnd::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    if (msg == kLanguageChangedMsg) {
        UpdateVersionLabel();
        m_pm.Relayout();
        if (CControlUI* root = m_pm.GetRoot()) root->Invalidate();
        handled = true;
        return 0;
    }
    if (msg == ui_msg::kClose) {
        if (wParam == kCloseFromOwner) {
            wParam = 0;  // the main window hides to the tray or ends: the program goes on or ends with it
        } else if (!closingByButton_) {
            // The system's close command ends the program, as the main window's does.
            CUiApplication::PostQuitMessage(0);
        }
    }
    // Every message, including a close whose wParam was rewritten above, still reaches the base
    // class.
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

int ShowAboutWindow(WindowHandle parent, WindowHandle& openWindow) {
    // Only one about window at a time: a recorded handle that still names a live window refuses
    // the request.
    if (openWindow != kNoWindow && IsWindow(openWindow)) return -1;
    auto window = std::make_unique<CAboutWnd>();
    if (!window->Create(parent, "AboutWnd", ui_style::kToolWindow, 0, 0, kAboutWidth, kAboutHeight)) return -1;
    window->SetVersionText(std::string(kProgramVersionText));
    window->CenterWindow();
    openWindow = window->GetHWND();
    int result = window->ShowModal();
    // The handle is cleared once the modal loop returns, so the next call can open a new window.
    openWindow = kNoWindow;
    return result;
}

}  // namespace quorix
