#pragma once
// Makes controls by class name, so description files can name the program's own classes.

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quorix {

class CControlUI;

class CControlFactory {
public:
    using Creator = std::function<CControlUI*()>;

    static CControlFactory& GetInstance();
    // Class names are matched with or without the "C" prefix and "UI" suffix.
    void RegistControl(std::string className, Creator creator);
    CControlUI* CreateControl(std::string_view className) const;
    bool IsRegistered(std::string_view className) const;

private:
    CControlFactory();
    static std::string Normalise(std::string_view className);
    std::map<std::string, Creator, std::less<>> creators_;
};

}  // namespace quorix
