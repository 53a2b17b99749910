/*
 * Implements the screen model's rules and output formats: geometry read from the information block
 * and checked, the zoom, percent and interval helpers, blanking and painting frames,
 * nearest-neighbour conversion of decoded BGR pictures into frames, and the two byte forms a frame
 * is written in. Clear, SetBackground and PaintBrush keep each pixel's flag and colour in step, so
 * flag-0 pixels follow the frame's background. Device output packs each pixel as RGB565 and pads
 * every frame with 0xFF to a multiple of 32768 bytes; BMP output is 32-bit and top-down.
 */
#include "devices/keyboard/screen/ScreenModel.h"

#include <algorithm>
#include <charconv>

namespace quorix {

ScreenGeometry ScreenGeometry::FromInfoBlock(const DeviceInfoBlock& info) {
    ScreenGeometry g;
    g.width = info.ScreenWidth();
    g.height = info.ScreenHeight();
    g.frameLimit = info.MaxScreenFrames();
    g.rotated = info.ScreenParameter() != 0;
    return g;
}

bool ScreenGeometry::IsUsable() const {
    return width >= 1 && width <= kMaxScreenWidth && height >= 1 && height <= kMaxScreenHeight && frameLimit >= 1;
}

unsigned ScreenFrameBudget(int screenMode) { return screenMode == 0 ? kScreenBudgetStill : kScreenBudgetAnimation; }

unsigned ScreenZoom(unsigned width, unsigned height) {
    // A zero size returns 2 here, before the divisions below could divide by zero.
    if (width == 0 || height == 0) return 2;
    // Clearing bit 0 rounds down to even: 64 x 32 gives min(7, 8) = 7, then 6; 240 x 135 gives
    // min(2, 2) = 2.
    const unsigned z = std::min(480 / width, 270 / height) & ~1u;
    return std::max(z, 2u);
}

int ScreenPercent(uint64_t value, uint64_t maximum) {
    if (maximum == 0) return 0;
    // Values at or above the maximum return 100 before multiplying, so the result never exceeds
    // 100: 3 of 8 gives 37.
    if (value >= maximum) return 100;
    return int(value * 100 / maximum);
}

std::optional<uint16_t> ParseFrameInterval(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return kDefaultFrameInterval;
    bool negative = false;
    // A sign is accepted but any negative whole number becomes the minimum: "-5" gives 60, "+70"
    // gives 70, while a lone "-" or "abc" gives nothing.
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (negative) return kMinFrameInterval;
    // Digits only: anything that does not fit is above the maximum.
    uint64_t value = 0;
    // A digit string too long for 64 bits makes from_chars report out of range, which also gives
    // 65535; "30" is raised to 60.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return uint16_t(65535);
    return uint16_t(std::max<uint64_t>(value, kMinFrameInterval));
}

ScreenFrame::ScreenFrame(unsigned w, unsigned h, FrameColour penColour, FrameColour backgroundColour)
    : width(w), height(h), pen(penColour), background(backgroundColour) {
    // The size_t cast keeps width * height from wrapping in unsigned arithmetic.
    pixels.assign(size_t(w) * h, ScreenPixel{backgroundColour.red, backgroundColour.green, backgroundColour.blue, 0});
}

void ScreenFrame::Clear() {
    std::fill(pixels.begin(), pixels.end(), ScreenPixel{background.red, background.green, background.blue, 0});
}

void ScreenFrame::SetBackground(FrameColour colour) {
    background = colour;
    for (ScreenPixel& p : pixels)
        if (p.flag != 1) p = ScreenPixel{colour.red, colour.green, colour.blue, p.flag};
}

bool PaintBrush(ScreenFrame& frame, int x, int y, unsigned brush, bool erase) {
    if (x < 0 || y < 0 || unsigned(x) >= frame.width || unsigned(y) >= frame.height) return false;
    // A brush of 0 paints one cell; a brush of 3 at x = 238 on a 240-wide frame covers only
    // columns 238 and 239.
    const unsigned x1 = std::min(frame.width, unsigned(x) + std::max(brush, 1u));
    const unsigned y1 = std::min(frame.height, unsigned(y) + std::max(brush, 1u));
    bool changed = false;
    for (unsigned cy = unsigned(y); cy < y1; ++cy) {
        for (unsigned cx = unsigned(x); cx < x1; ++cx) {
            ScreenPixel& p = frame.At(cx, cy);
            ScreenPixel next;
            if (erase) {
                // The eraser leaves unset pixels alone, so their colour is never touched.
                if (p.flag != 1) continue;
                next = ScreenPixel{frame.background.red, frame.background.green, frame.background.blue, 0};
            } else {
                next = ScreenPixel{frame.pen.red, frame.pen.green, frame.pen.blue, 1};
            }
            // Repainting a cell with the same pen colour and flag does not count as a change.
            changed |= !(p == next);
            p = next;
        }
    }
    return changed;
}

ScreenCell ScreenCellAt(int px, int py, unsigned zoom, unsigned width, unsigned height) {
    if (px < 0 || py < 0 || zoom == 0) return {};
    // With zoom 2, pixel 5 falls in cell 2.
    const unsigned x = unsigned(px) / zoom, y = unsigned(py) / zoom;
    if (x >= width || y >= height) return {};
    return ScreenCell{int(x), int(y)};
}

void ConvertPicture(const uint8_t* bgr, unsigned width, unsigned height, size_t stride, bool turn,
                    ScreenFrame& frame) {
    const unsigned w = frame.width, h = frame.height;
    // The pixel vector is sized to the frame before the early return, so it matches width x height
    // even when there is no source.
    frame.pixels.resize(size_t(w) * h);
    if (!bgr || width == 0 || height == 0 || w == 0 || h == 0) return;
    // The turned picture is height wide and width high: its pixel (r, c) is the source's
    // (row c, column width - 1 - r).
    const unsigned srcW = turn ? height : width;
    const unsigned srcH = turn ? width : height;
    std::vector<unsigned> columns(w);
    // Source column for each output column, computed once per frame: 480 source columns into 240
    // give x * 2; the min keeps the index inside the source.
    for (unsigned x = 0; x < w; ++x) columns[x] = std::min(unsigned(uint64_t(x) * srcW / w), srcW - 1);
    for (unsigned y = 0; y < h; ++y) {
        const unsigned r = std::min(unsigned(uint64_t(y) * srcH / h), srcH - 1);
        ScreenPixel* out = &frame.pixels[size_t(y) * w];
        if (!turn) {
            const uint8_t* row = bgr + size_t(r) * stride;
            for (unsigned x = 0; x < w; ++x) {
                const uint8_t* p = row + size_t(columns[x]) * 3;
                out[x] = ScreenPixel{p[2], p[1], p[0], 1};
            }
        } else {
            // On a turned picture, output row r reads source column width - 1 - r, and columns[x]
            // picks the source row.
            const size_t column = size_t(width - 1 - r) * 3;
            for (unsigned x = 0; x < w; ++x) {
                const uint8_t* p = bgr + size_t(columns[x]) * stride + column;
                out[x] = ScreenPixel{p[2], p[1], p[0], 1};
            }
        }
    }
}

size_t PaddedFrameBytes(unsigned width, unsigned height) {
    const size_t bytes = size_t(width) * height * 2;
    // 240 x 135 x 2 = 64800 bytes rounds up to 65536.
    return (bytes + kScreenFrameAlign - 1) / kScreenFrameAlign * kScreenFrameAlign;
}

void AppendDeviceFrame(const ScreenFrame& frame, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    const size_t padded = PaddedFrameBytes(frame.width, frame.height);
    // Growing with 0xFF fills the padding; the pixel loop then overwrites the front of the block.
    out.resize(start + padded, 0xFF);
    uint8_t* p = out.data() + start;
    // The min keeps a frame whose pixel vector is shorter than width x height from reading past
    // its end.
    const size_t n = std::min(frame.pixels.size(), size_t(frame.width) * frame.height);
    for (size_t i = 0; i < n; ++i, p += 2) ToRgb565(frame.pixels[i].red, frame.pixels[i].green, frame.pixels[i].blue, p);
}

std::vector<uint8_t> DeviceFrames(const std::vector<ScreenFrame>& frames) {
    std::vector<uint8_t> out;
    size_t total = 0;
    // Summing the padded sizes first lets the output reserve once for all frames.
    for (const ScreenFrame& f : frames) total += PaddedFrameBytes(f.width, f.height);
    out.reserve(total);
    for (const ScreenFrame& f : frames) AppendDeviceFrame(f, out);
    return out;
}

std::string DeviceHexText(const std::vector<uint8_t>& deviceBytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(deviceBytes.size() * 2, '0');
    for (size_t i = 0; i < deviceBytes.size(); ++i) {
        text[2 * i] = kDigits[deviceBytes[i] >> 4];
        text[2 * i + 1] = kDigits[deviceBytes[i] & 0x0F];
    }
    return text;
}

namespace {

// Both helpers write little-endian, as BMP headers need.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> ScreenBmpBytes(const ScreenFrame& frame) {
    const uint32_t w = frame.width, h = frame.height;
    const uint32_t rowBytes = w * 4;
    const uint32_t imageBytes = rowBytes * h;
    // 54 bytes of headers (14 + 40); with 4 bytes a pixel no row padding is needed.
    std::vector<uint8_t> out(54 + size_t(imageBytes), 0);
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, imageBytes + 54);
    Put32(p + 10, 54);
    Put32(p + 14, 40);
    Put32(p + 18, w);
    // A negative height marks the rows as stored from the top.
    Put32(p + 22, uint32_t(-int32_t(h)));
    Put16(p + 26, 1);
    Put16(p + 28, 32);
    Put32(p + 34, imageBytes);
    uint8_t* d = p + 54;
    const size_t n = std::min(frame.pixels.size(), size_t(w) * h);
    for (size_t i = 0; i < n; ++i, d += 4) {
        d[0] = frame.pixels[i].blue;
        d[1] = frame.pixels[i].green;
        d[2] = frame.pixels[i].red;
        d[3] = 255;
    }
    return out;
}

}  // namespace quorix
