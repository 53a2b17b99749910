/*
 * Builds and runs the modal message box. ShowMessageBox creates a CMsgWnd owned by a unique_ptr
 * and sets the optional title, the text, the DPI and the buttons. It then centres the box and runs
 * it modally, turning close code 1 into 1 and everything else into 0. The DPI goes to this
 * window's own paint manager only.
 */
#include "app/MsgWnd.h"

#include "app/ShellWindowCommon.h"
#include "app/WindowDpi.h"
#include "ui/ResourceManager.h"

#include <memory>

namespace quorix {

void CMsgWnd::SetTitle(const std::string& title) {
    if (CControlUI* label = FindControl("MessageTitle")) label->SetText(title);
}

void CMsgWnd::SetMsg(const std::string& text, bool isKey) {
    // An empty text leaves the text from the window description.
    if (text.empty()) return;
    CControlUI* label = FindControl("MessageText");
    if (!label) return;
    // A key shows its language text; plain text shows as written. A plain text that happens
    // to be a key too is shown resolved: the toolkit keeps no "literal" mark.
    (void)isKey;
    label->SetText(text);
}

void CMsgWnd::SetDPI(int dpi) {
    // Unaccepted DPI values fall back as WindowDpi defines. Only this box's paint manager changes.
    m_pm.SetDPI(AcceptedWindowDpi(dpi, "MSG_WND DPI SET ERROR"));
    ResizeToScale(*this);
}

void CMsgWnd::SetButtons(int buttons) { ShowMessageButtons(*this, buttons); }

void CMsgWnd::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "confirm_btn") Close(1);
    else if (name == "cancel_btn" || name == "closebtn") Close(0);
    else HandleWindowButton(*this, name);
}

LResult CMsgWnd::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    if (msg == kDpiChangedMsg) {
        // A shift of 0 keeps the box at the suggested rectangle, unlike the progress window's 200.
        ApplyDpiChange(*this, wParam, lParam, 0, false);
        handled = true;
        return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

int ShowMessageBox(WindowHandle parent, const std::optional<std::string>& title, const std::string& text,
                   int dpi, bool textIsKey, int buttons) {
    auto window = std::make_unique<CMsgWnd>();
    // A window that cannot be created answers 0, the same as cancel.
    if (!window->Create(parent, "msgwnd", ui_style::kToolWindow)) return 0;
    if (title) window->SetTitle(*title);
    window->SetMsg(text, textIsKey);
    window->SetDPI(dpi);
    window->SetButtons(buttons);
    window->CenterWindow();
    // Any close code other than 1, including the close button's 0, gives 0.
    return window->ShowModal() == 1 ? 1 : 0;
}

}  // namespace quorix
