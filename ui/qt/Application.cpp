#include "ui/Application.h"

#include "ui/qt/WindowRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QThread>

namespace quorix {

namespace {

// Native widgets (edits, combos, sliders, scroll bars, menus, tool tips) follow the dark skin:
// each gets the part of the style for its kind, on the widget itself. Set on the whole
// application instead, the style sheet engine polished and kept rules for every widget of
// every page (some 19 MB for the four device pages) though it styles only these; and a
// widget's sheet is parsed and kept per widget, hence only the part of its kind.
constexpr const char* kEditStyle = R"(
QLineEdit, QPlainTextEdit { background: #1E2128; color: #E4E6EB; border: 1px solid #3A3F4B;
  border-radius: 4px; padding: 2px 6px; selection-background-color: #2F5FD0; }
QLineEdit:focus, QPlainTextEdit:focus { border-color: #4C7DFF; }
)";
constexpr const char* kComboStyle = R"(
QComboBox { background: #1E2128; color: #E4E6EB; border: 1px solid #3A3F4B; border-radius: 4px; padding: 2px 8px; }
QComboBox QAbstractItemView { background: #1E2128; color: #E4E6EB; selection-background-color: #2F5FD0; }
)";
constexpr const char* kSliderStyle = R"(
QSlider::groove:horizontal { height: 4px; background: #3A3F4B; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #4C7DFF; border-radius: 2px; }
QSlider::handle:horizontal { background: #E4E6EB; width: 14px; margin: -6px 0; border-radius: 7px; }
)";
constexpr const char* kScrollBarStyle = R"(
QScrollBar:vertical { background: transparent; width: 8px; }
QScrollBar::handle:vertical { background: #3A3F4B; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
)";
constexpr const char* kToolTipStyle = R"(
QToolTip { background: #2A2E37; color: #E4E6EB; border: 1px solid #3A3F4B; }
)";
constexpr const char* kMenuStyle = R"(
QMenu { background: #22252D; color: #E4E6EB; border: 1px solid #3A3F4B; }
QMenu::item:selected { background: #2F5FD0; }
)";

// The style of a widget's kind, with what its own children need (an edit's and a combo
// list's scroll bars, an editable combo's edit); empty for widgets the style leaves alone.
QString NativeStyleOf(const QWidget* w) {
    static const QString edit = QString::fromLatin1(kEditStyle) + QString::fromLatin1(kScrollBarStyle);
    static const QString combo =
        QString::fromLatin1(kComboStyle) + QString::fromLatin1(kEditStyle) + QString::fromLatin1(kScrollBarStyle);
    static const QString slider = QString::fromLatin1(kSliderStyle);
    static const QString scrollBar = QString::fromLatin1(kScrollBarStyle);
    static const QString toolTip = QString::fromLatin1(kToolTipStyle);
    static const QString menu = QString::fromLatin1(kMenuStyle);
    if (qobject_cast<const QComboBox*>(w)) return combo;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)) return edit;
    if (qobject_cast<const QScrollBar*>(w)) return scrollBar;
    if (qobject_cast<const QSlider*>(w)) return slider;
    if (qobject_cast<const QMenu*>(w)) return menu;
    if (w->inherits("QTipLabel")) return toolTip;
    return {};
}

// Menus and tool tips are styled as they are first polished, before they measure themselves;
// the other kinds as they are first shown (their size is the skin's, not their own), so the
// controls of pages never opened cost no style at all.
class NativeStyleFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* object, QEvent* event) override {
        MessageEvent::Acquire();  // the event may be a window message another thread posted
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::Show && type != QEvent::StyleChange) return false;
        if (!object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        if (type == QEvent::Show && widget->isWindow()) {
            if (auto* combo = qobject_cast<QComboBox*>(widget->parentWidget())) DressComboPopup(combo, widget);
        }
        const bool toolTip = widget->inherits("QTipLabel");
        if (type == QEvent::StyleChange) {
            if (toolTip) RestyleToolTip(widget);
            return false;
        }
        const bool popup = toolTip || qobject_cast<const QMenu*>(widget);
        if (popup != (type == QEvent::Polish)) return false;
        QString style = NativeStyleOf(widget);
        if (style.isEmpty() || widget->styleSheet() == style) return false;
        if (!popup)  // a popup is its own window: what its parent's style holds is not its part
            for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
                if (!w->styleSheet().isEmpty()) return false;  // styled through a parent
        widget->setStyleSheet(style);
        return false;
    }

private:
    // Qt gives a tool tip with a style of its own an empty one as it places the tip (so that
    // the style of the widget it explains reaches it), then sizes it: the tip takes its part
    // back at once, so that it is sized and drawn with it.
    static void RestyleToolTip(QWidget* tip) {
        const QString style = NativeStyleOf(tip);
        if (tip->styleSheet() != style) tip->setStyleSheet(style);
    }

    // A combo's drop-down list is its own window, a child of the combo. Qt gives it the
    // colours of a plain menu when it drops down as a menu; a plain menu is light unless the
    // menu's part of the style reaches it, so the list takes the styled menu's colours here.
    static void DressComboPopup(QComboBox* combo, QWidget* container) {
        if (combo->styleSheet().isEmpty()) return;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        if (!combo->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, combo)) return;
        static const QPalette menuColours = [] {
            QMenu menu;
            menu.setStyleSheet(QString::fromLatin1(kMenuStyle));
            menu.ensurePolished();
            return menu.palette();
        }();
        container->setPalette(menuColours);
    }
};

}  // namespace

struct ApplicationPeer {
    std::unique_ptr<QApplication> app;
};

CUiApplication::CUiApplication(int& argc, char** argv, const std::string& applicationName)
    : peer_(std::make_unique<ApplicationPeer>()) {
    QApplication::setApplicationName(QString::fromStdString(applicationName));
    peer_->app = std::make_unique<QApplication>(argc, argv);
    peer_->app->setQuitOnLastWindowClosed(false);  // the program decides when it ends
    peer_->app->installEventFilter(new NativeStyleFilter(peer_->app.get()));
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
