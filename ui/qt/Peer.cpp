/*
 * Links control models to Qt widgets. MakeControlPeer picks a widget class from the control's
 * PeerKind string, and wraps scroll containers in a QScrollArea whose inner widget becomes the
 * content. SyncControlWidget copies the model's state onto the widget with signals blocked:
 * visibility, enablement, tooltip, mouse handling, font, and the text, limits and value of each
 * kind. Drop detaches a going control's widgets and defers the widget's deletion. The file also
 * converts between ARGB UiColor and QColor, and between std::string and QString.
 */
#include "ui/qt/Peer.h"

#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/qt/Widgets.h"

#include <QIntValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <cstring>
#include <limits>

namespace quorix {

// UiColor is laid out 0xAARRGGBB, so 0x80FF0000 is red at alpha 128.
QColor ToQColor(UiColor c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, (c >> 24) & 0xFF); }

UiColor FromQColor(const QColor& c) {
    return (static_cast<UiColor>(c.alpha()) << 24) | (static_cast<UiColor>(c.red()) << 16) |
           (static_cast<UiColor>(c.green()) << 8) | static_cast<UiColor>(c.blue());
}

QString ToQString(const std::string& s) { return QString::fromStdString(s); }
std::string FromQString(const QString& s) { return s.toStdString(); }

void ControlPeer::Drop() {
    // The control is going: its widget must not call back into it, and may be inside one of
    // its own event handlers right now, so it goes later.
    for (QWidget* w : {content.data(), widget.data()}) {
        if (!w) continue;
        // Both the content and the outer widget are detached; for most kinds they are one widget.
        DetachWidget(w);
    }
    if (widget) {
        widget->hide();
        // Unparenting removes it from its parent at once, while the deletion waits for the event
        // loop.
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    widget = nullptr;
    content = nullptr;
}

std::unique_ptr<ControlPeer> MakeControlPeer(CControlUI* control, QWidget* parent) {
    auto peer = std::make_unique<ControlPeer>();
    const char* kind = control->PeerKind();
    auto is = [kind](const char* k) { return std::strcmp(kind, k) == 0; };
    QWidget* w = nullptr;
    if (is("Edit")) {
        w = new EditWidget(static_cast<CEditUI*>(control), parent);
    } else if (is("RichEdit")) {
        w = new RichEditWidget(static_cast<CEditUI*>(control), parent);
    } else if (is("Slider")) {
        w = new SliderWidget(static_cast<CSliderUI*>(control), parent);
    } else if (is("Combo")) {
        w = new ComboWidget(static_cast<CComboUI*>(control), parent);
    } else if (is("ColorPalette")) {
        w = new ColorPaletteWidget(static_cast<CColorPaletteUI*>(control), parent);
    } else if (is("ScrollContainer")) {
        auto* area = new QScrollArea(parent);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(false);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The inner widget is the control's own; setWidget reparents it, and with resizing off it
        // keeps the size the control lays out.
        auto* inner = new ControlWidget(control, nullptr);
        area->setWidget(inner);
        area->viewport()->setAutoFillBackground(false);
        inner->setAutoFillBackground(false);
        peer->content = inner;
        w = area;
    } else {
        w = new ControlWidget(control, parent);
    }
    peer->widget = w;
    // Kinds without a separate inner widget use the one widget for both roles.
    if (!peer->content) peer->content = w;
    w->setObjectName(QString::fromStdString(control->GetName()));
    return peer;
}

void SyncControlWidget(CControlUI* c) {
    ControlPeer* peer = c->Peer();
    if (!peer || !peer->widget) return;
    QWidget* w = peer->widget;
    w->setVisible(c->IsVisible());
    w->setEnabled(c->IsEnabled());
    w->setToolTip(ToQString(CResourceManager::GetInstance().GetText(c->GetToolTip())));
    w->setAttribute(Qt::WA_TransparentForMouseEvents, !c->IsMouseEnabled());
    // An empty name keeps the name already set.
    if (!c->GetName().empty()) w->setObjectName(ToQString(c->GetName()));
    if (c->GetManager())
        if (const TFontInfo* info = c->GetManager()->GetFont(c->FontId())) {
            QFont font = w->font();
            if (!info->face.empty()) font.setFamily(ToQString(info->face));
            // The font size is scaled pixels, never below 1.
            font.setPixelSize(std::max(1, c->GetManager()->Scale(info->size)));
            font.setBold(info->bold);
            w->setFont(font);
        }

    if (auto* edit = dynamic_cast<EditWidget*>(w)) {
        auto* model = static_cast<CEditUI*>(c);
        QSignalBlocker block(edit);
        QString text = ToQString(model->GetText());
        // Text is replaced only when it differs, so the cursor and selection stay put when it
        // already matches.
        if (edit->text() != text) edit->setText(text);
        // A max of zero or less becomes 32767.
        edit->setMaxLength(model->GetMaxChar() > 0 ? model->GetMaxChar() : 32767);
        edit->setReadOnly(model->IsReadOnly());
        edit->setEchoMode(model->IsPassword() ? QLineEdit::Password : QLineEdit::Normal);
        if (model->IsNumberOnly()) {
            // Min and max both zero mean unbounded, which gives 0 to INT_MAX.
            bool ranged = model->GetMinValue() != 0 || model->GetMaxValue() != 0;
            int lo = ranged ? model->GetMinValue() : 0;
            int hi = ranged ? model->GetMaxValue() : std::numeric_limits<int>::max();
            // An existing validator that is not a QIntValidator is left unchanged.
            if (!edit->validator()) edit->setValidator(new QIntValidator(lo, hi, edit));
            else if (auto* v = qobject_cast<const QIntValidator*>(edit->validator()))
                const_cast<QIntValidator*>(v)->setRange(lo, hi);
        } else if (edit->validator()) {
            edit->setValidator(nullptr);
        }
    } else if (auto* rich = dynamic_cast<RichEditWidget*>(w)) {
        auto* model = static_cast<CEditUI*>(c);
        QSignalBlocker block(rich);
        QString text = ToQString(model->GetText());
        if (rich->toPlainText() != text) rich->setPlainText(text);
        rich->setReadOnly(model->IsReadOnly());
    } else if (auto* slider = dynamic_cast<SliderWidget*>(w)) {
        auto* model = static_cast<CSliderUI*>(c);
        QSignalBlocker block(slider);
        slider->setRange(model->GetMinValue(), model->GetMaxValue());
        slider->setSingleStep(model->GetChangeStep());
        slider->setOrientation(model->IsHorizontal() ? Qt::Horizontal : Qt::Vertical);
        // The value is not overwritten while the user is dragging the handle.
        if (!slider->isSliderDown()) slider->setValue(model->GetValue());
    } else {
        // Other widgets just repaint from the model.
        w->update();
    }
}

}  // namespace quorix
