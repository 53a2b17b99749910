#pragma once
// The modal message window used for every confirmation and notice.

#include "ui/WindowImplBase.h"

#include <optional>
#include <string>

namespace quorix {

// The message window's description file (known to callers as "XML_MSG").
inline constexpr const char* kMsgWndSkinFile = "msgwnd.xml";

class CMsgWnd : public WindowImplBase {
public:
    std::string GetSkinFile() override { return kMsgWndSkinFile; }
    std::string GetWindowClassName() const override { return "MsgWnd"; }

    void SetTitle(const std::string& title);
    // isKey: text is a language key. An empty text keeps the description's text.
    void SetMsg(const std::string& text, bool isKey);
    // Only the accepted values (see WindowDpi.h); anything else gives 96.
    void SetDPI(int dpi);
    // 0: "confirm_btn" only; 1: "confirm_btn" and "cancel_btn".
    void SetButtons(int buttons);

    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;
};

// Shows the message window modally over parent: 1 when confirmed, 0 when cancelled or closed.
int ShowMessageBox(WindowHandle parent, const std::optional<std::string>& title, const std::string& text,
                   int dpi = 96, bool textIsKey = true, int buttons = 1);

}  // namespace quorix
