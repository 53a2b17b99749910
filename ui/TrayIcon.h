#pragma once
// The notification-area icon. Clicks reach the owner as ui_msg::kTrayIcon.

#include "ui/UiTypes.h"

#include <memory>
#include <string>

namespace quorix {

struct TrayPeer;

class CTrayIcon {
public:
    CTrayIcon();
    ~CTrayIcon();
    bool CreateTrayIcon(WindowHandle owner, const std::string& iconFile, const std::string& toolTip);
    void DeleteTrayIcon();
    bool IsCreated() const;

private:
    std::unique_ptr<TrayPeer> peer_;
};

}  // namespace quorix
