/*
 * Turns a screen frame into paint layers and hosts the two controls that draw them.
 * ScreenFrameLayers samples the frame down to at most one cell per output pixel, merges equal
 * neighbours in a row into one filled rectangle, and adds grid lines only when every frame pixel
 * has its own cell at least kSmallestGridCell pixels wide. The editor canvas turns left-button
 * events into cells through CellAt and hands them to the stroke handler as phases 0, 1 and 2. The
 * frame view paints the same layers inset by a margin inside its option background. Both attach
 * their painter once, when their first peer is made, and only hold a pointer to a frame owned
 * elsewhere.
 */
#include "editors/screen/ScreenCanvasUI.h"

#include "editors/screen/ScreenEditor.h"
#include "ui/ControlFactory.h"
#include "ui/PaintManager.h"

#include <algorithm>

namespace quorix {

namespace {

constexpr UiColor kGround = 0xFF000000;
constexpr int kSmallestGridCell = 4;

// Packs the shown colour as opaque ARGB; since exact black is shown as (1,1,1), a black pixel
// becomes 0xFF010101 and is never the same value as kGround.
UiColor ShownColour(const ScreenPixel& p) {
    const FrameColour c = ShownFrameColour(p);
    return 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

}  // namespace

std::vector<UiPaintLayer> ScreenFrameLayers(const ScreenFrame& frame, int width, int height, bool grid) {
    std::vector<UiPaintLayer> layers;
    if (width <= 0 || height <= 0) return layers;
    layers.push_back({UiPaintLayer::Fill, UiRect{0, 0, width, height}, {}, kGround, 255});
    // A frame with no pixels, or with fewer pixels than width times height, gets only the ground,
    // so frame.At below never reads past the pixel vector.
    if (frame.width == 0 || frame.height == 0 || frame.pixels.size() < size_t(frame.width) * frame.height) return layers;
    // Shown cells: one per pixel, or fewer when the rectangle is smaller than the frame.
    const unsigned cols = std::min<unsigned>(frame.width, unsigned(width));
    const unsigned rows = std::min<unsigned>(frame.height, unsigned(height));
    // Cell edges are c * width / cols in 64-bit arithmetic, so the rounding is spread out and the
    // last edge is exactly width; for example, 3 columns in 10 pixels give the edges 0, 3, 6, 10.
    auto xAt = [&](unsigned c) { return int(uint64_t(c) * unsigned(width) / cols); };
    auto yAt = [&](unsigned r) { return int(uint64_t(r) * unsigned(height) / rows); };
    for (unsigned r = 0; r < rows; ++r) {
        // The frame row sampled for shown row r; a 64-row frame shown in 32 rows reads frame rows
        // 0, 2, 4 and so on.
        const unsigned sy = unsigned(uint64_t(r) * frame.height / rows);
        unsigned start = 0;
        UiColor runColour = ShownColour(frame.At(0, sy));
        // The loop runs one step past the last cell; at c == cols the colour is a dummy 0 and the
        // test below always flushes the open run.
        for (unsigned c = 1; c <= cols; ++c) {
            const UiColor colour = c < cols ? ShownColour(frame.At(unsigned(uint64_t(c) * frame.width / cols), sy)) : 0;
            if (c < cols && colour == runColour) continue;
            // One rectangle per run: a row whose cells read A, A, B gives a layer from xAt(0) to
            // xAt(2) in A and one from xAt(2) to xAt(3) in B.
            layers.push_back({UiPaintLayer::Fill, UiRect{xAt(start), yAt(r), xAt(c), yAt(r + 1)}, {}, runColour, 255});
            start = c;
            runColour = colour;
        }
    }
    // Grid lines only when nothing was sampled away and cells are at least kSmallestGridCell wide
    // and high; a 128-pixel-wide frame in 400 pixels gives 400 / 128 = 3, so no grid.
    if (grid && cols == frame.width && rows == frame.height && width / int(frame.width) >= kSmallestGridCell &&
        height / int(frame.height) >= kSmallestGridCell) {
        for (unsigned c = 1; c < cols; ++c)
            layers.push_back({UiPaintLayer::Fill, UiRect{xAt(c), 0, xAt(c) + 1, height}, {}, kScreenGridColour, 255});
        for (unsigned r = 1; r < rows; ++r)
            layers.push_back({UiPaintLayer::Fill, UiRect{0, yAt(r), width, yAt(r) + 1}, {}, kScreenGridColour, 255});
    }
    return layers;
}

// ---- editor canvas ----

CScreenCanvasUI::~CScreenCanvasUI() { DetachPaintLayers(this); }

void CScreenCanvasUI::SetFrame(const ScreenFrame* frame) {
    frame_ = frame;
    Invalidate();
}

void CScreenCanvasUI::CreatePeer(ControlPeer* parentPeer) {
    // CreatePeer can run again on a control that already has a peer; button events and the painter
    // are attached only the first time, so they are never attached twice.
    const bool had = Peer() != nullptr;
    CControlUI::CreatePeer(parentPeer);
    if (had) return;
    AttachButtonEvents(this);
    AttachPaintLayers(this, [this] {
        const UiRect pos = GetPos();
        // Without a frame, an empty ScreenFrame gives just the black ground.
        if (!frame_) return ScreenFrameLayers(ScreenFrame(), pos.Width(), pos.Height(), false);
        return ScreenFrameLayers(*frame_, pos.Width(), pos.Height(), true);
    });
}

ScreenCell CScreenCanvasUI::CellAt(int x, int y) const {
    const UiRect pos = GetPos();
    // No frame, an empty frame or a position outside the control all give the default cell.
    if (!frame_ || frame_->width == 0 || frame_->height == 0 || x < 0 || y < 0 || x >= pos.Width() ||
        y >= pos.Height())
        return {};
    // Scales control pixels to frame cells, rounding down: with 400 pixels for 128 cells, x = 399
    // gives 399 * 128 / 400 = 127, the last cell.
    return ScreenCell{int(int64_t(x) * frame_->width / pos.Width()), int(int64_t(y) * frame_->height / pos.Height())};
}

void CScreenCanvasUI::DoEvent(TEventUI& event) {
    // The event's wParam and lParam carry the pointer position in the control's pixels, as CellAt
    // expects.
    const int x = static_cast<int>(event.wParam), y = static_cast<int>(event.lParam);
    switch (event.type) {
    case UiEventType::ButtonDown:
        // A press on a disabled canvas leaves pressed_ false, so the moves and the release that
        // follow send nothing either.
        if (!IsEnabled()) return;
        pressed_ = true;
        if (stroke_) stroke_(0, CellAt(x, y));
        return;
    case UiEventType::MouseMove:
        if (pressed_ && stroke_) stroke_(1, CellAt(x, y));
        return;
    case UiEventType::ButtonUp:
        // A release without a press on this canvas sends no end phase.
        if (!pressed_) return;
        pressed_ = false;
        if (stroke_) stroke_(2, CellAt(x, y));
        return;
    default: CControlUI::DoEvent(event);
    }
}

// ---- frame strip view ----

CScreenFrameViewUI::~CScreenFrameViewUI() { DetachPaintLayers(this); }

void CScreenFrameViewUI::SetFrame(const ScreenFrame* frame) {
    frame_ = frame;
    Invalidate();
}

void CScreenFrameViewUI::CreatePeer(ControlPeer* parentPeer) {
    const bool had = Peer() != nullptr;
    COptionUI::CreatePeer(parentPeer);
    if (had) return;
    AttachPaintLayers(this, [this] {
        const UiRect pos = GetPos();
        // Inside a margin, so the option's selected colour frames the picture.
        const int margin = manager_ ? std::max(1, manager_->Scale(3)) : 3;
        std::vector<UiPaintLayer> layers;
        // Too small to hold anything inside the margin on both sides: nothing is painted but the
        // option itself.
        if (!frame_ || pos.Width() <= 2 * margin || pos.Height() <= 2 * margin) return layers;
        layers = ScreenFrameLayers(*frame_, pos.Width() - 2 * margin, pos.Height() - 2 * margin, false);
        for (UiPaintLayer& l : layers) {
            // ScreenFrameLayers draws from (0, 0); every layer is shifted by the margin so the
            // picture sits inside the frame of the option's colour.
            l.rect.left += margin, l.rect.right += margin;
            l.rect.top += margin, l.rect.bottom += margin;
        }
        return layers;
    });
}

void RegisterScreenCanvasControls() {
    CControlFactory& factory = CControlFactory::GetInstance();
    factory.RegistControl("ScreenCanvas", [] { return new CScreenCanvasUI; });
    factory.RegistControl("ScreenFrameView", [] { return new CScreenFrameViewUI; });
}

}  // namespace quorix
