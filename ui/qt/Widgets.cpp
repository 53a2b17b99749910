/*
 * Implements the Qt widgets behind the controls and feeds user actions back into them.
 * ControlWidget repaints a control from its state each time: background, state images, progress
 * fill, text through PlanText, and border. It also turns hover, presses, releases and context
 * menus into UI events. The edit, slider, combo and palette widgets pass text, values, selections
 * and colours to their control through its OnUser calls or SelectItem. Each widget keeps a raw
 * control pointer that DetachWidget clears, and each callback checks it first, so a widget that
 * outlives its control does nothing.
 */
#include "ui/qt/Widgets.h"

#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/qt/ImageCache.h"
#include "ui/qt/Peer.h"
#include "ui/qt/TextFit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorix {

namespace {

// Colours are ARGB with alpha in the top byte; kHotItem is a translucent white overlay.
constexpr UiColor kDefaultText = 0xFFE4E6EB;
constexpr UiColor kSelectedItem = 0xFF2F5FD0;
constexpr UiColor kHotItem = 0x33FFFFFF;

int Scaled(const CControlUI* c, int v) { return c && c->GetManager() ? c->GetManager()->Scale(v) : v; }

void FillBackground(QPainter& p, const QRect& r, UiColor color, int round) {
    // A fully transparent colour draws nothing, so an unset colour of 0 leaves the area untouched.
    if ((color >> 24) == 0) return;
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(color));
    if (round > 0) p.drawRoundedRect(r, round, round);
    else p.drawRect(r);
}

// Edits report focus changes to their window.
void NotifyFocus(CControlUI* control, bool gained) {
    // Focus is reported through the paint manager; a control without one is not told.
    if (control && control->GetManager()) control->GetManager()->SendNotify(control, gained ? "setfocus" : "killfocus");
}

}  // namespace

// --- painted controls ---

ControlWidget::ControlWidget(CControlUI* c, QWidget* parent) : QWidget(parent), control(c) {
    setAttribute(Qt::WA_Hover);
    // Enter and leave still arrive through WA_Hover; without tracking, moves are only reported
    // while a button is held.
    setMouseTracking(false);
}

void ControlWidget::Send(UiEventType type, WParam w, LParam l) {
    if (!control || !control->IsMouseEnabled()) return;
    TEventUI event{type, w, l};
    control->DoEvent(event);  // may delete the control; nothing of it is used afterwards
}

void ControlWidget::paintEvent(QPaintEvent*) {
    if (!control) return;
    // Counts each paint that has a control to draw.
    ++paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect r = rect();
    // Description values are at 100 %: corners and borders grow with the window's scale.
    const int round = Scaled(control, control->BorderRound());

    UiColor bk = control->GetBkColor();
    // A text colour of 0 means unset and falls back to the default.
    UiColor textColor = control->TextColor() ? control->TextColor() : kDefaultText;
    std::string stateImage;

    if (auto* button = dynamic_cast<CButtonUI*>(control)) {
        const auto& looks = button->GetLooks();
        auto* option = dynamic_cast<COptionUI*>(control);
        // Only options can be selected; a plain button never takes the selected looks.
        bool selected = option && option->IsSelected();
        stateImage = looks.normalImage;
        // The looks are chosen in this order: disabled, then selected, then pushed (only while the
        // pointer is still over the button), then hot. Each look overrides only what it sets, so
        // the rest stays at the normal image and colours.
        if (!control->IsEnabled()) {
            if (looks.disabledBkColor) bk = looks.disabledBkColor;
            if (!looks.disabledImage.empty()) stateImage = looks.disabledImage;
            if (looks.disabledTextColor) textColor = looks.disabledTextColor;
        } else if (selected) {
            if (looks.selectedBkColor) bk = looks.selectedBkColor;
            if (!looks.selectedImage.empty()) stateImage = looks.selectedImage;
            // A selected option under the pointer prefers its selected-hot image.
            if (hot_ && !looks.selectedHotImage.empty()) stateImage = looks.selectedHotImage;
            if (looks.selectedTextColor) textColor = looks.selectedTextColor;
        } else if (pressed_ && hot_) {
            if (looks.pushedBkColor) bk = looks.pushedBkColor;
            if (!looks.pushedImage.empty()) stateImage = looks.pushedImage;
        } else if (hot_) {
            if (looks.hotBkColor) bk = looks.hotBkColor;
            if (!looks.hotImage.empty()) stateImage = looks.hotImage;
            if (looks.hotTextColor) textColor = looks.hotTextColor;
        }
    }
    if (auto* element = dynamic_cast<CListElementUI*>(control)) {
        // The selection colour replaces the element's own background. The hover tint applies only
        // when no background is set.
        if (element->IsSelected()) bk = kSelectedItem;
        else if (hot_ && !bk) bk = kHotItem;
    }

    FillBackground(p, r, bk, round);
    DrawSkinImage(p, control->GetBkImage(), r);
    DrawSkinImage(p, stateImage, r);

    // A control that is also a slider skips the bar and gets only its fore image.
    if (auto* progress = dynamic_cast<CProgressUI*>(control); progress && !dynamic_cast<CSliderUI*>(control)) {
        // The span is kept at least 1 so a min equal to max does not divide by zero. With min 0,
        // max 200, value 50 and a width of 100, the bar is 100 * 50 / 200 = 25 pixels wide.
        int span = std::max(1, progress->GetMaxValue() - progress->GetMinValue());
        int done = progress->GetValue() - progress->GetMinValue();
        QRect bar = r;
        if (progress->IsHorizontal()) bar.setWidth(r.width() * done / span);
        else bar.setTop(r.bottom() - r.height() * done / span);
        // The fore image is preferred; the fore colour fills the bar only when no image was drawn.
        if (!DrawSkinImage(p, control->GetForeImage(), bar)) FillBackground(p, bar, progress->GetForeColor(), round);
    } else {
        DrawSkinImage(p, control->GetForeImage(), r);
    }

    QString tip = ToQString(CResourceManager::GetInstance().GetText(control->GetToolTip()));
    // Containers draw no text, except list elements, which do.
    if (!control->AsContainer() || dynamic_cast<CListElementUI*>(control)) {
        const TextPlan plan = PlanText(control, font(), r);
        if (!plan.shown.isEmpty()) {
            p.setFont(plan.font);
            p.setPen(ToQColor(textColor));
            p.drawText(plan.area, plan.flags, plan.shown);
        }
        // A text cut short shows whole in the tool tip, unless the control has its own.
        if (plan.fit == UiTextFit::Elided && tip.isEmpty()) tip = plan.full;
    }
    // Compared first, so the tool tip is not set again on every paint.
    if (toolTip() != tip) setToolTip(tip);
    // A border is drawn only when a size is set and its colour is not fully transparent.
    if (control->BorderSize() > 0 && (control->BorderColor() >> 24)) {
        const qreal width = std::max(1, Scaled(control, control->BorderSize()));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ToQColor(control->BorderColor()), width));
        // Inset by half the pen width so the stroke stays inside the widget; a width of 2 moves
        // each edge in by 1 pixel.
        QRectF br = QRectF(r).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        if (round > 0) p.drawRoundedRect(br, round, round);
        else p.drawRect(br);
    }
}

void ControlWidget::enterEvent(QEnterEvent*) {
    hot_ = true;
    update();
    Send(UiEventType::MouseEnter);
}

void ControlWidget::leaveEvent(QEvent*) {
    hot_ = false;
    // Leaving cancels a press, so a release outside the widget is no click.
    pressed_ = false;
    update();
    Send(UiEventType::MouseLeave);
}

void ControlWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
    }
    QWidget::mousePressEvent(e);
}

void ControlWidget::mouseReleaseEvent(QMouseEvent* e) {
    // A click needs a left press on this widget and a left release inside it.
    bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    update();
    // Sent last, since the control may be gone after the event.
    if (click) Send(UiEventType::Click);
}

void ControlWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Send(UiEventType::DoubleClick);
}

void ControlWidget::contextMenuEvent(QContextMenuEvent* e) {
    QPoint global = e->globalPos();
    // Screen coordinates: x goes in wParam and y in lParam.
    Send(UiEventType::ContextMenu, static_cast<WParam>(global.x()), global.y());
}

// --- edits ---

EditWidget::EditWidget(CEditUI* c, QWidget* parent) : QLineEdit(parent), control(c) {
    setFrame(false);
    // textEdited fires only for user edits, not for setText, so text set by the program is not
    // echoed back to the control.
    connect(this, &QLineEdit::textEdited, [this](const QString& text) {
        if (control) control->OnUserText(text.toStdString());
    });
    connect(this, &QLineEdit::returnPressed, [this] {
        if (control && control->GetManager()) control->GetManager()->SendNotify(control, "return");
    });
}

void EditWidget::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    NotifyFocus(control, true);
}

void EditWidget::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    NotifyFocus(control, false);
}

RichEditWidget::RichEditWidget(CEditUI* c, QWidget* parent) : QPlainTextEdit(parent), control(c) {
    setFrameShape(QFrame::NoFrame);
    // textChanged also fires when the program sets the text, unlike textEdited on the single-line
    // edit.
    connect(this, &QPlainTextEdit::textChanged, [this] {
        if (control) control->OnUserText(toPlainText().toStdString());
    });
}

void RichEditWidget::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    NotifyFocus(control, true);
}

void RichEditWidget::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    NotifyFocus(control, false);
}

void RichEditWidget::keyPressEvent(QKeyEvent* e) {
    auto* rich = dynamic_cast<CRichEditUI*>(control);
    // Return and Enter send "return" and are consumed, unless the rich edit wants new lines.
    if (rich && !rich->WantsReturn() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        if (control->GetManager()) control->GetManager()->SendNotify(control, "return");
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// --- slider ---

SliderWidget::SliderWidget(CSliderUI* c, QWidget* parent) : QSlider(Qt::Horizontal, parent), control(c) {
    // Values during a drag are reported as not final; the release reports the final value.
    connect(this, &QSlider::sliderMoved, [this](int v) {
        if (control) control->OnUserValue(v, false);
    });
    connect(this, &QSlider::sliderReleased, [this] {
        if (control) control->OnUserValue(value(), true);
    });
    // Clicks on the groove and keys change the value without a drag: that is a release too.
    connect(this, &QSlider::valueChanged, [this](int v) {
        // Changes made while the handle is held are skipped, since sliderMoved already reports
        // them.
        if (control && !isSliderDown()) control->OnUserValue(v, true);
    });
}

// --- combo ---

ComboWidget::ComboWidget(CComboUI* c, QWidget* parent) : QComboBox(parent), control(c) {
    // activated fires only for choices made by the user, not for setCurrentIndex.
    connect(this, qOverload<int>(&QComboBox::activated), [this](int index) {
        if (control) control->SelectItem(index);
    });
}

// --- colour palette ---

ColorPaletteWidget::ColorPaletteWidget(CColorPaletteUI* c, QWidget* parent) : QWidget(parent), control(c) {
    // hsvHue is -1 for greys, so the hue starts at 0 for them.
    hue_ = std::max(0, ToQColor(c->GetSelectColor()).hsvHue());
}

QRect ColorPaletteWidget::SquareRect() const {
    // The square takes the width left of a 24-unit margin, at least 1 pixel. The hue strip is the
    // rightmost 16 units, which leaves a gap between them.
    return QRect(0, 0, std::max(1, width() - Scaled(control, 24)), height());
}
QRect ColorPaletteWidget::HueRect() const {
    const int strip = Scaled(control, 16);
    return QRect(width() - strip, 0, strip, height());
}

void ColorPaletteWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect sq = SquareRect();
    // A white-to-hue gradient across the square gives saturation; the transparent-to-black overlay
    // below gives value.
    QLinearGradient sat(sq.topLeft(), sq.topRight());
    sat.setColorAt(0, Qt::white);
    sat.setColorAt(1, QColor::fromHsv(hue_, 255, 255));
    p.fillRect(sq, sat);
    QLinearGradient val(sq.topLeft(), sq.bottomLeft());
    val.setColorAt(0, QColor(0, 0, 0, 0));
    val.setColorAt(1, Qt::black);
    p.fillRect(sq, val);
    QRect hr = HueRect();
    QLinearGradient hue(hr.topLeft(), hr.bottomLeft());
    // Seven stops 60 degrees apart; at i = 6 the hue wraps to 0, so the strip ends red again.
    for (int i = 0; i <= 6; ++i) hue.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
    p.fillRect(hr, hue);
    if (control) {
        QColor c = ToQColor(control->GetSelectColor());
        // Saturation runs along x and value runs upward along y. In a 200-pixel square, saturation
        // 128 puts the marker at x = 100.
        int x = sq.left() + c.hsvSaturation() * sq.width() / 255;
        int y = sq.top() + (255 - c.value()) * sq.height() / 255;
        p.setPen(QPen(Qt::white, std::max(1, Scaled(control, 2))));
        const int ring = Scaled(control, 5);
        p.drawEllipse(QPoint(x, y), ring, ring);
        // The hue line uses the widget's hue_, not the colour's own, so it keeps its place for
        // greys.
        int hy = hr.top() + hue_ * hr.height() / 360;
        p.drawLine(hr.left(), hy, hr.right(), hy);
    }
}

void ColorPaletteWidget::Pick(const QPoint& pos, bool) {
    if (!control) return;
    QColor current = ToQColor(control->GetSelectColor());
    int s = current.hsvSaturation(), v = current.value();
    // The strip changes only the hue; the square changes saturation and value and keeps the hue.
    if (dragging_ == 2) {
        QRect hr = HueRect();
        // For a 360-pixel strip, y = 180 gives 180 * 359 / 360 = 179.
        hue_ = std::clamp((pos.y() - hr.top()) * 359 / std::max(1, hr.height()), 0, 359);
    } else {
        QRect sq = SquareRect();
        s = std::clamp((pos.x() - sq.left()) * 255 / std::max(1, sq.width()), 0, 255);
        // The top edge is full value; in a 100-pixel square, y = 25 gives 255 - 63 = 192.
        v = std::clamp(255 - (pos.y() - sq.top()) * 255 / std::max(1, sq.height()), 0, 255);
    }
    // Each pick, including each move during a drag, reports the new colour to the control.
    control->OnUserColor(FromQColor(QColor::fromHsv(hue_, s, v)));
    update();
}

void ColorPaletteWidget::mousePressEvent(QMouseEvent* e) {
    // The press fixes the region for the whole drag, so moving from the square into the strip
    // still changes the square.
    dragging_ = HueRect().contains(e->position().toPoint()) ? 2 : 1;
    // The press is reported before the first colour.
    if (control) control->OnUserPress();
    Pick(e->position().toPoint(), false);
}

void ColorPaletteWidget::mouseMoveEvent(QMouseEvent* e) {
    // Moves count only between a press and its release.
    if (dragging_) Pick(e->position().toPoint(), false);
}

void ColorPaletteWidget::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = 0;
    if (control) control->OnUserRelease();
}

void DetachWidget(QWidget* w) {
    // Tests each known widget class in turn; any other widget is left as it is.
    if (auto* x = dynamic_cast<ControlWidget*>(w)) x->control = nullptr;
    else if (auto* x = dynamic_cast<EditWidget*>(w)) x->control = nullptr;
    else if (auto* x = dynamic_cast<RichEditWidget*>(w)) x->control = nullptr;
    else if (auto* x = dynamic_cast<SliderWidget*>(w)) x->control = nullptr;
    else if (auto* x = dynamic_cast<ComboWidget*>(w)) x->control = nullptr;
    else if (auto* x = dynamic_cast<ColorPaletteWidget*>(w)) x->control = nullptr;
}

}  // namespace quorix
