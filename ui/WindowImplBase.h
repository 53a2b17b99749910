#pragma once
// Base of every window: builds its tree from a description file, gets "windowinit" once laid
// out, every control notification, and every window message first in HandleCustomMessage.

#include "ui/DialogBuilder.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/WindowMessages.h"

#include <memory>
#include <string>

namespace quorix {

struct WindowPeer;  // backend state

// Window flags for Create.
namespace ui_style {
constexpr unsigned kVisible = 0x1;
constexpr unsigned kToolWindow = 0x2;   // no task-bar entry
constexpr unsigned kTopMost = 0x4;
constexpr unsigned kNoActivate = 0x8;
constexpr unsigned kPopup = 0x10;       // frameless pop-up owned by its parent
}  // namespace ui_style

class WindowImplBase : public INotifyUI, public IDialogBuilderCallback, public IQueryControlText {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    virtual std::string GetSkinFile() = 0;
    virtual std::string GetWindowClassName() const = 0;

    // Creates the window and its tree; false when the description cannot be built.
    bool Create(WindowHandle parent, std::string title, unsigned style = ui_style::kVisible,
                int x = 0, int y = 0, int cx = 0, int cy = 0);
    WindowHandle GetHWND() const { return handle_; }
    const std::string& GetTitle() const { return title_; }

    void ShowWindow(bool show = true, bool takeFocus = true);
    bool IsWindowVisible() const;
    // Runs a nested loop until Close; returns the code given to Close.
    int ShowModal();
    // Asks the window to close: a modal window returns code from ShowModal.
    void Close(int code = 1);
    void CenterWindow();
    void ResizeClient(int cx, int cy);
    void Minimize();
    void Maximize();
    void Restore();
    bool IsMinimized() const;
    void BringToFront();  // restores a minimised window and raises it
    UiRect GetWindowRect() const;
    void MoveWindow(int x, int y);

    // Called once the tree exists and is laid out, before "windowinit" reaches Notify.
    virtual void InitWindow() {}
    void Notify(TNotifyUI&) override {}
    // Sees every window message first. Set handled to stop the default handling.
    virtual LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled);
    // Custom handler, then the default (close, destroy).
    virtual LResult HandleMessage(unsigned msg, WParam wParam, LParam lParam);
    CControlUI* CreateControl(std::string_view) override { return nullptr; }
    std::string QueryControlText(std::string_view, std::string_view) override { return {}; }
    // Called after the window is gone; a self-deleting window deletes itself here.
    virtual void OnFinalMessage() {}

    CControlUI* FindControl(std::string_view name) const { return m_pm.FindControl(name); }
    CPaintManagerUI& GetPaintManager() { return m_pm; }

    // Used by the backend.
    WindowPeer* Peer() const { return peer_.get(); }
    void DestroyWindow();

protected:
    CPaintManagerUI m_pm;

private:
    std::unique_ptr<WindowPeer> peer_;
    WindowHandle handle_ = kNoWindow;
    std::string title_;
    bool destroying_ = false;
};

}  // namespace quorix
