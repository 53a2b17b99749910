#pragma once
// Builds a control tree from a description file (see docs/skin-format.md).

#include <string>
#include <string_view>

namespace quorix {

class CControlUI;
class CPaintManagerUI;

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    // A control for a class name the toolkit does not know, or null.
    virtual CControlUI* CreateControl(std::string_view className) = 0;
};

class CDialogBuilder {
public:
    // file: relative to the skin folder or absolute; or XML text when it starts with '<'.
    // manager (optional) receives the window attributes, fonts and styles. Returns the root
    // control, or null when the file is missing or malformed (error() tells why).
    CControlUI* Create(std::string_view file, IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr);
    const std::string& error() const { return error_; }

private:
    std::string error_;
};

}  // namespace quorix
