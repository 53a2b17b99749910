#pragma once
// The text of a painted control: its font at the window's scale and how the text is fitted
// into the control (ui/TextFit.h). The painter and TextFitOf share this, so what a test
// measures is what the screen shows.

#include "ui/TextFit.h"

#include <QFont>
#include <QRect>
#include <QString>

namespace quorix {

// The control's font (its "font" id, scaled), starting from base for what it does not set.
QFont ControlFont(const CControlUI* control, const QFont& base);

struct TextPlan {
    QString full;  // the whole text
    QString shown; // what is drawn
    QFont font;
    QRect area;    // the rectangle the text is drawn in
    int flags = 0; // Qt alignment and wrap flags
    UiTextFit fit = UiTextFit::None;
};

// How the text goes into rect (the control's own rectangle, origin 0, 0).
TextPlan PlanText(const CControlUI* control, const QFont& base, const QRect& rect);

}  // namespace quorix
