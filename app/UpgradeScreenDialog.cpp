/*
 * Runs the screen-upload progress dialog. ShowScreenUploadDialog creates one instance, records its
 * window in g_dialog and blocks in ShowModal. Progress and end messages posted to that window
 * arrive through HandleCustomMessage, which feeds ShowProgress and Ended. ShowProgress leaves page
 * 0 on the first new percentage and shows page 2 at 100, arming a timer that Notify turns into
 * Close(1). OnFinalMessage clears g_dialog and deletes the object, so nothing may use the dialog
 * pointer once ShowModal returns.
 */
#include "app/UpgradeScreenDialog.h"

#include "app/ShellWindowCommon.h"
#include "app/WindowDpi.h"
#include "devices/keyboard/screen/ScreenModel.h"
#include "editors/screen/ScreenPageUI.h"
#include "ui/Container.h"
#include "ui/Controls.h"
#include "ui/WindowMessages.h"

namespace quorix {

namespace {

// The dialog on screen (UI thread only; one at a time).
WindowHandle g_dialog = kNoWindow;

constexpr int kDpiShiftX = 200;

}  // namespace

WindowHandle GetScreenUploadDialog() { return g_dialog; }

void CUpgradeScreenDialog::SetPage(int page) {
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(FindControl("Screen_Dialog_switch1"))) tab->SelectItem(page);
    // The cancel button is hidden only on page 2.
    if (CControlUI* cancel = FindControl("cancel_btn")) cancel->SetVisible(page != 2);
}

int CUpgradeScreenDialog::Page() const {
    auto* tab = dynamic_cast<CTabLayoutUI*>(const_cast<CUpgradeScreenDialog*>(this)->FindControl("Screen_Dialog_switch1"));
    // Gives -1 when the skin has no such tab layout; ShowProgress then never sees page 0 and
    // leaves the page alone.
    return tab ? tab->GetCurSel() : -1;
}

void CUpgradeScreenDialog::SetDPI(int dpi) {
    CPaintManagerUI::SetAllDPI(AcceptedWindowDpi(dpi, "MSG_WND DPI SET ERROR\n"));
    ResizeToScale(*this);
}

void CUpgradeScreenDialog::ShowProgress(uint64_t value, uint64_t maximum) {
    const int percent = ScreenPercent(value, maximum);
    // Repeats of the same percentage are dropped, and once closing_ is set nothing more is shown.
    // percent_ starts at -1, so the first report passes whenever ScreenPercent gives a
    // non-negative value.
    if (percent == percent_ || closing_) return;
    percent_ = percent;
    if (Page() == 0) SetPage(1);
    if (auto* bar = dynamic_cast<CProgressUI*>(FindControl("wallpaper_uploading_progress1"))) {
        bar->SetValue(percent);
        bar->Invalidate();
    }
    if (CControlUI* label = FindControl("wallpaper_uploading_value1")) label->SetText(std::to_string(percent) + "%");
    if (percent >= 100) {
        // Done: page 2, closed a second later.
        closing_ = true;
        SetPage(2);
        // The timer is set on the root control, so its notification reaches Notify with the root
        // as sender.
        if (CControlUI* root = m_pm.GetRoot()) m_pm.SetTimer(root, kScreenDialogCloseTimer, kScreenDialogCloseMs);
    }
}

void CUpgradeScreenDialog::Ended(bool ok) {
    if (ok) {
        // Reuses the progress path with value equal to maximum. If a 100 report already came,
        // closing_ makes this a no-op, so the close timer is armed only once.
        ShowProgress(1, 1);
        return;
    }
    // A failed or cancelled upload closes at once with result 0, skipping the done page.
    Close(0);
}

void CUpgradeScreenDialog::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    if (msg.sType == "timer" && msg.wParam == kScreenDialogCloseTimer) {
        // Killed first so the close cannot be triggered a second time while the window is closing.
        m_pm.KillTimer(msg.pSender, kScreenDialogCloseTimer);
        Close(1);
        return;
    }
    if (msg.sType != "click") return;
    const std::string& name = msg.pSender->GetName();
    if (name == "cancel_btn" || name == "closebtn") {
        // The upload stops before its next packet; its end closes the dialog.
        if (cancel_) cancel_();
        // Disabling the button stops further clicks on it from calling cancel_ again; the close
        // button still calls it.
        if (CControlUI* cancel = FindControl("cancel_btn")) cancel->SetEnabled(false);
    } else {
        HandleWindowButton(*this, name);
    }
}

LResult CUpgradeScreenDialog::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    switch (msg) {
    case kMsgScreenUploadPercent:
        handled = true;
        // wParam and lParam carry the sent count and the total unchanged.
        ShowProgress(uint64_t(wParam), uint64_t(lParam));
        return 0;
    case kMsgScreenUploadEnded:
        handled = true;
        Ended(wParam != 0);
        return 0;
    case 0x0C11:  // the language changed: show the texts again
        handled = true;
        m_pm.Relayout();
        return 0;
    case kDpiChangedMsg:
        handled = true;
        ApplyDpiChange(*this, wParam, lParam, kDpiShiftX, true);
        return 0;
    default: break;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

void CUpgradeScreenDialog::OnFinalMessage() {
    // Cleared only while it still names this window.
    if (g_dialog == GetHWND()) g_dialog = kNoWindow;
    delete this;
}

void ShowScreenUploadDialog(WindowHandle parent, int dpi, std::function<void()> cancel) {
    // Only one dialog at a time: a second call while one is shown returns at once, and its cancel
    // function is dropped.
    if (g_dialog != kNoWindow) return;
    auto* dialog = new CUpgradeScreenDialog;
    if (!dialog->Create(parent, "upgradescreendialog", ui_style::kToolWindow)) {
        delete dialog;
        return;
    }
    // Set before ShowModal so that EndScreenUploadDialog can post to the window while the modal
    // loop runs.
    g_dialog = dialog->GetHWND();
    dialog->SetCancel(std::move(cancel));
    dialog->SetDPI(dpi);
    dialog->SetPage(0);
    dialog->CenterWindow();
    dialog->ShowModal();  // the dialog has deleted itself by now
    g_dialog = kNoWindow;
}

void EndScreenUploadDialog(bool ok) {
    if (g_dialog == kNoWindow) return;
    // Posted rather than sent, so the caller does not wait for the dialog; ok becomes wParam 1 or
    // 0.
    PostMessage(g_dialog, kMsgScreenUploadEnded, ok ? 1 : 0, 0);
}

}  // namespace quorix
