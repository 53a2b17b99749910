/*
 * Connects the keyboard screen page to the program's windows and routes the main window's screen
 * messages. RegisterScreenPageControls gives the page callbacks for message boxes, file dialogs,
 * the colour picker and the upload dialog. HandleScreenPageMessage sends each screen message to
 * one of three places: the pending-changes flag, the upload dialog, or the screen page of the
 * selected device. Editor and upload requests do nothing when the selected device is not a
 * keyboard or has no screen page.
 */
#include "app/MainWndScreenPage.h"

#include "app/MainWnd.h"
#include "app/MsgWnd.h"
#include "app/UpgradeScreenDialog.h"
#include "devices/ZentraKeyboardDevice.h"
#include "editors/light/ColorSelectWnd.h"
#include "editors/screen/ScreenPageUI.h"
#include "ui/FileDialog.h"
#include "ui/ResourceManager.h"
#include "ui/WindowMessages.h"

namespace quorix {

namespace {

// Gives null for a device that is not a keyboard, so the callers treat a mouse selection like a
// missing page.
CScreenPageUI* CurrentScreenPage(CMainWnd& window) {
    auto* keyboard = dynamic_cast<CZentraKeyboardDevice*>(window.Devices().GetCurrentDevice());
    return keyboard ? FindScreenPage(keyboard) : nullptr;
}

}  // namespace

void RegisterScreenPageControls() {
    ScreenPageDialogs d;
    // There is no title. The text is passed as a key only when the resource manager knows it as
    // one, so a plain sentence shows as written.
    d.message = [](WindowHandle owner, int dpi, const std::string& text, int buttons) {
        return ShowMessageBox(owner, std::nullopt, text, dpi, CResourceManager::GetInstance().HasKey(text), buttons);
    };
    d.openFile = [](WindowHandle owner, const std::string& title, const std::string& filter) {
        return ShowOpenFileDialog(owner, CResourceManager::GetInstance().GetText(title), filter);
    };
    d.saveFile = [](WindowHandle owner, const std::string& title, const std::string& filter, const std::string& name) {
        return ShowSaveFileDialog(owner, CResourceManager::GetInstance().GetText(title), filter, name);
    };
    d.colour = [](WindowHandle owner, int dpi, const std::string& userFolder, const std::string& defaultFolder,
                  UiColor* colour) { return OpenColorSelect(owner, dpi, userFolder, defaultFolder, colour); };
    d.showUpload = [](WindowHandle owner, int dpi, std::function<void()> cancel) {
        ShowScreenUploadDialog(owner, dpi, std::move(cancel));
    };
    d.endUpload = [](bool ok) { EndScreenUploadDialog(ok); };
    // The uploading thread only posts: it never waits for the window.
    d.progress = [](WindowHandle mainWindow, size_t sent, size_t total) {
        // The sent and total byte counts travel in wParam and lParam. With no main window, the
        // progress is dropped.
        if (mainWindow != kNoWindow) PostMessage(mainWindow, kMsgScreenUploadStatus, WParam(sent), LParam(total));
    };
    RegisterScreenPage(std::move(d));
}

bool HandleScreenPageMessage(CMainWnd& window, unsigned msg, WParam wParam, LParam lParam) {
    switch (msg) {
    case kMsgScreenStrokeEnded:  // 0x03F3
        // wParam non-zero means changes wait to be uploaded. Zero clears the flag.
        window.SetScreenChangesPending(wParam != 0);
        return true;
    case kMsgScreenUploadStatus:  // 0x0C17 -> 0x0C18 to the dialog
        // Forwarded synchronously while the upload dialog exists. Otherwise the update is dropped
        // but still reported as handled.
        if (WindowHandle dialog = GetScreenUploadDialog(); dialog != kNoWindow)
            SendMessage(dialog, kMsgScreenUploadPercent, wParam, lParam);
        return true;
    case kMsgShowScreenEditor:
        if (CScreenPageUI* page = CurrentScreenPage(window)) page->ShowEditor();
        return true;
    case kMsgScreenUploadAll:
        if (CScreenPageUI* page = CurrentScreenPage(window)) page->StartUpload(true);
        return true;
    // Any other message is left to the main window's own handling.
    default: return false;
    }
}

}  // namespace quorix
