#pragma once
// One per window: the control tree, notification listeners, option groups, control
// timers, fonts and the window's DPI.

#include "ui/Control.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorix {

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

struct TFontInfo {
    std::string face;
    int size = 12;  // pixels at 100 %
    bool bold = false, underline = false, italic = false;
};

struct PaintManagerTimers;  // backend state

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // The tree. The manager owns the root.
    void AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return root_; }
    void DestroyRoot();
    CControlUI* FindControl(std::string_view name) const;
    static CControlUI* FindSubControlByName(CControlUI* parent, std::string_view name);

    WindowHandle GetWindow() const { return window_; }
    void SetWindow(WindowHandle window) { window_ = window; }

    // Notifications: listeners in the order added; SendNotify calls them at once.
    void AddNotifier(INotifyUI* notifier);
    void RemoveNotifier(INotifyUI* notifier);
    void SendNotify(CControlUI* control, std::string_view type, WParam wParam = 0, LParam lParam = 0);

    // Option groups.
    std::vector<CControlUI*>& OptionGroup(const std::string& group) { return groups_[group]; }
    void RemoveFromGroups(CControlUI* control);

    // Control timers arrive at the control's DoEvent (by default a "timer" notification).
    bool SetTimer(CControlUI* control, unsigned id, unsigned elapseMs);
    bool KillTimer(CControlUI* control, unsigned id);
    void KillTimers(CControlUI* control);
    bool HasTimer(const CControlUI* control) const;
    // The running timers of this manager (the control, its id and period), e.g. to check
    // what still wakes a hidden window.
    struct RunningTimer {
        CControlUI* control = nullptr;
        unsigned id = 0;
        unsigned periodMs = 0;
    };
    std::vector<RunningTimer> RunningTimers() const;

    // Fonts: ids chosen by the description file; -1 is the default font.
    void RemoveAllFonts();
    void AddFont(int id, std::string face, int size, bool bold, bool underline, bool italic, bool shared = false);
    void SetDefaultFont(std::string face, int size, bool bold, bool underline, bool italic, bool shared = false);
    const TFontInfo* GetFont(int id) const;

    // DPI: scale in percent of 96 dpi.
    int GetScale() const { return scale_; }
    int GetDPI() const { return scale_ * 96 / 100; }
    void SetDPI(int dpi);
    static void SetAllDPI(int dpi);
    void ResetDPIAssets();
    int Scale(int value) const { return value * scale_ / 100; }

    // Window-level attributes from the description file.
    UiSize GetInitSize() const { return initSize_; }
    void SetInitSize(int cx, int cy) { initSize_ = {cx, cy}; }
    int GetCaptionHeight() const { return captionHeight_; }
    void SetCaptionHeight(int cy) { captionHeight_ = cy; }
    void SetWindowAttribute(std::string_view name, std::string_view value);

    // Every live manager, for the language switch and SetAllDPI.
    static const std::vector<CPaintManagerUI*>& Managers();

    // Relayout of the whole tree (after a DPI change).
    void Relayout();

private:
    void ApplyFontsToTree();

    CControlUI* root_ = nullptr;
    WindowHandle window_ = kNoWindow;
    std::vector<INotifyUI*> notifiers_;
    std::map<std::string, std::vector<CControlUI*>> groups_;
    std::map<int, TFontInfo> fonts_;
    TFontInfo defaultFont_;
    int scale_ = 100;
    UiSize initSize_{800, 600};
    int captionHeight_ = 0;
    std::unique_ptr<PaintManagerTimers> timers_;
};

}  // namespace quorix
