#include "ui/OnScreen.h"

#include "ui/qt/Peer.h"

#include <QScrollArea>
#include <QWindow>

namespace quorix {

bool IsHiddenOnScreen(const CControlUI* control) {
    ControlPeer* peer = control ? control->Peer() : nullptr;
    QWidget* widget = peer ? peer->widget.data() : nullptr;
    if (!widget) return false;
    if (!widget->isVisible()) return true;
    QWidget* top = widget->window();
    if (top->isMinimized()) return true;
    const QWindow* handle = top->windowHandle();
    return handle && !handle->isExposed();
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
