/*
 * Runs a top-level window on Qt. Create builds the control tree from the skin description, makes a
 * frameless WindowWidget registered under a window handle, and posts a delayed windowinit.
 * WindowWidget sends posted messages, resizes, closes, caption drags and changes in sight to
 * HandleMessage, which lets HandleCustomMessage answer first. Closing goes through a posted kClose
 * and ends in DestroyWindow. That call reports kDestroy, unregisters the window, detaches the
 * widget, tears down the tree, ends any modal loop and finally calls OnFinalMessage. The
 * destroying_ flag keeps this teardown to a single pass.
 */
#include "ui/WindowImplBase.h"

#include "platform/DebugSink.h"
#include "ui/Container.h"
#include "ui/qt/Peer.h"
#include "ui/qt/WindowRegistry.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace quorix {

namespace {
// Delivers "windowinit" after the first layout, as a first paint would.
constexpr unsigned kWindowInitMsg = 0xBFFE;
}  // namespace

class WindowWidget : public QWidget {
public:
    WindowWidget(WindowImplBase* owner, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), owner_(owner) {}
    void Detach() { owner_ = nullptr; }

protected:
    bool event(QEvent* e) override {
        MessageEvent::Acquire();
        if (e->type() == MessageEvent::EventType()) {
            auto* m = static_cast<MessageEvent*>(e);
            // A detached widget answers 0 but still finishes a waiting send, so the sender is
            // released.
            LResult result = owner_ ? owner_->HandleMessage(m->msg, m->wParam, m->lParam) : 0;
            if (m->pending) m->pending->Finish(result);
            return true;
        }
        switch (e->type()) {
        case QEvent::Show:
            // The filter is installed once, on the first show that has a native window.
            if (windowHandle() && !watching_) {
                windowHandle()->installEventFilter(this);  // exposure changes arrive there
                watching_ = true;
            }
            // A show also goes through the check for whether the window is in sight.
            [[fallthrough]];
        case QEvent::Hide:
        case QEvent::WindowStateChange: {
            // The base handler runs first, so visibility and state include this event before
            // NoteSeen reads them.
            const bool handled = QWidget::event(e);
            NoteSeen();
            return handled;
        }
        default: return QWidget::event(e);
        }
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        MessageEvent::Acquire();  // as in event(): never read a posted event before this
        if (watched == windowHandle() && e->type() == QEvent::Expose) {
            // After the window has taken it (isExposed is then up to date); not delivered twice.
            watched->event(e);
            NoteSeen();
            return true;
        }
        return QWidget::eventFilter(watched, e);
    }
    void resizeEvent(QResizeEvent*) override {
        if (!owner_) return;
        if (CControlUI* root = owner_->GetPaintManager().GetRoot()) root->SetPos({0, 0, width(), height()});
        // Height goes in the high 16 bits and width in the low 16; 800 × 600 gives (600 << 16) |
        // 800. The root is laid out first, so the handler sees the new sizes.
        owner_->HandleMessage(ui_msg::kSize, 0, (height() << 16) | (width() & 0xFFFF));
    }
    void closeEvent(QCloseEvent* e) override {
        // The window decides: its close handling destroys it (or not).
        e->ignore();
        // A close from the window manager takes the same kClose path as Close, with code 0.
        if (owner_) owner_->HandleMessage(ui_msg::kClose, 0, 0);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A pop-up closes when the user presses outside it; Qt does that in the base handler.
        if (windowType() == Qt::Popup && !rect().contains(e->position().toPoint()))
            return QWidget::mousePressEvent(e);
        // Only left presses in the caption band move the window, and the caption height is scaled
        // like other sizes.
        if (!owner_ || e->button() != Qt::LeftButton) return;
        int caption = owner_->GetPaintManager().Scale(owner_->GetPaintManager().GetCaptionHeight());
        // The window manager drags the frameless window from here.
        if (e->position().y() < caption && windowHandle()) windowHandle()->startSystemMove();
    }

private:
    // Tells the owner when the window comes into sight or leaves it.
    void NoteSeen() {
        const bool seen = !IsWindowOutOfSight(this);
        // Only changes are reported. seen_ starts false, so the first time the window comes into
        // sight sends 1.
        if (seen == seen_ || !owner_) return;
        seen_ = seen;
        owner_->HandleMessage(ui_msg::kSeenChanged, seen ? 1 : 0, 0);
    }

    WindowImplBase* owner_;
    bool watching_ = false;
    bool seen_ = false;
};

struct WindowPeer {
    ControlPeer host;  // owns the top-level widget; the root control lives inside it
    // Create puts a WindowWidget in the host, so the static cast holds.
    WindowWidget* widget() const { return static_cast<WindowWidget*>(host.widget.data()); }
    QEventLoop* modalLoop = nullptr;
    int modalResult = 0;
    // Points into ShowModal's stack frame; DestroyWindow writes through it and clears it.
    int* modalOut = nullptr;  // ShowModal's result, which outlives a self-deleting window
};

QWidget* WindowWidgetOf(WindowImplBase* window) {
    // Gives null for a null window, before Create, and once the widget is gone.
    return window && window->Peer() ? window->Peer()->widget() : nullptr;
}

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
    // A window never created, or already destroyed, needs nothing here.
    if (handle_ != kNoWindow && !destroying_) {
        // Deleted without being destroyed first: leave quietly, no callbacks into a half-gone object.
        destroying_ = true;
        WindowRegistry::Get().Remove(handle_);
        if (peer_ && peer_->widget()) peer_->widget()->Detach();
        m_pm.DestroyRoot();
    }
}

bool WindowImplBase::Create(WindowHandle parent, std::string title, unsigned style, int x, int y, int cx, int cy) {
    CDialogBuilder builder;
    // The skin description is built first; on failure the builder's error is logged and no widget
    // is made.
    CControlUI* root = builder.Create(GetSkinFile(), this, &m_pm);
    if (!root) {
        DebugOutput("window description not built: " + builder.error());
        return false;
    }
    title_ = std::move(title);
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);

    QWidget* parentWidget = nullptr;
    // A parent handle that is not a registered window, or one without a peer, gives a window with
    // no parent widget.
    if (WindowImplBase* owner = WindowRegistry::Get().Find(parent); owner && owner->peer_)
        parentWidget = owner->peer_->widget();
    // Always frameless; moving is done through the caption band in mousePressEvent.
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (style & ui_style::kToolWindow) flags |= Qt::Tool;
    if (style & ui_style::kTopMost) flags |= Qt::WindowStaysOnTopHint;
    if (style & ui_style::kNoActivate) flags |= Qt::WindowDoesNotAcceptFocus;
    if (style & ui_style::kPopup) flags |= Qt::Popup;

    peer_ = std::make_unique<WindowPeer>();
    auto* widget = new WindowWidget(this, parentWidget, flags);
    peer_->host.widget = widget;
    // The window widget is also the content that the root control's widget goes into.
    peer_->host.content = widget;
    widget->setWindowTitle(QString::fromStdString(title_));
    if (style & ui_style::kNoActivate) widget->setAttribute(Qt::WA_ShowWithoutActivating);
    // Registered before the root's peer is made and before InitWindow, so both can already use the
    // handle.
    handle_ = WindowRegistry::Get().Add(this, widget);
    m_pm.SetWindow(handle_);

    UiSize init = m_pm.GetInitSize();
    // Sizes from the arguments or the description are scaled, but the position is used as given. A
    // cx of 0 takes the description's initial width.
    int w = m_pm.Scale(cx > 0 ? cx : init.cx), h = m_pm.Scale(cy > 0 ? cy : init.cy);
    widget->setGeometry(x, y, w, h);
    root->CreatePeer(&peer_->host);
    // Laid out at once with the scaled size, since resizeEvent only comes later.
    root->SetPos({0, 0, w, h});

    InitWindow();
    // Posted, so windowinit arrives after InitWindow and after this call, once the event loop
    // runs.
    PostMessage(handle_, kWindowInitMsg);
    // Without kVisible the window stays hidden until ShowWindow or ShowModal shows it.
    if (style & ui_style::kVisible) widget->show();
    return true;
}

void WindowImplBase::ShowWindow(bool show, bool takeFocus) {
    if (!peer_ || !peer_->widget()) return;
    QWidget* w = peer_->widget();
    // Hiding ignores takeFocus.
    if (!show) return w->hide();
    w->show();
    if (takeFocus) {
        w->raise();
        w->activateWindow();
    }
}

bool WindowImplBase::IsWindowVisible() const { return peer_ && peer_->widget() && peer_->widget()->isVisible(); }

int WindowImplBase::ShowModal() {
    if (!peer_ || !peer_->widget()) return -1;
    // Sets Close's code for a window closed some other way.
    peer_->modalResult = 0;
    QEventLoop loop;
    int result = 0;
    peer_->modalLoop = &loop;
    // The result goes to a local, because the window may be deleted before exec returns.
    peer_->modalOut = &result;
    // Application-modal: other windows get no input while the loop runs.
    peer_->widget()->setWindowModality(Qt::ApplicationModal);
    peer_->widget()->show();
    // Blocks until DestroyWindow exits the loop; -1 is returned only when there is no widget.
    loop.exec();
    // The window is destroyed by now, and may have deleted itself.
    return result;
}

void WindowImplBase::Close(int code) {
    // Stored now as well as posted; the kClose handler overwrites it only for a nonzero code.
    if (peer_) peer_->modalResult = code;
    // Posted: the caller is often a handler of one of the controls that closing deletes.
    PostMessage(handle_, ui_msg::kClose, static_cast<WParam>(code));
}

void WindowImplBase::CenterWindow() {
    if (!peer_ || !peer_->widget()) return;
    QWidget* w = peer_->widget();
    QRect area;
    // Centres on the parent's top-level window when there is one, otherwise on the primary
    // screen's free area. With neither, the window stays where it is.
    if (QWidget* parent = w->parentWidget()) area = parent->window()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    else return;
    // With the area's centre at (960, 540) and a 400 × 300 window, the window moves to (760, 390).
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

void WindowImplBase::ResizeClient(int cx, int cy) {
    if (peer_ && peer_->widget()) peer_->widget()->resize(cx, cy);
}

void WindowImplBase::Minimize() {
    if (peer_ && peer_->widget()) peer_->widget()->showMinimized();
}

void WindowImplBase::Maximize() {
    if (peer_ && peer_->widget()) peer_->widget()->showMaximized();
}

void WindowImplBase::Restore() {
    if (peer_ && peer_->widget()) peer_->widget()->showNormal();
}

bool WindowImplBase::IsMinimized() const { return peer_ && peer_->widget() && peer_->widget()->isMinimized(); }

void WindowImplBase::BringToFront() {
    if (!peer_ || !peer_->widget()) return;
    QWidget* w = peer_->widget();
    if (w->isMinimized()) w->showNormal();
    else w->show();
    w->raise();
    w->activateWindow();
}

UiRect WindowImplBase::GetWindowRect() const {
    if (!peer_ || !peer_->widget()) return {};
    QRect g = peer_->widget()->geometry();
    // Converted to left, top, right and bottom, where right is left plus width and bottom is top
    // plus height.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void WindowImplBase::MoveWindow(int x, int y) {
    if (peer_ && peer_->widget()) peer_->widget()->move(x, y);
}

// Handles nothing by default, so every message falls through to HandleMessage.
LResult WindowImplBase::HandleCustomMessage(unsigned, WParam, LParam, bool& handled) {
    handled = false;
    return 0;
}

LResult WindowImplBase::HandleMessage(unsigned msg, WParam wParam, LParam lParam) {
    // Answered here before the custom handler, which never sees this message.
    if (msg == kWindowInitMsg) {
        if (CControlUI* root = m_pm.GetRoot()) m_pm.SendNotify(root, "windowinit");
        return 0;
    }
    bool handled = false;
    // The custom handler sees each other message, including kClose, and by handling kClose it
    // keeps the window open.
    LResult result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) return result;
    if (msg == ui_msg::kClose) {
        // A zero code keeps what Close stored, or the 0 that ShowModal set.
        if (peer_ && wParam != 0) peer_->modalResult = static_cast<int>(wParam);
        DestroyWindow();
    }
    return 0;
}

void WindowImplBase::DestroyWindow() {
    // Second calls, and windows never created, return at once.
    if (destroying_ || handle_ == kNoWindow) return;
    destroying_ = true;
    // From here on no thread can block on us: sends return 0.
    WindowRegistry::Get().BeginClose(handle_);
    bool handled = false;
    // The subclass gets kDestroy while the controls still exist; its answer is not used.
    HandleCustomMessage(ui_msg::kDestroy, 0, 0, handled);
    WindowRegistry::Get().Remove(handle_);
    if (peer_->widget()) peer_->widget()->Detach();
    m_pm.RemoveNotifier(this);
    m_pm.DestroyRoot();
    // The loop is taken and cleared before OnFinalMessage, which may delete this object.
    QEventLoop* loop = peer_->modalLoop;
    peer_->modalLoop = nullptr;
    // The result is written before the loop exits, so ShowModal returns it.
    if (peer_->modalOut) *peer_->modalOut = peer_->modalResult;
    peer_->modalOut = nullptr;
    peer_->host.Drop();  // hides and deletes the top-level widget later
    handle_ = kNoWindow;
    // exit only makes exec return once control gets back to the loop, so the rest of this method
    // runs first.
    if (loop) loop->exit(0);
    OnFinalMessage();  // may delete this
}

}  // namespace quorix
