#pragma once
// The main window: the device selector, the device pages and power widgets, the placeholder
// shown while no device is connected, the title-bar buttons and the tray icon. It runs the
// discovery thread (worker slot 0) and the light-sync thread (slot 8), hands the discovery
// messages to its device manager, is reachable on the message bus under its title, wakes on
// the instance message and answers the WorkTool query.

#include <atomic>
#include <memory>
#include <string>

#include "app/DeviceManager.h"
#include "app/WorkerSlots.h"
#include "platform/MessageBus.h"
#include "ui/TrayIcon.h"
#include "ui/WindowImplBase.h"

namespace quorix {

inline constexpr int kMainWindowWidth = 800;
inline constexpr int kMainWindowHeight = 572;
inline constexpr unsigned kMsgTrayIcon = 0x0401;
inline constexpr unsigned kMsgKeyCapture = 0x041E;
// Window timer started once at initialisation (window DPI and repaint).
inline constexpr unsigned kInitTimerId = 1011;

class CMainWnd : public WindowImplBase {
public:
    explicit CMainWnd(MessageBus bus);
    ~CMainWnd() override;

    std::string GetSkinFile() override { return "main.xml"; }
    std::string GetWindowClassName() const override { return "MainWnd"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;
    CControlUI* CreateControl(std::string_view className) override;
    std::string QueryControlText(std::string_view, std::string_view) override { return {}; }

    // A message from the bus, on the receiver thread: becomes a window message.
    int64_t OnBusMessage(const BusMessage& message);

    CDeviceManager& Devices() { return devices_; }
    // The screen size recorded when the window initialised (the screen editor scales to it).
    UiSize ScreenSize() const { return screenSize_; }
    WorkerSlots& Workers() { return workers_; }
    // Whether the worker threads run (tests drive discovery themselves when off). Before Create.
    void SetStartWorkers(bool start) { startWorkers_ = start; }

private:
    void OnWindowInit();
    void ApplyLanguage();
    void OnInstanceMessage(unsigned msg, WParam wParam, LParam lParam);
    void Wake();
    void HideToTray();
    void OnTray(LParam event);
    void OnMenuCommand(LParam lParam);
    void TearDown();

    MessageBus bus_;
    std::unique_ptr<BusEndpoint> endpoint_;
    std::atomic<WindowHandle> window_{kNoWindow};
    CDeviceManager devices_;
    WorkerSlots workers_;
    CTrayIcon tray_;
    UiSize screenSize_;
    bool startWorkers_ = true;
    bool tornDown_ = false;
};

}  // namespace quorix
