// The tray icon, its pop-up menu, and the small windows the main window opens: the skin
// window and the about window.

#include <memory>

#include "app/AboutWnd.h"
#include "app/MainWnd.h"
#include "app/MainWndScreen.h"
#include "app/SkinFrame.h"
#include "editors/macro/MacroControlUI.h"
#include "ui/Menu.h"

namespace quorix {

namespace {
constexpr const char* kTrayMenuFile = "menu.xml";
}

void CMainWnd::OnTray(LParam event) {
    if (event == ui_msg::kTrayLeftClick || event == ui_msg::kTrayDoubleClick) {
        CloseChildWindows();
        if (IsWindowVisible() && !IsMinimized()) {
            HideToTray();
            return;
        }
        ChooseWindowDpi();
        minimised_ = false;
        Restore();
        Wake();
        m_pm.Relayout();
    } else if (event == ui_msg::kTrayRightClick) {
        if (CControlUI* root = m_pm.GetRoot()) m_pm.SetTimer(root, kTrayMenuTimerId, kTrayMenuDelayMs);
    }
}

void CMainWnd::ShowTrayMenu() {
    // At the pointer; the desktop keeps a pop-up clear of its panels.
    const UiRect at = CursorPoint();
    CMenuWnd::Show(GetHWND(), kTrayMenuFile, at.left, at.top);
}

void CMainWnd::OnMenuCommand(LParam lParam) {
    std::unique_ptr<MenuCmd> cmd(reinterpret_cast<MenuCmd*>(lParam));
    if (!cmd) return;
    if (cmd->szName == "exit") {
        CloseChildWindows();
        Close(0);
    } else if (cmd->szName == "show") {
        Wake();
    } else if (cmd->szName == "about_menu") {
        OpenAboutWindow();
    } else if (cmd->szName == "setwnd_menu") {
        if (openSettings_) openSettings_(false);
    } else if (CMacroControlUI* page = FindMacroPage(devices_.GetCurrentDevice())) {
        // The macro action menu: only keyboards and mice have a macro page; without one, nothing.
        page->OnMenuCommand(cmd->szName);
    }
}

void CMainWnd::OpenSkinWindow(CControlUI* anchor) {
    if (!anchor) anchor = FindControl("skinbtn");
    CSkinFrame::Open(*this, anchor);
}

void CMainWnd::OpenAboutWindow() {
    // Modal: returns once the about window is closed; a second request meanwhile does nothing.
    ShowAboutWindow(GetHWND(), aboutWindow_);
}

}  // namespace quorix
