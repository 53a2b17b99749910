/*
 * Asks Qt about the desktop for the main window. The monitor is the screen under the window's
 * centre, else the primary screen, else an empty rectangle. The pointer is given as a zero-size
 * rectangle.
 */
#include "app/MainWndScreen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace quorix {

UiRect MonitorRectOf(const UiRect& window) {
    const QPoint centre((window.left + window.right) / 2, (window.top + window.bottom) / 2);
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect g = screen->geometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

UiRect CursorPoint() {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y(), p.x(), p.y()};
}

}  // namespace quorix
