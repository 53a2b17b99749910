/*
 * Gives tests a window whose skin is an XML string rather than a file, and which appends every
 * notification it receives to a public list that tests inspect or clear. Optional hooks let a test
 * react to notifications or take over custom messages. ProcessUntil pumps the Qt event loop so
 * that queued notifications reach the list before a test checks it.
 */
#pragma once
// Helpers for toolkit tests: a window built from inline XML that records its notifications.

#include "ui/WindowImplBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace quorix::test {

struct Seen {
    std::string type;
    std::string sender;
    WParam wParam;
};

class RecordingWindow : public WindowImplBase {
public:
    explicit RecordingWindow(std::string xml) : xml_(std::move(xml)) {}
    std::string GetSkinFile() override { return xml_; }
    std::string GetWindowClassName() const override { return "RecordingWnd"; }
    void Notify(TNotifyUI& msg) override {
        // Records before calling the hook, so the hook already sees this notification in seen; a
        // missing sender is stored as an empty name.
        seen.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : "", msg.wParam});
        if (onNotify) onNotify(msg);
    }
    LResult HandleCustomMessage(unsigned msg, WParam w, LParam l, bool& handled) override {
        // When set, the hook replaces base handling for every custom message, not only the ones it
        // answers.
        if (onMessage) return onMessage(msg, w, l, handled);
        return WindowImplBase::HandleCustomMessage(msg, w, l, handled);
    }
    bool Saw(const std::string& type, const std::string& sender) const {
        for (const auto& s : seen)
            if (s.type == type && s.sender == sender) return true;
        return false;
    }
    int Count(const std::string& type) const {
        int n = 0;
        for (const auto& s : seen) n += s.type == type;
        return n;
    }

    std::vector<Seen> seen;
    std::function<void(TNotifyUI&)> onNotify;
    std::function<LResult(unsigned, WParam, LParam, bool&)> onMessage;

private:
    std::string xml_;
};

// Runs the event loop until pred holds or the limit passes (a safety net, not a timing check).
inline bool ProcessUntil(const std::function<bool()>& pred, int limitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace quorix::test
