#pragma once
// The about window: the program's version, shown modally over the main window.

#include "ui/WindowImplBase.h"

#include <string>

namespace quorix {

// The language changed: texts are shown again and the window is laid out anew.
inline constexpr unsigned kLanguageChangedMsg = 0x0C11;

class CAboutWnd : public WindowImplBase {
public:
    std::string GetSkinFile() override { return "AboutWnd.xml"; }
    std::string GetWindowClassName() const override { return "AboutWnd"; }

    // The version text appended to "software_rev_text" (set before the window is shown).
    void SetVersionText(std::string version);
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;

private:
    void UpdateVersionLabel();

    std::string version_;
    bool closingByButton_ = false;
};

// Opens the about window modally over parent unless the window recorded in openWindow is
// still open; openWindow holds the about window while it is shown. Returns its close code,
// or -1 when nothing was opened.
int ShowAboutWindow(WindowHandle parent, WindowHandle& openWindow);

}  // namespace quorix
