#pragma once
// Pop-up menus from description files. The chosen item is posted to the owner as
// ui_msg::kMenuCommand with a MenuCmd* in lParam that the owner deletes.

#include "ui/UiTypes.h"

#include <string>

namespace quorix {

struct MenuCmd {
    std::string szName;
    std::string szUserData;
    std::string szText;
    bool bChecked = false;
};

class CMenuWnd {
public:
    // Opens the menu at a screen point; returns false when the description is missing.
    static bool Show(WindowHandle owner, const std::string& descriptionFile, int x, int y);
};

}  // namespace quorix
