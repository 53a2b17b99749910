#pragma once
// The main window, for now a placeholder: it shows the application's title, is reachable on
// the message bus under that title, wakes on the instance message and answers the WorkTool
// query. The full main window replaces it.

#include <atomic>
#include <memory>
#include <string>

#include "platform/MessageBus.h"
#include "ui/WindowImplBase.h"

namespace quorix {

inline constexpr int kMainWindowWidth = 800;
inline constexpr int kMainWindowHeight = 572;

class CMainWnd : public WindowImplBase {
public:
    explicit CMainWnd(MessageBus bus);
    ~CMainWnd() override;

    std::string GetSkinFile() override;
    std::string GetWindowClassName() const override { return "QuorixMainWnd"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;

    // A message from the bus, on the receiver thread: becomes a window message.
    int64_t OnBusMessage(const BusMessage& message);

private:
    void OnInstanceMessage(unsigned msg, WParam wParam, LParam lParam);

    MessageBus bus_;
    std::unique_ptr<BusEndpoint> endpoint_;
    std::atomic<WindowHandle> window_{kNoWindow};
};

}  // namespace quorix
