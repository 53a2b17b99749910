#include "ui/OnScreen.h"

#include "ui/qt/Peer.h"
#include "ui/qt/Widgets.h"

#include <QScrollArea>
#include <QWindow>

#ifdef QUORIX_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <set>
#include <xcb/xcb.h>
#endif

namespace quorix {

namespace {

#if defined(QUORIX_HAVE_XCB) && QT_CONFIG(xcb)
// Qt on X11 calls a mapped window exposed however much of it other windows cover. The X
// server tells a window that asks for visibility events when it becomes fully obscured
// (without a compositor; a compositing manager reports every window unobscured, which only
// costs the paint). A window is asked for them the first time it is looked at.
class CoverWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    // Null unless the application runs on X11. Lives as long as the application.
    static CoverWatch* Instance() {
        static QPointer<CoverWatch> watch;
        static const QObject* madeFor = nullptr;
        if (!watch && madeFor != qApp && qApp) {
            madeFor = qApp;
            auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
            if (x11 && x11->connection()) watch = new CoverWatch(x11->connection());
        }
        return watch;
    }

    bool IsCovered(const QWindow* window) {
        if (!window || !window->handle()) return false;
        const auto id = uint32_t(window->winId());
        if (watched_.insert(id).second) {
            // Add to the events Qt asked for; replacing them would cost Qt its own.
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), nullptr);
            if (!attributes) {
                watched_.erase(id);
                return false;
            }
            const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
            std::free(attributes);
            xcb_change_window_attributes(connection_, id, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(connection_);
        }
        return covered_.count(id) > 0;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_VISIBILITY_NOTIFY: {
            const auto* v = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
            if (v->state == XCB_VISIBILITY_FULLY_OBSCURED) covered_.insert(v->window);
            else covered_.erase(v->window);
            break;
        }
        case XCB_UNMAP_NOTIFY: covered_.erase(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window); break;
        case XCB_DESTROY_NOTIFY: {
            const uint32_t id = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            covered_.erase(id);
            watched_.erase(id);  // the id may come back for another window
            break;
        }
        default: break;
        }
        return false;  // Qt sees every event as before
    }

private:
    explicit CoverWatch(xcb_connection_t* connection) : QObject(qApp), connection_(connection) {
        qApp->installNativeEventFilter(this);
    }

    xcb_connection_t* connection_;
    std::set<uint32_t> watched_, covered_;
};

bool IsCovered(const QWindow* window) {
    CoverWatch* watch = CoverWatch::Instance();
    return watch && watch->IsCovered(window);
}
#else
bool IsCovered(const QWindow*) { return false; }
#endif

}  // namespace

bool IsHiddenOnScreen(const CControlUI* control) {
    ControlPeer* peer = control ? control->Peer() : nullptr;
    QWidget* widget = peer ? peer->widget.data() : nullptr;
    if (!widget) return false;
    if (!widget->isVisible()) return true;
    QWidget* top = widget->window();
    if (top->isMinimized()) return true;
    const QWindow* handle = top->windowHandle();
    return handle && (!handle->isExposed() || IsCovered(handle));
}

bool IsWindowOutOfSight(const QWidget* top) {
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    return !top || !top->isVisible() || top->isMinimized() || !handle || !handle->isExposed();
}

unsigned PaintCountOf(const CControlUI* control) {
    ControlPeer* peer = control ? control->Peer() : nullptr;
    const auto* widget = peer ? dynamic_cast<const ControlWidget*>(peer->widget.data()) : nullptr;
    return widget ? widget->paints : 0;
}

namespace {

QWidget* WidgetOf(const CControlUI* control) {
    ControlPeer* peer = control ? control->Peer() : nullptr;
    return peer ? peer->widget.data() : nullptr;
}

}  // namespace

bool ControlContainsWindowPoint(const CControlUI* control, uintptr_t window, int x, int y) {
    QWidget* widget = WidgetOf(control);
    if (!widget || !window || !widget->isVisible()) return false;
    const QWidget* top = widget->window();
    if (reinterpret_cast<uintptr_t>(top->windowHandle()) != window &&
        reinterpret_cast<uintptr_t>(static_cast<const QObject*>(top)) != window)
        return false;
    return widget->rect().contains(widget->mapFrom(top, QPoint(x, y)));
}

bool ControlWindowRect(const CControlUI* control, uintptr_t& window, int& left, int& top, int& right, int& bottom) {
    QWidget* widget = WidgetOf(control);
    if (!widget) return false;
    QWidget* topLevel = widget->window();
    const QPoint at = widget->mapTo(topLevel, QPoint(0, 0));
    window = reinterpret_cast<uintptr_t>(topLevel->windowHandle());
    left = at.x();
    top = at.y();
    right = at.x() + widget->width();
    bottom = at.y() + widget->height();
    return true;
}

void ScrollIntoView(const CControlUI* control) {
    QWidget* widget = WidgetOf(control);
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(widget, 0, 0);
            return;
        }
}

bool ControlMenuPoint(const CControlUI* control, int& x, int& y) {
    QWidget* widget = WidgetOf(control);
    if (!widget) return false;
    // Relative to the widget's own window: a Wayland pop-up is placed against its parent
    // window, and the pointer's screen position is not known there.
    const QPoint at = widget->mapToGlobal(QPoint(0, widget->height()));
    x = at.x();
    y = at.y();
    return true;
}

}  // namespace quorix
