/*
 * Applies brush strokes to a frame and keeps an undo history as pixel differences. A stroke or an
 * outside change first copies the frame's pixels into before_; Record then compares that copy with
 * the frame and stores only the changed indices with their old values as one step, dropping the
 * oldest beyond kScreenUndoSteps. Undo writes the last step's old values back. MoveStroke and
 * EndStroke do nothing unless BeginStroke opened a stroke.
 */
#include "editors/screen/ScreenEditor.h"

#include <cstdlib>

namespace quorix {

void CScreenEditor::Paint(ScreenFrame& frame, ScreenCell cell) {
    PaintBrush(frame, cell.x, cell.y, brush_, tool_ == Tool::Eraser);
}

void CScreenEditor::BeginStroke(ScreenFrame& frame, ScreenCell cell) {
    // A new press while a stroke is still open first closes that stroke, so its changes become
    // their own step before before_ is overwritten.
    if (stroking_) EndStroke(frame);
    before_ = frame.pixels;
    stroking_ = true;
    last_ = cell;
    Paint(frame, cell);
}

void CScreenEditor::MoveStroke(ScreenFrame& frame, ScreenCell cell) {
    // Repeats of the same cell do nothing; last_ is updated even for a cell off the grid, so
    // coming back onto the grid paints a single cell rather than a line across.
    if (!stroking_ || cell == last_) return;
    const ScreenCell from = last_;
    last_ = cell;
    if (cell.x < 0 || cell.y < 0) return;  // off the grid: nothing
    if (from.x < 0 || from.y < 0) {
        Paint(frame, cell);
        return;
    }
    // Every cell on the line from the last one: a fast pointer still draws a line, not dots.
    int x = from.x, y = from.y;
    // Bresenham's line walk; from (0,0) to (3,1) it paints (1,0), (2,1) and (3,1), the start cell
    // having been painted already.
    const int dx = std::abs(cell.x - x), dy = -std::abs(cell.y - y);
    const int sx = x < cell.x ? 1 : -1, sy = y < cell.y ? 1 : -1;
    int err = dx + dy;
    while (x != cell.x || y != cell.y) {
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
        Paint(frame, ScreenCell{x, y});
    }
}

bool CScreenEditor::EndStroke(ScreenFrame& frame) {
    if (!stroking_) return false;
    stroking_ = false;
    return Record(frame);
}

void CScreenEditor::BeginChange(const ScreenFrame& frame) { before_ = frame.pixels; }

bool CScreenEditor::EndChange(const ScreenFrame& frame) { return Record(frame); }

bool CScreenEditor::Record(const ScreenFrame& frame) {
    Step step;
    // A frame whose pixel count changed since the copy records no step.
    if (before_.size() == frame.pixels.size()) {
        for (size_t i = 0; i < before_.size(); ++i)
            if (!(before_[i] == frame.pixels[i])) step.emplace_back(uint32_t(i), before_[i]);
    }
    before_.clear();
    // The copy's memory is released between strokes, not only emptied.
    before_.shrink_to_fit();
    if (step.empty()) return false;
    steps_.push_back(std::move(step));
    while (steps_.size() > kScreenUndoSteps) steps_.pop_front();
    return true;
}

bool CScreenEditor::Undo(ScreenFrame& frame) {
    // Refused while a stroke is open.
    if (steps_.empty() || stroking_) return false;
    // Indices beyond the frame's pixels are skipped rather than written.
    for (const auto& [index, pixel] : steps_.back())
        if (index < frame.pixels.size()) frame.pixels[index] = pixel;
    steps_.pop_back();
    return true;
}

void CScreenEditor::ClearUndo() {
    steps_.clear();
    // An open stroke is dropped without being recorded.
    stroking_ = false;
    before_.clear();
}

}  // namespace quorix
