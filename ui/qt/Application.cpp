#include "ui/Application.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QScreen>
#include <QThread>

namespace quorix {

namespace {

// Native widgets (edits, sliders, combos, scroll bars) follow the dark skin.
constexpr const char* kNativeStyle = R"(
QLineEdit, QPlainTextEdit { background: #1E2128; color: #E4E6EB; border: 1px solid #3A3F4B;
  border-radius: 4px; padding: 2px 6px; selection-background-color: #2F5FD0; }
QLineEdit:focus, QPlainTextEdit:focus { border-color: #4C7DFF; }
QComboBox { background: #1E2128; color: #E4E6EB; border: 1px solid #3A3F4B; border-radius: 4px; padding: 2px 8px; }
QComboBox QAbstractItemView { background: #1E2128; color: #E4E6EB; selection-background-color: #2F5FD0; }
QSlider::groove:horizontal { height: 4px; background: #3A3F4B; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #4C7DFF; border-radius: 2px; }
QSlider::handle:horizontal { background: #E4E6EB; width: 14px; margin: -6px 0; border-radius: 7px; }
QScrollBar:vertical { background: transparent; width: 8px; }
QScrollBar::handle:vertical { background: #3A3F4B; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QToolTip { background: #2A2E37; color: #E4E6EB; border: 1px solid #3A3F4B; }
QMenu { background: #22252D; color: #E4E6EB; border: 1px solid #3A3F4B; }
QMenu::item:selected { background: #2F5FD0; }
)";

}  // namespace

struct ApplicationPeer {
    std::unique_ptr<QApplication> app;
};

CUiApplication::CUiApplication(int& argc, char** argv, const std::string& applicationName)
    : peer_(std::make_unique<ApplicationPeer>()) {
    QApplication::setApplicationName(QString::fromStdString(applicationName));
    peer_->app = std::make_unique<QApplication>(argc, argv);
    peer_->app->setQuitOnLastWindowClosed(false);  // the program decides when it ends
    peer_->app->setStyleSheet(kNativeStyle);
}

CUiApplication::~CUiApplication() = default;

int CUiApplication::MessageLoop() { return QApplication::exec(); }

void CUiApplication::PostQuitMessage(int code) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

bool CUiApplication::IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

UiSize CUiApplication::GetScreenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QSize size = screen->size();
    return {size.width(), size.height()};
}

void CUiApplication::ProcessPendingEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int CUiApplication::AddPrivateFont(const std::string& path) {
    return QFontDatabase::addApplicationFont(QString::fromStdString(path));
}

void CUiApplication::RemovePrivateFont(int id) {
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
}

}  // namespace quorix
