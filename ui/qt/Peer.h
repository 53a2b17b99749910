#pragma once
// Backend state of a control: its widget, and for containers the widget that holds the
// children. Only ui/qt sees this.

#include "ui/Control.h"

#include <QPointer>
#include <QWidget>

namespace quorix {

class CContainerUI;

struct ControlPeer {
    QPointer<QWidget> widget;   // the control on screen
    QPointer<QWidget> content;  // where children live (containers); else == widget
    ~ControlPeer() { Drop(); }
    // Lets go of the widgets: they stop calling back and are deleted later.
    void Drop();
};

// Makes the widget of a control by its PeerKind, under the parent peer's content.
std::unique_ptr<ControlPeer> MakeControlPeer(CControlUI* control, QWidget* parent);
// Shows the control's state (text, looks, enabled, visibility) on its widget.
void SyncControlWidget(CControlUI* control);
// The parent widget that children of a peer go into.
inline QWidget* ContentOf(ControlPeer* peer) {
    return peer ? (peer->content ? peer->content.data() : peer->widget.data()) : nullptr;
}

// Whether a top-level window is out of everyone's sight: hidden, minimised or not exposed
// (unmapped). Window-level only: a covered window is not counted here (OnScreen.cpp adds it).
bool IsWindowOutOfSight(const QWidget* top);

QColor ToQColor(UiColor color);
UiColor FromQColor(const QColor& color);
QString ToQString(const std::string& s);
std::string FromQString(const QString& s);

}  // namespace quorix
