#pragma once
// The screen page's editing rules without a window: strokes of the brush on the current
// frame, the undo history (one step per stroke or picture import, 512 at most, forgotten when
// another frame is chosen), and the colour a pixel is shown in.

#include "devices/keyboard/screen/ScreenModel.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace quorix {

// Steps the undo history keeps; the oldest goes first.
inline constexpr size_t kScreenUndoSteps = 512;

// Exact black is shown as (1,1,1) (the view draws on black), stored and sent as (0,0,0).
inline FrameColour ShownFrameColour(const ScreenPixel& p) {
    if (p.red == 0 && p.green == 0 && p.blue == 0) return FrameColour{1, 1, 1};
    return FrameColour{p.red, p.green, p.blue};
}

class CScreenEditor {
public:
    // Tool entries of "Screen_tool_combo_Select".
    enum class Tool { Pen = 0, Eraser = 1 };

    void SetTool(Tool tool) { tool_ = tool; }
    Tool GetTool() const { return tool_; }
    void SetBrush(unsigned cells) { brush_ = cells < 1 ? 1 : cells; }
    unsigned Brush() const { return brush_; }

    // A stroke on `frame`: Begin paints the cell under the press, Move every cell on the line
    // to the next one (a cell off the grid paints nothing), End closes it. A stroke that changed a pixel is
    // one undo step; End returns whether it changed anything.
    void BeginStroke(ScreenFrame& frame, ScreenCell cell);
    void MoveStroke(ScreenFrame& frame, ScreenCell cell);
    bool EndStroke(ScreenFrame& frame);
    bool InStroke() const { return stroking_; }

    // Around a change made elsewhere (a picture import): the pixels before it, then the
    // frame after it. One undo step when anything changed.
    void BeginChange(const ScreenFrame& frame);
    bool EndChange(const ScreenFrame& frame);

    // The last step taken back on `frame`; false when there is none.
    bool Undo(ScreenFrame& frame);
    bool CanUndo() const { return !steps_.empty(); }
    size_t UndoSteps() const { return steps_.size(); }
    // Another frame was chosen (or the frames went): the history belongs to the old one.
    void ClearUndo();

private:
    // The pixels a step changed, with their values before it.
    using Step = std::vector<std::pair<uint32_t, ScreenPixel>>;
    void Paint(ScreenFrame& frame, ScreenCell cell);
    bool Record(const ScreenFrame& frame);

    Tool tool_ = Tool::Pen;
    unsigned brush_ = 1;
    bool stroking_ = false;
    ScreenCell last_;
    std::vector<ScreenPixel> before_;
    std::deque<Step> steps_;
};

}  // namespace quorix
