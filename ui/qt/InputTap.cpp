/*
 * Exposes raw keyboard and mouse-button taps through one application-wide Qt event filter, which
 * converts Qt events into kernel-style key codes and numbered buttons. Functions posted to the UI
 * thread wait in a mutex-guarded queue and a queued invocation on the application object drains
 * them there. A single connection reports application activation changes to a replaceable
 * listener.
 */
#include "ui/InputTap.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <array>
#include <deque>
#include <mutex>
#include <utility>

namespace quorix {

namespace {

// Without a native scan code (offscreen, some input methods) the Qt key gives the code;
// left-hand modifiers stand for both hands.
int LinuxCodeOfQtKey(int key) {
    static constexpr std::array<std::pair<int, int>, 40> kMap = {{
        {Qt::Key_Escape, 1}, {Qt::Key_Minus, 12}, {Qt::Key_Equal, 13}, {Qt::Key_Backspace, 14}, {Qt::Key_Tab, 15},
        {Qt::Key_BracketLeft, 26}, {Qt::Key_BracketRight, 27}, {Qt::Key_Return, 28}, {Qt::Key_Enter, 96},
        {Qt::Key_Control, 29}, {Qt::Key_Semicolon, 39}, {Qt::Key_Apostrophe, 40}, {Qt::Key_QuoteLeft, 41},
        {Qt::Key_Shift, 42}, {Qt::Key_Backslash, 43}, {Qt::Key_Comma, 51}, {Qt::Key_Period, 52},
        {Qt::Key_Slash, 53}, {Qt::Key_Alt, 56}, {Qt::Key_Space, 57}, {Qt::Key_CapsLock, 58},
        {Qt::Key_NumLock, 69}, {Qt::Key_ScrollLock, 70}, {Qt::Key_Print, 99}, {Qt::Key_Home, 102},
        {Qt::Key_Up, 103}, {Qt::Key_PageUp, 104}, {Qt::Key_Left, 105}, {Qt::Key_Right, 106}, {Qt::Key_End, 107},
        {Qt::Key_Down, 108}, {Qt::Key_PageDown, 109}, {Qt::Key_Insert, 110}, {Qt::Key_Delete, 111},
        {Qt::Key_Pause, 119}, {Qt::Key_Meta, 125}, {Qt::Key_Menu, 127}, {Qt::Key_F11, 87}, {Qt::Key_F12, 88},
        {Qt::Key_0, 11},
    }};
    static constexpr std::array<int, 26> kLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    // Letters are looked up by offset from Key_A; digits 1 to 9 and F1 to F10 are contiguous, so
    // Key_3 gives 2 + 2 = 4.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return kLetters[key - Qt::Key_A];
    if (key >= Qt::Key_1 && key <= Qt::Key_9) return 2 + (key - Qt::Key_1);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10) return 59 + (key - Qt::Key_F1);
    // Other keys use a linear search; a key in neither table gives 0.
    for (const auto& [qt, code] : kMap)
        if (qt == key) return code;
    return 0;
}

// Uses the native scan code only on X11 or Wayland and only above 8; every other case falls back
// to the Qt key mapping.
int LinuxCodeOf(const QKeyEvent* e) {
    const QString platform = QGuiApplication::platformName();
    // X11 and Wayland key codes are the kernel's plus 8.
    if ((platform == "xcb" || platform.startsWith("wayland")) && e->nativeScanCode() > 8)
        return static_cast<int>(e->nativeScanCode()) - 8;
    return LinuxCodeOfQtKey(e->key());
}

int ButtonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 3;
    case Qt::BackButton: return 4;
    case Qt::ForwardButton: return 5;
    // Other buttons give 0, and the button tap is then not called.
    default: return 0;
    }
}

class TapFilter : public QObject {
public:
    KeyTap keyTap;
    ButtonTap buttonTap;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every input event passes a window first; looking there sees each event once.
        if (!watched->isWindowType()) return false;
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && keyTap) {
            auto* e = static_cast<QKeyEvent*>(event);
            RawKeyEvent raw{LinuxCodeOf(e), type == QEvent::KeyPress, e->isAutoRepeat()};
            KeyTap tap = keyTap;  // the tap may remove itself
            // The key tap's result decides whether Qt consumes the event.
            return tap(raw);
        }
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && buttonTap) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPointF global = e->globalPosition();
            RawButtonEvent raw{ButtonOf(e->button()), type == QEvent::MouseButtonPress, int(global.x()), int(global.y())};
            // The window object's address serves as its identifier.
            raw.window = reinterpret_cast<uintptr_t>(watched);
            raw.windowX = int(e->position().x());
            raw.windowY = int(e->position().y());
            ButtonTap tap = buttonTap;
            if (raw.button) tap(raw);
        }
        // Button taps never consume the event.
        return false;
    }
};

// The guarded pointer becomes null if the filter is destroyed with the application, so
// EnsureFilter can create a new one.
QPointer<TapFilter>& Filter() {
    static QPointer<TapFilter> filter;
    return filter;
}

// Returns null before a QCoreApplication exists; the filter is parented to the application and
// installed once.
TapFilter* EnsureFilter() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    if (!Filter()) {
        Filter() = new TapFilter;
        Filter()->setParent(app);
        app->installEventFilter(Filter());
    }
    return Filter();
}

ActiveListener& Listener() {
    // Outlives every static that may clear it at exit.
    static auto* listener = new ActiveListener;
    return *listener;
}

}  // namespace

void SetKeyTap(KeyTap tap) {
    // Clearing a tap never creates the filter; it only resets the tap on one that already exists.
    if (TapFilter* f = tap ? EnsureFilter() : Filter().data()) f->keyTap = std::move(tap);
}

void SetButtonTap(ButtonTap tap) {
    if (TapFilter* f = tap ? EnsureFilter() : Filter().data()) f->buttonTap = std::move(tap);
}

namespace {

// Posted functions wait in a queue of our own: the hand-over between threads then goes
// through a lock that the thread checkers see (Qt's own queue is invisible to them).
struct UiQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
};

UiQueue& Queue() {
    static auto* queue = new UiQueue;  // outlives every static that may post at exit
    return *queue;
}

// The lock is released before each function runs, so a function can post again without deadlock.
// One drain empties the whole queue, and later queued drains find it empty.
void DrainUiQueue() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(Queue().mutex);
            if (Queue().queue.empty()) return;
            fn = std::move(Queue().queue.front());
            Queue().queue.pop_front();
        }
        fn();
    }
}

}  // namespace

bool PostToUiThread(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    // Refuses when no application exists or the function is empty; nothing is queued then.
    if (!app || !fn) return false;
    {
        std::lock_guard lock(Queue().mutex);
        Queue().queue.push_back(std::move(fn));
    }
    return QMetaObject::invokeMethod(app, [] { DrainUiQueue(); }, Qt::QueuedConnection);
}

// The signal is connected once per process; later calls only replace the listener. Without a
// QGuiApplication the listener is stored but not connected until a later call.
void SetApplicationActiveListener(ActiveListener listener) {
    static QMetaObject::Connection connection;
    Listener() = std::move(listener);
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || connection) return;
    connection = QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState state) {
        // The listener is copied before it is called, so it may replace itself.
        if (ActiveListener l = Listener()) l(state == Qt::ApplicationActive);
    });
}

}  // namespace quorix
