#pragma once
// What program controls draw over their normal looks (overlay images, tinted layers, a
// selection rectangle), and the left-button down/move/up events a control can ask for
// (rubber-band selection). Qt-free; the backend paints the layers above the control and
// its children.

#include "ui/Control.h"

#include <functional>
#include <string>
#include <vector>

namespace quorix {

struct UiPaintLayer {
    enum Kind { Image, Fill, Frame } kind = Image;
    UiRect rect;         // in the control's coordinates; empty: the whole control
    std::string image;   // Image: skin image string
    UiColor colour = 0;  // Fill/Frame colour; Image: tint (0: none)
    int level = 255;     // opacity 0-255
};

using PaintLayerProvider = std::function<std::vector<UiPaintLayer>()>;

// Call after the control's widget exists (in CreatePeer). The provider is asked at every
// repaint; Invalidate() on the control repaints.
void AttachPaintLayers(CControlUI* control, PaintLayerProvider provider);
// Left-button press, moves while pressed, and release reach the control's DoEvent as
// ButtonDown, MouseMove and ButtonUp. Call after the control's widget exists.
void AttachButtonEvents(CControlUI* control);
// Before the control goes: its layers and button events stop calling it.
void DetachPaintLayers(CControlUI* control);

}  // namespace quorix
