#pragma once
// The keyboard screen's plain model: geometry read from the information block, frames of
// pixels, the small rules the screen page applies (budget, zoom, percent, interval) and the
// byte formats a frame leaves the program in (device RGB565, hex text, 32-bit BMP).
//
// Nothing here touches a window, a file decoder or the device.

#include "devices/DeviceInfoBlock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

// The largest screen a frame can hold; a device reporting more has no screen page.
inline constexpr unsigned kMaxScreenWidth = 240;
inline constexpr unsigned kMaxScreenHeight = 135;
// Bytes a frame occupies on the device are rounded up to a multiple of this.
inline constexpr size_t kScreenFrameAlign = 32768;
// Frames the page may hold: 30 in still-picture mode (entry 0), 80 in animation mode.
inline constexpr unsigned kScreenBudgetStill = 30;
inline constexpr unsigned kScreenBudgetAnimation = 80;
// Animations above this many frames need the user's confirmation (and the long time-outs).
inline constexpr unsigned kScreenConfirmFrames = 50;
// Pictures larger than this are refused before they are decoded.
inline constexpr uint64_t kMaxScreenPicturePixels = 64ull * 1000 * 1000;

struct ScreenGeometry {
    unsigned width = 0;
    unsigned height = 0;
    bool rotated = false;       // pictures are turned a quarter turn counter-clockwise first
    unsigned frameLimit = 0;    // frames the device takes

    // Bytes 31 (width), 32 (height), 35 (frame limit), 36 (rotated when non-zero).
    static ScreenGeometry FromInfoBlock(const DeviceInfoBlock& info);
    // 1 <= width <= 240, 1 <= height <= 135 and a frame limit of at least 1: only then is
    // there a screen to draw for and to send to.
    bool IsUsable() const;
    size_t Pixels() const { return size_t(width) * height; }
};

unsigned ScreenFrameBudget(int screenMode);  // 30 for mode 0, 80 otherwise

// The editor's zoom: the largest even z with width * z <= 480 and height * z <= 270 (at
// least 2, so that even the largest screen has a visible grid).
unsigned ScreenZoom(unsigned width, unsigned height);

// value * 100 / maximum, capped at 100; 0 when maximum is 0.
int ScreenPercent(uint64_t value, uint64_t maximum);

// The frame interval edit: empty -> 100, below 60 -> 60, above 65535 -> 65535. Text that is
// not a whole number gives nothing (the caller keeps the current value).
std::optional<uint16_t> ParseFrameInterval(std::string_view text);
inline constexpr uint16_t kDefaultFrameInterval = 100;
inline constexpr uint16_t kMinFrameInterval = 60;

struct FrameColour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const FrameColour&) const = default;
};

struct ScreenPixel {
    uint8_t red = 0, green = 0, blue = 0;
    uint8_t flag = 0;  // 1 painted or imported, 0 background
    bool operator==(const ScreenPixel&) const = default;
};

// One frame: width x height pixels, row by row from the top.
struct ScreenFrame {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<ScreenPixel> pixels;
    FrameColour pen{255, 255, 255};
    FrameColour background{0, 0, 0};

    ScreenFrame() = default;
    // A blank frame: every pixel the background colour, flag 0.
    ScreenFrame(unsigned w, unsigned h, FrameColour pen = {255, 255, 255}, FrameColour background = {});

    ScreenPixel& At(unsigned x, unsigned y) { return pixels[size_t(y) * width + x]; }
    const ScreenPixel& At(unsigned x, unsigned y) const { return pixels[size_t(y) * width + x]; }
    // Every pixel back to the background colour, flag 0.
    void Clear();
    // A new background colour recolours every pixel whose flag is not 1.
    void SetBackground(FrameColour colour);
};

// ---- painting -------------------------------------------------------------------------------

// The editor's brush at cell (x, y): a brush x brush square starting at that cell, clipped to
// the frame. The pen paints the pen colour with flag 1; the eraser turns set cells (flag 1)
// back to the background colour with flag 0. A cell off the grid paints nothing. True when a
// pixel changed.
bool PaintBrush(ScreenFrame& frame, int x, int y, unsigned brush, bool erase);

// The cell under an editor position in pixels (cells are zoom pixels square); (-1, -1) off
// the grid.
struct ScreenCell {
    int x = -1, y = -1;
    bool operator==(const ScreenCell&) const = default;
};
ScreenCell ScreenCellAt(int px, int py, unsigned zoom, unsigned width, unsigned height);

// ---- picture conversion -------------------------------------------------------------------

// A decoded picture, rows of blue, green, red bytes `stride` apart, into `frame` (its width and
// height stay): turned a quarter turn counter-clockwise first when `turn` is set, then scaled
// to the frame's size by nearest neighbour when it differs (the aspect ratio is not kept).
// Every pixel gets flag 1.
void ConvertPicture(const uint8_t* bgr, unsigned width, unsigned height, size_t stride, bool turn,
                    ScreenFrame& frame);

// ---- device format ------------------------------------------------------------------------

// RGB565, high byte first: high = (r & 0xF8) | (g >> 5), low = ((g >> 2) << 5) | (b >> 3).
inline void ToRgb565(uint8_t r, uint8_t g, uint8_t b, uint8_t out[2]) {
    out[0] = uint8_t((r & 0xF8) | (g >> 5));
    out[1] = uint8_t(((g >> 2) << 5) | (b >> 3));
}

// width * height * 2 rounded up to a multiple of 32768.
size_t PaddedFrameBytes(unsigned width, unsigned height);

// Appends one frame in the device format, padded with 0xFF.
void AppendDeviceFrame(const ScreenFrame& frame, std::vector<uint8_t>& out);
// The frames in order, each padded.
std::vector<uint8_t> DeviceFrames(const std::vector<ScreenFrame>& frames);

// The device bytes as lower-case hex, two digits a byte (the "data.txt" export).
std::string DeviceHexText(const std::vector<uint8_t>& deviceBytes);

// ---- 32-bit top-down BMP ---------------------------------------------------------------

// 14-byte file header, 40-byte info header (height negative: rows from the top), then the
// rows in blue, green, red, alpha (255) order.
std::vector<uint8_t> ScreenBmpBytes(const ScreenFrame& frame);

}  // namespace quorix
