/*
 * Rubber-band selection over the panel. ButtonDown records the start point; each MouseMove while
 * pressed marks a drag, rebuilds the normalised rectangle and repaints; ButtonUp sets each key
 * button child's selection by overlap, then notifies. The layer attached at widget creation draws
 * the band only while dragging_ is set.
 */
#include "ui/program/SelectPanelUI.h"

#include "ui/PaintManager.h"
#include "ui/PaintLayers.h"
#include "ui/program/DeviceKeyButtonUI.h"

#include <algorithm>

namespace quorix {

namespace {
constexpr UiColor kBandFill = 0x334C7DFF;
constexpr UiColor kBandFrame = 0xFF4C7DFF;

// Strict comparisons: rectangles that only share an edge do not count as touching.
bool Intersects(const UiRect& a, const UiRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

CSelectPanelUI::~CSelectPanelUI() { DetachPaintLayers(this); }

void CSelectPanelUI::CreatePeer(ControlPeer* parentPeer) {
    const bool had = Peer() != nullptr;
    CContainerUI::CreatePeer(parentPeer);
    if (had) return;
    AttachButtonEvents(this);
    AttachPaintLayers(this, [this] {
        std::vector<UiPaintLayer> layers;
        if (dragging_) {
            layers.push_back({UiPaintLayer::Fill, selection_, {}, kBandFill, 255});
            layers.push_back({UiPaintLayer::Frame, selection_, {}, kBandFrame, 255});
        }
        return layers;
    });
}

void CSelectPanelUI::DoEvent(TEventUI& event) {
    // Read for every event type, but only the mouse cases use them.
    const int x = static_cast<int>(event.wParam), y = static_cast<int>(event.lParam);
    switch (event.type) {
    case UiEventType::ButtonDown:
        if (!IsEnabled()) return;
        // A press alone is no drag: releasing without a move leaves all key selections as they
        // were.
        pressed_ = true;
        startX_ = currentX_ = x;
        startY_ = currentY_ = y;
        return;
    case UiEventType::MouseMove:
        if (!pressed_) return;
        dragging_ = true;
        currentX_ = x;
        currentY_ = y;
        selection_ = {std::min(startX_, currentX_), std::min(startY_, currentY_), std::max(startX_, currentX_),
                      std::max(startY_, currentY_)};
        Invalidate();
        return;
    case UiEventType::ButtonUp: {
        pressed_ = false;
        if (!dragging_) return;
        dragging_ = false;
        for (CControlUI* child : items_)
            if (auto* key = dynamic_cast<CDeviceKeyButtonUI*>(child))
                key->SetSelected(Intersects(key->GetPos(), selection_));
        Invalidate();
        if (manager_) manager_->SendNotify(this, "click_select_end");
        return;
    }
    default: CContainerUI::DoEvent(event);
    }
}

}  // namespace quorix
