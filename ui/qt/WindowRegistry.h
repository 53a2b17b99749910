#pragma once
// Live windows by handle, and the messages on their way to them. Guarded by one mutex so
// that any thread may post or send while windows come and go.

#include "ui/UiTypes.h"
#include "ui/WindowMessages.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quorix {

class WindowImplBase;

// The top-level widget of a window (UI thread only), or null.
QWidget* WindowWidgetOf(WindowImplBase* window);

struct PendingSend {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    LResult result = 0;
    void Finish(LResult value);
};

class MessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    MessageEvent(unsigned m, WParam w, LParam l, std::shared_ptr<PendingSend> p)
        : QEvent(EventType()), msg(m), wParam(w), lParam(l), pending(std::move(p)) {}
    ~MessageEvent() override;  // an undelivered send is finished with 0
    // Qt's event queue locks are invisible to ThreadSanitizer; posters publish through this
    // counter and the receiver acquires it before touching an event.
    static void Publish();
    static void Acquire();
    unsigned msg;
    WParam wParam;
    LParam lParam;
    std::shared_ptr<PendingSend> pending;
};

class WindowRegistry {
public:
    static WindowRegistry& Get();
    WindowHandle Add(WindowImplBase* window, QObject* receiver);
    // New messages are refused and waiting senders return 0.
    void BeginClose(WindowHandle handle);
    void Remove(WindowHandle handle);
    // UI thread only: the window object, or null.
    WindowImplBase* Find(WindowHandle handle);

    bool Post(WindowHandle handle, unsigned msg, WParam w, LParam l);
    LResult Send(WindowHandle handle, unsigned msg, WParam w, LParam l);
    bool Exists(WindowHandle handle);

private:
    struct Entry {
        WindowImplBase* window = nullptr;
        QObject* receiver = nullptr;
        bool closing = false;
        std::vector<std::weak_ptr<PendingSend>> pending;
    };
    std::mutex mutex_;
    std::map<WindowHandle, Entry> windows_;
    WindowHandle next_ = 1;
};

}  // namespace quorix
