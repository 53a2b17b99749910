/*
 * Helpers that the small shell windows call from their own handlers: the title-bar buttons, the
 * message-window buttons and sizing at the current DPI. Each helper finds its controls by name, so
 * a window whose description lacks one simply skips that step.
 */
#include "app/ShellWindowCommon.h"

namespace quorix {

bool HandleWindowButton(WindowImplBase& window, const std::string& name) {
    CControlUI* maxBtn = window.FindControl("maxbtn");
    CControlUI* restoreBtn = window.FindControl("restorebtn");
    if (name == "minbtn") {
        window.Minimize();
    } else if (name == "maxbtn") {
        window.Maximize();
        if (maxBtn) maxBtn->SetVisible(false);
        if (restoreBtn) restoreBtn->SetVisible(true);
    } else if (name == "restorebtn") {
        window.Restore();
        if (maxBtn) maxBtn->SetVisible(true);
        if (restoreBtn) restoreBtn->SetVisible(false);
    } else {
        return false;
    }
    return true;
}

void ShowMessageButtons(WindowImplBase& window, int buttons) {
    if (CControlUI* confirm = window.FindControl("confirm_btn")) confirm->SetVisible(true);
    if (CControlUI* cancel = window.FindControl("cancel_btn")) cancel->SetVisible(buttons != 0);
}

void ResizeToScale(WindowImplBase& window) {
    CPaintManagerUI& pm = window.GetPaintManager();
    UiSize size = pm.GetInitSize();
    window.ResizeClient(pm.Scale(size.cx), pm.Scale(size.cy));
}

void ApplyDpiChange(WindowImplBase& window, WParam wParam, LParam lParam, int shiftX, bool setAll) {
    // Only the low 16 bits are read, so a wParam of 0x00900090 gives 144.
    int dpi = static_cast<int>(wParam & 0xFFFF);
    CPaintManagerUI& pm = window.GetPaintManager();
    if (setAll) CPaintManagerUI::SetAllDPI(dpi);
    else pm.SetDPI(dpi);
    // Assets are reset after the new DPI is set so that they are rebuilt at its scale; the closing
    // Relayout then places the controls for both the new scale and the new size.
    pm.ResetDPIAssets();
    if (const auto* suggested = reinterpret_cast<const UiRect*>(lParam)) {
        window.MoveWindow(suggested->left + shiftX, suggested->top);
        window.ResizeClient(suggested->Width(), suggested->Height());
    }
    pm.Relayout();
}

}  // namespace quorix
