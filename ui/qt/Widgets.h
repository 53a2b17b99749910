/*
 * Declares the Qt widgets that show and drive the controls. There is one painted widget for most
 * controls, Qt's own edit, slider and combo widgets for input, and a custom colour picker. Each
 * holds a public raw pointer to its control, so DetachWidget can clear it when the control is
 * destroyed first.
 */
#pragma once
// The Qt widgets behind the controls.

#include "ui/Control.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QWidget>

namespace quorix {

class CEditUI;
class CSliderUI;
class CComboUI;
class CColorPaletteUI;

// Painted controls: labels, buttons, options, progress bars, list elements and containers.
class ControlWidget : public QWidget {
public:
    ControlWidget(CControlUI* control, QWidget* parent);
    CControlUI* control = nullptr;  // cleared when the control goes first
    unsigned paints = 0;            // paint events so far (PaintCountOf)

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    // Delivers a UI event only while the control exists and accepts mouse input.
    void Send(UiEventType type, WParam w = 0, LParam l = 0);
    // hot_ is set while the pointer is over the widget. pressed_ marks a left press that has not
    // yet been released or cancelled by leaving.
    bool hot_ = false, pressed_ = false;
};

class EditWidget : public QLineEdit {
public:
    EditWidget(CEditUI* control, QWidget* parent);
    CEditUI* control = nullptr;

protected:
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
};

class RichEditWidget : public QPlainTextEdit {
public:
    // Takes any CEditUI; the Return handling checks for a CRichEditUI as well.
    RichEditWidget(CEditUI* control, QWidget* parent);
    CEditUI* control = nullptr;

protected:
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
};

class SliderWidget : public QSlider {
public:
    SliderWidget(CSliderUI* control, QWidget* parent);
    CSliderUI* control = nullptr;
};

class ComboWidget : public QComboBox {
public:
    ComboWidget(CComboUI* control, QWidget* parent);
    CComboUI* control = nullptr;
};

class ColorPaletteWidget : public QWidget {
public:
    ColorPaletteWidget(CColorPaletteUI* control, QWidget* parent);
    CColorPaletteUI* control = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void Pick(const QPoint& pos, bool final);
    QRect SquareRect() const;
    QRect HueRect() const;
    // Kept separately, so the hue survives picking a grey, whose own hue is undefined.
    int hue_ = 0;
    int dragging_ = 0;  // 1 square, 2 hue strip
};

// Clears the control pointer of whichever widget class holds it.
void DetachWidget(QWidget* widget);

}  // namespace quorix
