/*
 * Delivers window messages across threads through Qt's event loop. A registry maps each handle to
 * its window object and the QObject that receives its events. Post queues a MessageEvent to that
 * receiver. Send calls the window directly when already on the receiver's thread. Otherwise it
 * queues an event carrying a PendingSend and blocks until someone finishes that send. PostMessage,
 * SendMessage and IsWindow forward to the one registry.
 */
#include "ui/WindowMessages.h"

#include "ui/WindowImplBase.h"
#include "ui/qt/WindowRegistry.h"

#include <QCoreApplication>
#include <QThread>

namespace quorix {

// Only the first Finish takes effect, so a sender finished by BeginClose keeps its 0 even when the
// event's destructor or another caller finishes it again.
void PendingSend::Finish(LResult value) {
    std::lock_guard lock(mutex);
    if (finished) return;
    finished = true;
    result = value;
    done.notify_all();
}

QEvent::Type MessageEvent::EventType() {
    // Registered once, on first use, by the thread-safe static initialisation.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {
// Its value means nothing; it only gives Publish and Acquire a release/acquire pair.
std::atomic<uint64_t> g_published{0};
}

void MessageEvent::Publish() { g_published.fetch_add(1, std::memory_order_release); }
void MessageEvent::Acquire() { (void)g_published.load(std::memory_order_acquire); }

MessageEvent::~MessageEvent() {
    // A send whose event is destroyed unanswered returns 0 instead of blocking forever.
    if (pending) pending->Finish(0);
}

WindowRegistry& WindowRegistry::Get() {
    static WindowRegistry registry;
    return registry;
}

WindowHandle WindowRegistry::Add(WindowImplBase* window, QObject* receiver) {
    std::lock_guard lock(mutex_);
    WindowHandle handle = next_++;
    // Skips kNoWindow when the counter reaches it, so no live handle equals it.
    if (next_ == kNoWindow) next_ = 1;
    windows_[handle] = Entry{window, receiver, false, {}};
    return handle;
}

void WindowRegistry::BeginClose(WindowHandle handle) {
    std::vector<std::weak_ptr<PendingSend>> pending;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(handle);
        if (it == windows_.end()) return;
        it->second.closing = true;
        // Waiters are taken out under mutex_ but finished after it is released.
        pending.swap(it->second.pending);
    }
    for (auto& weak : pending)
        if (auto p = weak.lock()) p->Finish(0);
}

void WindowRegistry::Remove(WindowHandle handle) {
    // Wakes blocked senders before their entry is erased.
    BeginClose(handle);
    std::lock_guard lock(mutex_);
    windows_.erase(handle);
}

WindowImplBase* WindowRegistry::Find(WindowHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : it->second.window;
}

bool WindowRegistry::Exists(WindowHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    return it != windows_.end() && !it->second.closing;
}

bool WindowRegistry::Post(WindowHandle handle, unsigned msg, WParam w, LParam l) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    if (it == windows_.end() || it->second.closing) return false;
    auto* event = new MessageEvent(msg, w, l, nullptr);
    MessageEvent::Publish();
    QCoreApplication::postEvent(it->second.receiver, event);
    return true;
}

LResult WindowRegistry::Send(WindowHandle handle, unsigned msg, WParam w, LParam l) {
    std::shared_ptr<PendingSend> pending;
    WindowImplBase* direct = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(handle);
        if (it == windows_.end() || it->second.closing) return 0;
        // Posting from the receiver's own thread and then waiting would block the event loop that
        // must deliver the event, so that thread calls the window directly.
        if (QThread::currentThread() == it->second.receiver->thread()) {
            direct = it->second.window;
        } else {
            pending = std::make_shared<PendingSend>();
            auto& list = it->second.pending;
            // Drops finished sends so the list does not keep growing.
            std::erase_if(list, [](const std::weak_ptr<PendingSend>& p) { return p.expired(); });
            list.push_back(pending);
            auto* event = new MessageEvent(msg, w, l, pending);
            MessageEvent::Publish();
            QCoreApplication::postEvent(it->second.receiver, event);
        }
    }
    // Runs after mutex_ is released, so the handler may call back into the registry.
    if (direct) return direct->HandleMessage(msg, w, l);
    std::unique_lock lock(pending->mutex);
    // The predicate also covers a Finish that happened before the wait began.
    pending->done.wait(lock, [&] { return pending->finished; });
    return pending->result;
}

bool PostMessage(WindowHandle window, unsigned msg, WParam wParam, LParam lParam) {
    return WindowRegistry::Get().Post(window, msg, wParam, lParam);
}

LResult SendMessage(WindowHandle window, unsigned msg, WParam wParam, LParam lParam) {
    return WindowRegistry::Get().Send(window, msg, wParam, lParam);
}

bool IsWindow(WindowHandle window) { return WindowRegistry::Get().Exists(window); }

}  // namespace quorix
