/*
 * Owns an optional system tray icon for a window and turns its activations into kTrayIcon messages
 * posted to that owner, with the kind of click in the lParam. Creating an icon replaces any
 * earlier one, and deleting the tray object removes it.
 */
#include "ui/TrayIcon.h"

#include "ui/ResourceManager.h"
#include "ui/WindowMessages.h"

#include <QIcon>
#include <QSystemTrayIcon>

namespace quorix {

struct TrayPeer {
    std::unique_ptr<QSystemTrayIcon> icon;
};

CTrayIcon::CTrayIcon() : peer_(std::make_unique<TrayPeer>()) {}
CTrayIcon::~CTrayIcon() { DeleteTrayIcon(); }

bool CTrayIcon::CreateTrayIcon(WindowHandle owner, const std::string& iconFile, const std::string& toolTip) {
    // Removes the old icon first, so at most one is held.
    DeleteTrayIcon();
    auto icon = std::make_unique<QSystemTrayIcon>(
        QIcon(QString::fromStdString(CResourceManager::GetInstance().ResolvePath(iconFile))));
    icon->setToolTip(QString::fromStdString(toolTip));
    // The owner handle is captured by value, and the message is posted rather than handled at
    // once.
    QObject::connect(icon.get(), &QSystemTrayIcon::activated, [owner](QSystemTrayIcon::ActivationReason reason) {
        LParam event = reason == QSystemTrayIcon::Context       ? ui_msg::kTrayRightClick
                       : reason == QSystemTrayIcon::DoubleClick ? ui_msg::kTrayDoubleClick
                                                                : ui_msg::kTrayLeftClick;
        PostMessage(owner, ui_msg::kTrayIcon, 0, event);
    });
    // Desktops without a notification area simply have no icon.
    if (QSystemTrayIcon::isSystemTrayAvailable()) icon->show();
    peer_->icon = std::move(icon);
    // Succeeds even when no notification area exists.
    return true;
}

void CTrayIcon::DeleteTrayIcon() {
    if (peer_) peer_->icon.reset();
}

bool CTrayIcon::IsCreated() const { return peer_ && peer_->icon != nullptr; }

}  // namespace quorix
