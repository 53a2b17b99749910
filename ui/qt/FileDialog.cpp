/*
 * Shows the Qt open and save file dialogs for a window handle and returns the chosen path, or
 * nothing when the user cancels.
 */
#include "ui/FileDialog.h"

#include "ui/WindowImplBase.h"
#include "ui/qt/WindowRegistry.h"

#include <QFileDialog>

namespace quorix {

namespace {
// Declared ahead of the dialog functions that use it.
QWidget* OwnerWidget(WindowHandle owner);
}

std::optional<std::string> ShowOpenFileDialog(WindowHandle owner, const std::string& title, const std::string& filter) {
    QString path = QFileDialog::getOpenFileName(OwnerWidget(owner), QString::fromStdString(title), QString(),
                                                QString::fromStdString(filter));
    // Qt returns an empty path on cancel.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> ShowSaveFileDialog(WindowHandle owner, const std::string& title, const std::string& filter,
                                              const std::string& defaultName) {
    QString path = QFileDialog::getSaveFileName(OwnerWidget(owner), QString::fromStdString(title),
                                                QString::fromStdString(defaultName), QString::fromStdString(filter));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

namespace {
// A handle that is not registered gives a null parent, so the dialog opens unowned.
QWidget* OwnerWidget(WindowHandle owner) {
    WindowImplBase* window = WindowRegistry::Get().Find(owner);
    return window ? WindowWidgetOf(window) : nullptr;
}
}  // namespace

}  // namespace quorix
