#pragma once
// The panel that holds a device picture and its key and LED buttons, placed freely on it.
// Dragging a rectangle over it with the left button selects the key buttons it touches and
// then sends "click_select_end".

#include "ui/Container.h"

namespace quorix {

class CSelectPanelUI : public CContainerUI {
public:
    ~CSelectPanelUI() override;
    std::string GetClass() const override { return "SelectPanel"; }
    void DoEvent(TEventUI& event) override;
    void CreatePeer(ControlPeer* parentPeer) override;

    bool IsPressed() const { return pressed_; }
    bool IsDragging() const { return dragging_; }
    // The normalised rectangle between the start point and the current point.
    const UiRect& SelectionRect() const { return selection_; }

private:
    bool pressed_ = false;
    bool dragging_ = false;
    int startX_ = 0, startY_ = 0;
    int currentX_ = 0, currentY_ = 0;
    UiRect selection_;
};

}  // namespace quorix
