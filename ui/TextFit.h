#pragma once
// How a control's text is fitted into its place: on one line, wrapped over several lines,
// drawn in a smaller font (controls with a "minfontsize"), or cut with "…" (the whole text
// then shows as the tool tip). Measured with the font and place the control has now, the
// same way it is drawn.

#include "ui/Control.h"

namespace quorix {

enum class UiTextFit {
    None,     // no text
    OneLine,  // fits on one line in its own font
    Wrapped,  // fits over several lines
    Shrunk,   // fits on one line in a smaller font, not below the control's minimum
    Elided,   // does not fit: cut, the tool tip has the whole text
};

UiTextFit TextFitOf(const CControlUI* control);
// The size the text needs on one line in the control's font (pixels at the window's scale).
UiSize TextExtentOf(const CControlUI* control);

}  // namespace quorix
