/*
 * Lets a control draw extra layers above its Qt widget and receive raw left-button events.
 * AttachPaintLayers puts a transparent child widget on top of the control's widget that ignores
 * the mouse. That child follows the parent's size, stays raised, and asks the provider for the
 * current layer list on each paint. AttachButtonEvents installs a filter that turns Qt mouse
 * events into control events. DetachPaintLayers makes both forget the control so they stop calling
 * into it; they remain Qt children of the widget.
 */
#include "ui/PaintLayers.h"

#include "ui/PaintManager.h"
#include "ui/qt/ImageCache.h"
#include "ui/qt/Peer.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace quorix {

namespace {

// A transparent child above the control (and its children) that draws the layers.
class LayerWidget : public QWidget {
public:
    LayerWidget(QWidget* parent, CControlUI* control, PaintLayerProvider provider)
        : QWidget(parent), control_(control), provider_(std::move(provider)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // Watches the parent to follow its resizes and to raise itself again above children added
        // later.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
            else if (event->type() == QEvent::ChildAdded) raise();
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        if (!provider_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const UiPaintLayer& layer : provider_()) {
            // A layer rect with no positive width or height covers the whole widget.
            const QRect r = layer.rect.Width() > 0 && layer.rect.Height() > 0
                                ? QRect(layer.rect.left, layer.rect.top, layer.rect.Width(), layer.rect.Height())
                                : rect();
            // level is clamped to 0..255 and mapped to opacity, so 255 is opaque and 128 is about
            // half.
            p.setOpacity(std::clamp(layer.level, 0, 255) / 255.0);
            switch (layer.kind) {
            case UiPaintLayer::Image:
                DrawSkinImage(p, layer.image, r);
                // A colour with non-zero alpha tints only the pixels the image drew, because
                // SourceAtop keeps the image's alpha; the default mode is restored for later
                // layers.
                if (layer.colour >> 24) {
                    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                    p.fillRect(r, QColor::fromRgba(layer.colour));
                    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                }
                break;
            case UiPaintLayer::Fill: p.fillRect(r, QColor::fromRgba(layer.colour)); break;
            case UiPaintLayer::Frame: {
                // One pixel at 100 %, as wide as the control's other lines at any scale.
                const CPaintManagerUI* m = control_ ? control_->GetManager() : nullptr;
                // Line width is the manager's scaled 1, never below one pixel.
                const qreal width = std::max(1, m ? m->Scale(1) : 1);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QColor::fromRgba(layer.colour), width, Qt::DashLine));
                // Insets by half the pen width so the dashed line lies inside r rather than being
                // clipped at its edge.
                p.drawRect(QRectF(r).adjusted(width / 2, width / 2, -width / 2, -width / 2));
                break;
            }
            }
        }
    }

public:
    // Called on detach; with the provider cleared, paintEvent draws nothing.
    void Forget() {
        provider_ = nullptr;
        control_ = nullptr;
    }

private:
    CControlUI* control_;
    PaintLayerProvider provider_;
};

// Forwards left-button press, move and release to the control.
class ButtonFilter : public QObject {
public:
    explicit ButtonFilter(CControlUI* control, QObject* parent) : QObject(parent), control_(control) {}
    void Forget() { control_ = nullptr; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        UiEventType type;
        switch (event->type()) {
        case QEvent::MouseButtonPress: type = UiEventType::ButtonDown; break;
        case QEvent::MouseMove: type = UiEventType::MouseMove; break;
        case QEvent::MouseButtonRelease: type = UiEventType::ButtonUp; break;
        default: return false;
        }
        auto* e = static_cast<QMouseEvent*>(event);
        // Moves pass whatever buttons are held; press and release count only for the left button.
        if (type != UiEventType::MouseMove && e->button() != Qt::LeftButton) return false;
        if (!control_ || !control_->IsEnabled()) return false;
        const QPoint pos = e->position().toPoint();
        TEventUI ev{type, static_cast<WParam>(pos.x()), static_cast<LParam>(pos.y())};
        control_->DoEvent(ev);
        // Only the press is consumed; moves and the release reach the widget as well after the
        // control has seen them.
        if (type == UiEventType::ButtonDown) event->accept();  // moves and the release come here
        return type == UiEventType::ButtonDown;
    }

private:
    CControlUI* control_;
};

}  // namespace

void AttachPaintLayers(CControlUI* control, PaintLayerProvider provider) {
    // Does nothing until the control has a peer widget.
    if (!control || !control->Peer() || !control->Peer()->widget) return;
    QWidget* widget = control->Peer()->widget;
    // The layer is owned by the widget as a Qt child; nothing is returned, and DetachPaintLayers
    // finds it again among the widget's children.
    new LayerWidget(widget, control, std::move(provider));
}

void DetachPaintLayers(CControlUI* control) {
    if (!control || !control->Peer() || !control->Peer()->widget) return;
    QWidget* widget = control->Peer()->widget;
    for (QObject* child : widget->children()) {
        if (auto* layer = dynamic_cast<LayerWidget*>(child)) layer->Forget();
        if (auto* filter = dynamic_cast<ButtonFilter*>(child)) filter->Forget();
    }
}

void AttachButtonEvents(CControlUI* control) {
    if (!control || !control->Peer() || !control->Peer()->widget) return;
    QWidget* widget = control->Peer()->widget;
    // The filter is parented to the widget, so it is freed with it.
    widget->installEventFilter(new ButtonFilter(control, widget));
}

}  // namespace quorix
