#include "ui/OnScreen.h"

#include "ui/qt/Peer.h"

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

}  // namespace quorix
