#include "app/SkinFrame.h"

#include "app/Folders.h"
#include "app/IniFile.h"
#include "app/SkinChanged.h"
#include "platform/DebugSink.h"
#include "ui/Container.h"
#include "ui/FileDialog.h"

namespace quorix {

namespace {

constexpr unsigned kCustomDialogMsg = ui_msg::kUser + 0x0101;

// The skin window last opened (UI thread only; a handle, so a closed one is simply gone).
WindowHandle g_openFrame = kNoWindow;

std::optional<std::string> DesktopFileDialog(WindowHandle owner) {
    return ShowOpenFileDialog(owner, "", "(*.png) (*.png);;(*.*) (*)");
}

SkinFileDialog& FileDialog() {
    static SkinFileDialog dialog = DesktopFileDialog;
    return dialog;
}

// The control's rectangle in its window's client coordinates.
UiRect RectInWindow(const CControlUI* control) {
    UiRect rc = control->GetPos();
    for (const CControlUI* p = control->GetParent(); p; p = p->GetParent()) {
        UiRect outer = p->GetPos();
        rc.left += outer.left;
        rc.right += outer.left;
        rc.top += outer.top;
        rc.bottom += outer.top;
    }
    return rc;
}

void Broadcast(bool color, UiColor colour, std::string image) {
    SkinChangedParam param;
    param.bColor = color;
    param.color = colour;
    param.bgimage = std::move(image);
    GetSkinChangedObserver().Broadcast(param);
}

}  // namespace

void SetSkinFileDialog(SkinFileDialog dialog) { FileDialog() = dialog ? std::move(dialog) : DesktopFileDialog; }

void CSkinFrame::CloseOpen() {
    // Sent, not posted: the window is gone when this returns.
    if (g_openFrame != kNoWindow && IsWindow(g_openFrame)) SendMessage(g_openFrame, ui_msg::kClose);
    g_openFrame = kNoWindow;
}

CSkinFrame* CSkinFrame::Open(WindowImplBase& parent, CControlUI* anchor, std::string iniPath) {
    CloseOpen();
    if (iniPath.empty()) iniPath = GetUserDataFolder() + "main.ini";
    auto* frame = new CSkinFrame(std::move(iniPath));
    frame->owner_ = parent.GetHWND();
    // A pop-up closes as soon as the user clicks anywhere else: the platform's form of
    // closing when the focus goes away.
    unsigned style = ui_style::kPopup | ui_style::kTopMost | ui_style::kNoActivate;
    if (!frame->Create(parent.GetHWND(), "skinframe", style)) {
        delete frame;
        return nullptr;
    }
    UiRect owner = parent.GetWindowRect();
    int x = owner.left, y = owner.top;
    if (anchor) {
        UiRect rc = RectInWindow(anchor);
        x += rc.right - frame->GetWindowRect().Width();
        y += rc.bottom;
    }
    frame->MoveWindow(x, y);
    frame->ShowWindow(true, false);
    g_openFrame = frame->GetHWND();
    return frame;
}

void CSkinFrame::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "skin_image" || name == "skin_color") {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(FindControl("skin_tab"))) tab->SelectItem(name == "skin_image" ? 0 : 1);
    } else if (name == "skin_image_btn") {
        std::string image = msg.pSender->GetUserData();
        Broadcast(false, 0, image);
        WriteChoice("1", image);
    } else if (name == "skin_color_btn") {
        Broadcast(true, msg.pSender->GetBkColor(), {});
    } else if (name == "skin_reset") {
        Broadcast(false, 0, kDefaultBackground);
        WriteChoice("0", kDefaultBackground);
    } else if (name == "skin_Custom") {
        // Not from inside the click: the dialog runs its own loop, in which this window closes.
        PostMessage(GetHWND(), kCustomDialogMsg);
    }
}

LResult CSkinFrame::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    if (msg == kCustomDialogMsg) {
        handled = true;
        WindowHandle owner = owner_;
        SkinFileDialog dialog = FileDialog();
        // The dialog takes the focus, so this window goes now; nothing of it is used after.
        Close(0);
        std::optional<std::string> path = dialog(owner);
        if (path && !path->empty()) Broadcast(false, 0, *path);
        return 0;
    }
    if (msg == kKillFocusMsg) {
        Close(0);
        handled = true;
        return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

void CSkinFrame::WriteChoice(const char* flags, const std::string& image) {
    // The choice is only remembered, never read back: a failed write costs nothing now.
    if (!WriteIniValues(iniPath_, "SKINIMAGE", {{"FLAGS", flags}, {"IMAGE", image}}))
        DebugOutput("main.ini not written");
}

}  // namespace quorix
