#pragma once
// Helpers for the shell window tests: a plain window from inline XML, a way to run code
// inside a modal window's loop, and control look-ups by name.

#include "ui/Application.h"
#include "ui/Container.h"
#include "ui/WindowImplBase.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quorix::test {

class PlainWindow : public WindowImplBase {
public:
    explicit PlainWindow(std::string xml) : xml_(std::move(xml)) {}
    std::string GetSkinFile() override { return xml_; }
    std::string GetWindowClassName() const override { return "PlainWnd"; }

private:
    std::string xml_;
};

// Runs queued actions from the event loop, so that they run inside a modal window's loop.
class Driver : public WindowImplBase {
public:
    static constexpr unsigned kRun = 0x7A01;
    Driver() {
        // A quit request handled earlier with no loop running leaves the application quitting,
        // which would end every modal loop at once: one short main loop clears it.
        CUiApplication::PostQuitMessage(0);
        CUiApplication::MessageLoop();
        Create(kNoWindow, "driver", 0, 0, 0, 10, 10);
    }
    ~Driver() override { DestroyWindow(); }
    std::string GetSkinFile() override { return R"(<Window size="10,10"><Control name="driver"/></Window>)"; }
    std::string GetWindowClassName() const override { return "DriverWnd"; }
    // Runs action once the event loop gets to it (after everything queued before).
    void Later(std::function<void()> action) {
        actions_.push_back(std::move(action));
        PostMessage(GetHWND(), kRun);
    }
    LResult HandleCustomMessage(unsigned msg, WParam w, LParam l, bool& handled) override {
        if (msg != kRun) return WindowImplBase::HandleCustomMessage(msg, w, l, handled);
        handled = true;
        if (actions_.empty()) return 0;
        auto action = std::move(actions_.front());
        actions_.pop_front();
        action();
        return 0;
    }

private:
    std::deque<std::function<void()>> actions_;
};

// Runs the event loop until pred holds or the limit passes (a safety net, not a timing check).
inline bool ProcessUntil(const std::function<bool()>& pred, int limitMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CUiApplication::ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the event loop until no device of the window has work waiting, running or still to
// be delivered (the device manager and the window queue their device work).
template <typename Window>
bool SettleDevices(Window& window, int limitMs = 20000) {
    return ProcessUntil(
        [&] {
            bool settled = true;
            auto& devices = window.Devices();
            for (const auto* list : {&devices.Keyboards(), &devices.Mice(), &devices.MousePads(), &devices.Headsets()})
                for (auto* d : *list)
                    if (!d->WorkQueue().Idle() || d->WorkQueue().DeliverResults() > 0) settled = false;
            return settled;
        },
        limitMs);
}

inline void CollectByName(CControlUI* control, const std::string& name, std::vector<CControlUI*>& out) {
    if (!control) return;
    if (control->GetName() == name) out.push_back(control);
    if (CContainerUI* box = control->AsContainer())
        for (int i = 0; i < box->GetCount(); ++i) CollectByName(box->GetItemAt(i), name, out);
}

// Every control of a window with that name, in tree order.
inline std::vector<CControlUI*> AllNamed(WindowImplBase& window, const std::string& name) {
    std::vector<CControlUI*> out;
    CollectByName(window.GetPaintManager().GetRoot(), name, out);
    return out;
}

inline void Click(CControlUI* control) {
    TEventUI event{UiEventType::Click};
    control->DoEvent(event);
}

// The window of a live paint manager whose tree has a control of that name.
inline CPaintManagerUI* ManagerWith(const std::string& name) {
    for (CPaintManagerUI* pm : CPaintManagerUI::Managers())
        if (pm->FindControl(name)) return pm;
    return nullptr;
}

}  // namespace quorix::test
