#pragma once
// The two controls that show screen frames on the screen page:
// - CScreenCanvasUI ("ScreenCanvas"): the editor, one cell per pixel, the grid, and the
//   brush strokes of the left button (handed to the page as cells);
// - CScreenFrameViewUI ("ScreenFrameView"): one frame's small picture in the frame strip,
//   an option of the strip's group, so choosing it sends "selectchanged".
// Both draw the frame they are given (the page owns the frames) and keep no copy.

#include "devices/keyboard/screen/ScreenModel.h"
#include "ui/Controls.h"
#include "ui/PaintLayers.h"

#include <functional>
#include <vector>

namespace quorix {

inline constexpr UiColor kScreenGridColour = 0xFF323232;

// The paint layers that show `frame` in a width x height pixel rectangle: a black ground,
// then runs of equal colour (black shown as (1,1,1)); the frame is sampled when the
// rectangle has fewer pixels than it. `grid`: lines of kScreenGridColour between the cells
// when a cell is at least 4 pixels wide (narrower cells would be all grid).
std::vector<UiPaintLayer> ScreenFrameLayers(const ScreenFrame& frame, int width, int height, bool grid);

class CScreenCanvasUI : public CControlUI {
public:
    ~CScreenCanvasUI() override;
    std::string GetClass() const override { return "ScreenCanvas"; }

    // The frame shown (null: only the black ground).
    void SetFrame(const ScreenFrame* frame);
    const ScreenFrame* Frame() const { return frame_; }

    // Left button: 0 down, 1 move while down, 2 up; the cell under the pointer ((-1, -1) off
    // the grid).
    using StrokeFn = std::function<void(int phase, ScreenCell cell)>;
    void SetStrokeHandler(StrokeFn fn) { stroke_ = std::move(fn); }

    // The cell under a position in the control's pixels.
    ScreenCell CellAt(int x, int y) const;

    void CreatePeer(ControlPeer* parentPeer) override;
    void DoEvent(TEventUI& event) override;

private:
    const ScreenFrame* frame_ = nullptr;
    StrokeFn stroke_;
    bool pressed_ = false;
};

class CScreenFrameViewUI : public COptionUI {
public:
    ~CScreenFrameViewUI() override;
    std::string GetClass() const override { return "ScreenFrameView"; }
    void SetFrame(const ScreenFrame* frame);
    void CreatePeer(ControlPeer* parentPeer) override;

private:
    const ScreenFrame* frame_ = nullptr;
};

// Registers "ScreenCanvas" and "ScreenFrameView" with the control factory.
void RegisterScreenCanvasControls();

}  // namespace quorix
