// The keyboard screen's plain code: geometry and rules, device format, BMP, picture
// conversion, the stored frame list and its files, imports and exports.

#include "devices/keyboard/screen/ScreenFrameList.h"
#include "devices/keyboard/screen/ScreenModel.h"
#include "devices/keyboard/screen/ScreenPicture.h"
#include "platform/AtomicFile.h"
#include "profiles/JsonFile.h"
#include "tests/platform/NoFileWrites.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace quorix {
namespace {

namespace fs = std::filesystem;
using testing::NoFileWrites;
using testing::TempFolder;

// The default data folder that a first load seeds from; it holds midefault.bmp, which the seeding
// copies byte for byte into the keyboard's data folder as its first stored picture.
const std::string kDefaults = std::string(QUORIX_SOURCE_DIR) + "/DefaultData/";
// Recorded inputs for the video imports: three.gif and three.mp4 each hold three frames, red,
// green and blue in that order.
const std::string kFixtures = std::string(QUORIX_SOURCE_DIR) + "/tests/devices/data/screen/";

// The frame limit defaults to 100 so that a geometry built here is usable unless a test passes a
// zero size or a zero limit on purpose, as the keyboard without a screen does.
ScreenGeometry Geometry(unsigned w, unsigned h, bool rotated = false, unsigned limit = 100) {
    return ScreenGeometry{w, h, rotated, limit};
}

// The result of ReadRegularFile is dropped: tests compare the bytes of two reads, so a file that
// cannot be read counts only through the bytes it leaves.
std::string ReadAll(const std::string& path) {
    std::string bytes;
    ReadRegularFile(path, bytes);
    return bytes;
}

// A frame whose every pixel differs: (x, y, x + y) with flag 1.
ScreenFrame Pattern(unsigned w, unsigned h) {
    // Red is x * 8 and green y * 8, so pixels stay distinct while both sides are under 32; (3, 2),
    // for example, gives {24, 16, 5, 1}.
    ScreenFrame f(w, h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) f.At(x, y) = ScreenPixel{uint8_t(x * 8), uint8_t(y * 8), uint8_t(x + y), 1};
    return f;
}

ScreenFrame Solid(unsigned w, unsigned h, uint8_t r, uint8_t g, uint8_t b) {
    ScreenFrame f(w, h);
    // Every pixel is marked set, so later loads and conversions that mark pixels set compare equal
    // to it.
    for (ScreenPixel& p : f.pixels) p = ScreenPixel{r, g, b, 1};
    return f;
}

// The flag is ignored, so frames that differ only in which pixels are set still match. Sizes are
// checked first, which also keeps the index loop inside b.
bool SameColours(const ScreenFrame& a, const ScreenFrame& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i].red != b.pixels[i].red || a.pixels[i].green != b.pixels[i].green ||
            a.pixels[i].blue != b.pixels[i].blue)
            return false;
    return true;
}

// ---- rules ----------------------------------------------------------------------------

TEST(KeyboardScreenRules, Rgb565HighByteFirst) {
    // RGB565 keeps the top 5 bits of red, 6 of green and 5 of blue. For (12, 34, 56): 1 << 11 | 8
    // << 5 | 7 = 0x0907, sent high byte first. (7, 3, 7) loses all its bits, so the low bits are
    // cut, not rounded.
    struct Case {
        uint8_t r, g, b, hi, lo;
    } cases[] = {{12, 34, 56, 0x09, 0x07}, {0, 0, 0, 0x00, 0x00},     {255, 255, 255, 0xFF, 0xFF},
                 {255, 0, 0, 0xF8, 0x00},  {0, 255, 0, 0x07, 0xE0},    {0, 0, 255, 0x00, 0x1F},
                 {7, 3, 7, 0x00, 0x00}};
    for (const Case& c : cases) {
        uint8_t out[2];
        ToRgb565(c.r, c.g, c.b, out);
        EXPECT_EQ(out[0], c.hi) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(out[1], c.lo) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

// Each frame is rounded up to a whole number of 32768-byte blocks. 160 x 80 x 2 = 25600 bytes
// becomes 32768; 240 x 135 x 2 = 64800 becomes 65536; 128 x 128 fills one block exactly; a 1 x 1
// frame still takes a whole block, so two of them take 65536.
TEST(KeyboardScreenRules, FramesArePaddedTo32KiBWithFF) {
    struct Case {
        unsigned w, h, frames;
        size_t total;
    } cases[] = {{160, 80, 1, 32768}, {160, 80, 3, 98304}, {240, 135, 1, 65536}, {128, 128, 1, 32768}, {1, 1, 2, 65536}};
    for (const Case& c : cases) {
        std::vector<ScreenFrame> frames(c.frames, Solid(c.w, c.h, 12, 34, 56));
        const std::vector<uint8_t> bytes = DeviceFrames(frames);
        ASSERT_EQ(bytes.size(), c.total) << c.w << "x" << c.h;
        // each is one frame's share of the output, and pixels is its colour bytes; the rest of the
        // share must be 0xFF.
        const size_t each = c.total / c.frames, pixels = size_t(c.w) * c.h * 2;
        for (size_t f = 0; f < c.frames; ++f) {
            const uint8_t* p = bytes.data() + f * each;
            // The first high byte and the last low byte carry the 0x0907 of colour (12, 34, 56),
            // which shows that the pixels begin at the start of each share and end where the
            // padding starts.
            EXPECT_EQ(p[0], 0x09);
            EXPECT_EQ(p[pixels - 1], 0x07);
            EXPECT_EQ(size_t(std::count(p + pixels, p + each, 0xFF)), each - pixels) << c.w << "x" << c.h;
        }
    }
    const std::vector<uint8_t> one = DeviceFrames({Solid(160, 80, 0, 0, 0)});
    // Black encodes as 0x0000, so every 0xFF here is padding: 32768 - 25600 = 7168.
    EXPECT_EQ(std::count(one.begin(), one.end(), 0xFF), 7168);
    // The hex text has two lowercase digits per byte: 65536 bytes give 131072 characters. It
    // begins with the pixel words and ends in the padding.
    const std::string hex = DeviceHexText(DeviceFrames({Solid(240, 135, 12, 34, 56)}));
    EXPECT_EQ(hex.size(), 131072u);
    EXPECT_EQ(hex.substr(0, 8), "09070907");
    EXPECT_EQ(hex.substr(hex.size() - 4), "ffff");
}

TEST(KeyboardScreenRules, GeometryBoundsAndZoom) {
    DeviceInfoBlock info;
    // The info block gives the width and height at bytes 31 and 32 and the frame limit at byte 35;
    // a 1 at byte 36 reads as rotated.
    info.bytes[31] = 160, info.bytes[32] = 80, info.bytes[35] = 7, info.bytes[36] = 1;
    const ScreenGeometry g = ScreenGeometry::FromInfoBlock(info);
    EXPECT_EQ(g.width, 160u);
    EXPECT_EQ(g.height, 80u);
    EXPECT_EQ(g.frameLimit, 7u);
    EXPECT_TRUE(g.rotated);

    // 240 x 135 is the largest usable size. A zero side, either side one larger, or a zero frame
    // limit makes the geometry unusable.
    struct Case {
        unsigned w, h, limit;
        bool usable;
    } bounds[] = {{240, 135, 1, true}, {1, 1, 1, true},    {0, 135, 1, false},  {240, 0, 1, false},
                  {241, 135, 1, false}, {240, 136, 1, false}, {240, 135, 0, false}};
    for (const Case& c : bounds)
        EXPECT_EQ(Geometry(c.w, c.h, false, c.limit).IsUsable(), c.usable) << c.w << "x" << c.h << " " << c.limit;

    // The zoom table fixes the factors the editor draws at. A 240 x 135 screen at 2 covers the 480
    // x 270 area that ScreenCellAt is checked against below, and even a 1 x 1 screen gets a factor
    // of 270.
    struct Zoom {
        unsigned w, h, z;
    } zooms[] = {{240, 135, 2}, {100, 50, 4}, {160, 80, 2}, {60, 30, 8}, {1, 1, 270}};
    for (const Zoom& z : zooms) EXPECT_EQ(ScreenZoom(z.w, z.h), z.z) << z.w << "x" << z.h;
}

// The percentage is truncated (1 of 3 gives 33), a zero maximum gives 0 rather than dividing, and
// values past the maximum stop at 100.
TEST(KeyboardScreenRules, PercentAndIntervalTables) {
    struct Percent {
        uint64_t value, maximum;
        int percent;
    } percents[] = {{75, 150, 50}, {0, 0, 0}, {5, 0, 0}, {150, 150, 100}, {200, 150, 100}, {1, 3, 33}, {50, 100, 50}};
    for (const Percent& p : percents) EXPECT_EQ(ScreenPercent(p.value, p.maximum), p.percent) << p.value << "/" << p.maximum;

    // Blank text gives the 100 ms default. Numbers below 60, negative ones included, rise to 60.
    // Numbers above 65535, even ones too long for any integer, fall to 65535. Spaces around the
    // digits are allowed, but any other character gives no value.
    struct Interval {
        const char* text;
        std::optional<uint16_t> value;
    } intervals[] = {{"", 100},          {"  ", 100},       {"30", 60},     {"60", 60},       {"100", 100},
                     {" 80 ", 80},       {"65535", 65535},  {"70000", 65535}, {"99999999999999999999", 65535},
                     {"-5", 60},         {"abc", std::nullopt}, {"12a", std::nullopt}, {"1.5", std::nullopt}};
    for (const Interval& i : intervals) EXPECT_EQ(ParseFrameInterval(i.text), i.value) << '"' << i.text << '"';

    // Screen mode 0 allows 30 frames and mode 1 allows 80; the video budget cases below depend on
    // both.
    EXPECT_EQ(ScreenFrameBudget(0), 30u);
    EXPECT_EQ(ScreenFrameBudget(1), 80u);
}

// The BMP is 32-bit and top-down: the height field holds -2 as 0xFFFFFFFE, and 54 header bytes
// plus 16 pixel bytes make the 70 in the size field. Pixels are written blue first with alpha 255,
// even for the unset (7, 8, 9) pixel, so the flag is not stored.
TEST(KeyboardScreenRules, TwoByTwoBmpByteForByte) {
    ScreenFrame f(2, 2);
    f.At(0, 0) = {1, 2, 3, 1};
    f.At(1, 0) = {4, 5, 6, 1};
    f.At(0, 1) = {7, 8, 9, 0};
    f.At(1, 1) = {255, 128, 0, 1};
    const std::vector<uint8_t> expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                       // file header
        40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0,         // size, w, -h, planes, bits
        0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // no compression, image size
        3, 2, 1, 255, 6, 5, 4, 255,                                           // top row, blue first
        9, 8, 7, 255, 0, 128, 255, 255};
    EXPECT_EQ(ScreenBmpBytes(f), expected);
}

TEST(KeyboardScreenRules, PictureConversionTurnsAndScales) {
    // A 3 x 2 picture: columns a b c over d e f (each pixel's blue byte names it).
    const uint8_t bgr[] = {'a', 0, 0, 'b', 0, 0, 'c', 0, 0, 'd', 0, 0, 'e', 0, 0, 'f', 0, 0};
    auto names = [](const ScreenFrame& f) {
        std::string s;
        for (const ScreenPixel& p : f.pixels) s += char(p.blue);
        return s;
    };
    // When the target has the source's size the pixels come through in order, each marked set.
    ScreenFrame same(3, 2);
    ConvertPicture(bgr, 3, 2, 9, false, same);
    EXPECT_EQ(names(same), "abcdef");
    EXPECT_TRUE(std::all_of(same.pixels.begin(), same.pixels.end(), [](const ScreenPixel& p) { return p.flag == 1; }));
    // A quarter turn counter-clockwise: the right column becomes the top row.
    ScreenFrame turned(2, 3);
    ConvertPicture(bgr, 3, 2, 9, true, turned);
    EXPECT_EQ(names(turned), "cfbead");
    // Nearest neighbour, aspect ratio not kept.
    ScreenFrame wide(6, 1);
    ConvertPicture(bgr, 3, 2, 9, false, wide);
    EXPECT_EQ(names(wide), "aabbcc");
    // The single pixel is the top-left of the turned picture, c.
    ScreenFrame small(1, 1);
    ConvertPicture(bgr, 3, 2, 9, true, small);
    EXPECT_EQ(names(small), "c");
}

// The square starts at the given cell and grows right and down, clipped to the grid. It reports a
// change only when a cell actually changed.
TEST(KeyboardScreenRules, BrushSquaresStartAtTheCellAndStayOnTheGrid) {
    auto painted = [](const ScreenFrame& f) {
        std::string s;
        for (unsigned y = 0; y < f.height; ++y, s += '/')
            for (unsigned x = 0; x < f.width; ++x) s += f.At(x, y).flag ? '#' : '.';
        return s;
    };
    // For {3, 2, 3} the square spans x 3..5 and y 2..4, and only (3, 2) lies inside the 4 x 3
    // grid. A start outside the grid paints nothing, even where the square would overlap it.
    struct Case {
        int x, y;
        unsigned brush;
        bool changed;
        const char* after;
    } cases[] = {{1, 0, 2, true, ".##./.##./..../"},
                 {3, 2, 3, true, "..../..../...#/"},  // clipped at the edges
                 {0, 0, 1, true, "#.../..../..../"},
                 {-1, 0, 3, false, "..../..../..../"},  // off the grid: nothing, not even clipped cells
                 {4, 0, 2, false, "..../..../..../"},
                 {0, 3, 2, false, "..../..../..../"}};
    for (const Case& c : cases) {
        // The third argument is the colour the brush paints; the eraser case below adds a fourth,
        // the background colour.
        ScreenFrame f(4, 3, {10, 20, 30});
        EXPECT_EQ(PaintBrush(f, c.x, c.y, c.brush, false), c.changed) << c.x << "," << c.y;
        EXPECT_EQ(painted(f), c.after) << c.x << "," << c.y;
    }
    // The eraser clears set cells only, to the background colour.
    ScreenFrame f(4, 3, {10, 20, 30}, {1, 2, 3});
    PaintBrush(f, 0, 0, 1, false);
    EXPECT_EQ(f.At(0, 0), (ScreenPixel{10, 20, 30, 1}));
    // Erasing returns the cell to the background colour with the flag cleared. A second erase of
    // the same cells changes nothing and so returns false.
    EXPECT_TRUE(PaintBrush(f, 0, 0, 2, true));
    EXPECT_EQ(f.At(0, 0), (ScreenPixel{1, 2, 3, 0}));
    EXPECT_FALSE(PaintBrush(f, 0, 0, 2, true));

    // At zoom 2 a pixel maps to cell (px / 2, py / 2), so (5, 3) gives (2, 1). Anything outside
    // 480 x 270, or negative, gives an empty cell.
    struct Cell {
        int px, py;
        ScreenCell cell;
    } cells[] = {{0, 0, {0, 0}}, {479, 269, {239, 134}}, {480, 0, {}}, {0, 270, {}}, {-1, 5, {}}, {5, 3, {2, 1}}};
    for (const Cell& c : cells) EXPECT_EQ(ScreenCellAt(c.px, c.py, 2, 240, 135), c.cell) << c.px << "," << c.py;
}

// ---- pictures and videos ---------------------------------------------------------------

TEST(KeyboardScreenFiles, PicturesRoundTripUnderAnyLocalName) {
    TempFolder dir;
    const ScreenFrame pattern = Pattern(24, 12);
    // Names are used literally: percent signs, colons and non-ASCII characters stay as they are, a
    // name without an extension gets ".png", and an unknown extension writes nothing.
    struct Case {
        const char* name;
        ScreenFileStatus status;
        const char* written;  // the name used; empty: nothing written
    } cases[] = {
        {"plain.png", ScreenFileStatus::Ok, "plain.png"},
        {"Bild für 100%d.bmp", ScreenFileStatus::Ok, "Bild für 100%d.bmp"},
        {"http:%2e%2e.png", ScreenFileStatus::Ok, "http:%2e%2e.png"},
        {"画面", ScreenFileStatus::Ok, "画面.png"},
        {"strange.xyz", ScreenFileStatus::UnknownExtension, ""},
    };
    for (const Case& c : cases) {
        std::string written;
        // The optional out-parameter reports the path actually written, which differs from the one
        // asked for only when an extension was added.
        EXPECT_EQ(ExportScreenPicture(pattern, dir.Path() + c.name, &written), c.status) << c.name;
        if (!*c.written) {
            EXPECT_FALSE(fs::exists(dir.Path() + c.name)) << c.name;
            continue;
        }
        EXPECT_EQ(written, dir.Path() + c.written);
        ScreenFrame back(24, 12);
        ASSERT_EQ(LoadScreenPicture(written, false, back), ScreenFileStatus::Ok) << c.name;
        EXPECT_TRUE(SameColours(back, pattern)) << c.name;
    }
    // A non-ASCII folder of pictures.
    const std::string folder = dir.Path() + "Bilder ä%/";
    fs::create_directories(folder);
    ASSERT_EQ(ExportScreenPicture(pattern, folder + "x.jpg"), ScreenFileStatus::Ok);
    ScreenFrame back(24, 12);
    EXPECT_EQ(LoadScreenPicture(folder + "x.jpg", false, back), ScreenFileStatus::Ok);
}

// An uncompressed BMP of the frame: 24 or 32 bits, rows from the top or the bottom, the
// pixels `gap` bytes after the 54-byte headers.
std::string PlainBmp(const ScreenFrame& f, unsigned bits, bool topDown, unsigned gap = 0) {
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and are padded
    // to 16, while at 32 bits they take 20 and need no padding.
    const size_t rowBytes = (size_t(f.width) * (bits / 8) + 3) & ~size_t(3);
    std::string b(54 + gap + rowBytes * f.height, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    // The pixel offset includes the gap, so a reader that assumed the pixels start at byte 54
    // would read the gap bytes as pixels.
    put32(10, 54 + gap);
    put32(14, 40);
    put32(18, f.width);
    // A negative height marks the rows as stored top-down; a positive one stores the bottom row
    // first, as the row index just below reverses.
    put32(22, topDown ? uint32_t(-int32_t(f.height)) : f.height);
    // One plane; the bit depth goes at offset 28.
    b[26] = 1, b[28] = char(bits);
    for (unsigned y = 0; y < f.height; ++y) {
        char* row = b.data() + 54 + gap + (topDown ? y : f.height - 1 - y) * rowBytes;
        for (unsigned x = 0; x < f.width; ++x, row += bits / 8) {
            const ScreenPixel& p = f.At(x, y);
            row[0] = char(p.blue), row[1] = char(p.green), row[2] = char(p.red);
            // The alpha byte differs in each column, so a reader that used it would give a result
            // different from the module's.
            if (bits == 32) row[3] = char(x * 30);  // alpha, ignored
        }
    }
    return b;
}

// Plain BMPs (every stored frame) are read without the picture module: they must come out
// exactly as the module's decoding of the same picture, turned and scaled alike.
TEST(KeyboardScreenFiles, PlainBmpsReadAsTheModuleReadsThem) {
    TempFolder dir;
    // The reference PNG goes through the picture module, and the matching BMP goes through the
    // plain reader; both results must agree pixel for pixel.
    const ScreenFrame pattern = Pattern(5, 3);  // odd width: 24-bit rows are padded
    ASSERT_EQ(ExportScreenPicture(pattern, dir.Path() + "reference.png"), ScreenFileStatus::Ok);
    struct Case {
        const char* name;
        unsigned bits;
        bool topDown;
        unsigned gap;
    } cases[] = {{"24-up.bmp", 24, false, 0},
                 {"24-down.bmp", 24, true, 0},
                 {"32-up.bmp", 32, false, 0},
                 {"32-down-gap.bmp", 32, true, 12}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileAtomically(dir.Path() + c.name, PlainBmp(pattern, c.bits, c.topDown, c.gap)));
        for (bool turn : {false, true}) {
            // Width 5 matches the source, and 7 forces horizontal scaling. Height 4 against the
            // source's 3 scales every case vertically, and the turn adds a rotation.
            for (unsigned w : {5u, 7u}) {
                ScreenFrame fromModule(w, 4), fromBmp(w, 4);
                ASSERT_EQ(LoadScreenPicture(dir.Path() + "reference.png", turn, fromModule), ScreenFileStatus::Ok);
                ASSERT_EQ(LoadScreenPicture(dir.Path() + c.name, turn, fromBmp), ScreenFileStatus::Ok) << c.name;
                EXPECT_EQ(fromBmp.pixels, fromModule.pixels) << c.name << " turn " << turn << " width " << w;
            }
        }
    }
    // The program's own BMP, and one cut short (left to the module, which refuses it).
    const std::vector<uint8_t> own = ScreenBmpBytes(pattern);
    ASSERT_TRUE(WriteFileAtomically(dir.Path() + "own.bmp", std::string(own.begin(), own.end())));
    ASSERT_TRUE(WriteFileAtomically(dir.Path() + "short.bmp", std::string(own.begin(), own.end() - 10)));
    ScreenFrame back(5, 3), untouched = Pattern(5, 3);
    ASSERT_EQ(LoadScreenPicture(dir.Path() + "own.bmp", false, back), ScreenFileStatus::Ok);
    EXPECT_TRUE(SameColours(back, pattern));
    EXPECT_EQ(LoadScreenPicture(dir.Path() + "short.bmp", false, untouched), ScreenFileStatus::Unreadable);
    EXPECT_EQ(untouched.pixels, Pattern(5, 3).pixels);
}

TEST(KeyboardScreenFiles, UnreadableAndHugePicturesChangeNothing) {
    TempFolder dir;
    // PNG and BMP headers declaring 100 megapixels, and no picture behind them.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x27\x10\0\0\x27\x10\x08\x02\0\0\0", 29);
    std::string bmp(54, '\0');
    // The width and height fields at offsets 18 and 22 declare the same huge size as the PNG.
    bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40;
    bmp[18] = 0x10, bmp[19] = 0x27, bmp[22] = 0x10, bmp[23] = 0x27;
    ASSERT_TRUE(WriteFileAtomically(dir.Path() + "huge.png", png));
    ASSERT_TRUE(WriteFileAtomically(dir.Path() + "huge.bmp", bmp));
    ASSERT_TRUE(WriteFileAtomically(dir.Path() + "text.png", "not a picture"));
    // A pipe with no writer would stall a plain open for reading; it must be refused as
    // unreadable.
    ASSERT_EQ(::mkfifo((dir.Path() + "pipe.png").c_str(), 0600), 0);
    struct Case {
        const char* name;
        ScreenFileStatus status;
    } cases[] = {{"huge.png", ScreenFileStatus::TooLarge},
                 {"huge.bmp", ScreenFileStatus::TooLarge},
                 {"text.png", ScreenFileStatus::Unreadable},
                 {"pipe.png", ScreenFileStatus::Unreadable},
                 {"missing.png", ScreenFileStatus::Unreadable}};
    // Each failure, whatever its status, must leave the target frame exactly as it was.
    for (const Case& c : cases) {
        ScreenFrame f = Pattern(8, 4);
        EXPECT_EQ(LoadScreenPicture(dir.Path() + c.name, false, f), c.status) << c.name;
        EXPECT_EQ(f.pixels, Pattern(8, 4).pixels) << c.name;
    }
}

TEST(KeyboardScreenFiles, VideosImportWithinTheBudget) {
    TempFolder dir;
    // The fixtures hold red, green, blue; the MP4 is lossy, so colours are compared loosely.
    auto near = [](const ScreenPixel& p, int r, int g, int b) {
        // The tolerance of 40 per channel absorbs the MP4's lossy colours while still telling red,
        // green and blue apart.
        return std::abs(p.red - r) < 40 && std::abs(p.green - g) < 40 && std::abs(p.blue - b) < 40;
    };
    // The same files under names FFmpeg would otherwise read as a sequence or a protocol.
    fs::copy_file(kFixtures + "three.gif", dir.Path() + "file:anim %03d ä.gif");
    fs::copy_file(kFixtures + "three.mp4", dir.Path() + "%d.mp4");
    for (const std::string& path :
         {kFixtures + "three.gif", kFixtures + "three.mp4", dir.Path() + "file:anim %03d ä.gif", dir.Path() + "%d.mp4"}) {
        // Each list starts from one seeded frame. The three imported frames are appended as
        // indexes 1 to 3, the last one becomes current, and each is checked at the centre pixel
        // (8, 4).
        CScreenFrameList list(Geometry(16, 8), dir.Path() + "data/", kDefaults);
        list.Load();
        ASSERT_EQ(list.Count(), 1u);
        const ScreenVideoRead r = list.ImportVideo(path);
        ASSERT_EQ(r.status, ScreenFileStatus::Ok) << path;
        EXPECT_EQ(r.framesRead, 3u);
        ASSERT_EQ(list.Count(), 4u) << path;
        EXPECT_EQ(list.CurrentIndex(), 3u);
        EXPECT_TRUE(near(list.Frame(1).At(8, 4), 255, 0, 0)) << path;
        EXPECT_TRUE(near(list.Frame(2).At(8, 4), 0, 255, 0)) << path;
        EXPECT_TRUE(near(list.Frame(3).At(8, 4), 0, 0, 255)) << path;
        EXPECT_EQ(list.Frame(3).At(0, 0).flag, 1);
    }

    // Over the budget nothing is added, and decoding stops one frame past the room left.
    struct Budget {
        unsigned frames;  // before the import, screen mode 0 (budget 30)
        ScreenFileStatus status;
        unsigned read, after;
    } budgets[] = {{27, ScreenFileStatus::Ok, 3, 30},
                   {28, ScreenFileStatus::OverBudget, 3, 28},
                   {29, ScreenFileStatus::OverBudget, 2, 29},
                   {30, ScreenFileStatus::OverBudget, 1, 30}};
    for (const Budget& b : budgets) {
        CScreenFrameList list(Geometry(16, 8), dir.Path() + "data/", kDefaults);
        list.Load();
        list.SetMode(0);
        while (list.Count() < b.frames) ASSERT_EQ(list.AddFrame(), 0);
        // At the budget AddFrame itself refuses with -1.
        if (b.frames == 30) {
            EXPECT_EQ(list.AddFrame(), -1);
        }
        const ScreenVideoRead r = list.ImportVideo(kFixtures + "three.gif");
        EXPECT_EQ(r.status, b.status) << b.frames;
        EXPECT_EQ(r.framesRead, b.read) << b.frames;
        EXPECT_EQ(list.Count(), b.after) << b.frames;
    }

    // A file that is no video, a pipe and a folder: failures, nothing added.
    ASSERT_TRUE(WriteFileAtomically(dir.Path() + "text.mp4", "no video here"));
    ASSERT_EQ(::mkfifo((dir.Path() + "pipe.mp4").c_str(), 0600), 0);
    // Without SetMode the list takes 80 frames before AddFrame refuses, the same as
    // ScreenFrameBudget(1).
    CScreenFrameList animation(Geometry(16, 8), dir.Path() + "data/", kDefaults);
    animation.Load();
    while (animation.Count() < 80) ASSERT_EQ(animation.AddFrame(), 0);
    EXPECT_EQ(animation.AddFrame(), -1);

    // A playlist and a concatenation list naming good local videos: only GIF, AVI and MP4
    // headers reach FFmpeg, so neither is followed (nor waited on until the open time-out).
    ASSERT_TRUE(WriteFileAtomically(dir.Path() + "list.mp4",
                                    "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + kFixtures + "three.mp4\n"));
    ASSERT_TRUE(WriteFileAtomically(dir.Path() + "concat.gif", "ffconcat version 1.0\nfile '" + kFixtures + "three.gif'\n"));
    // "data" is the folder the earlier lists wrote into. Every name must fail and leave the list
    // at its single seeded frame.
    for (const char* name : {"text.mp4", "pipe.mp4", "data", "missing.gif", "list.mp4", "concat.gif"}) {
        CScreenFrameList list(Geometry(16, 8), dir.Path() + "data/", kDefaults);
        list.Load();
        const ScreenVideoRead r = list.ImportVideo(dir.Path() + name);
        EXPECT_NE(r.status, ScreenFileStatus::Ok) << name;
        EXPECT_EQ(list.Count(), 1u) << name;
    }
}

// Exported videos are AVI only. A name without an extension gets ".avi", an upper-case ".AVI" is
// kept, and ".mp4" is refused without writing anything.
TEST(KeyboardScreenFiles, VideoExportIsAnAviThatReadsBack) {
    TempFolder dir;
    const std::vector<ScreenFrame> frames = {Solid(240, 135, 255, 0, 0), Solid(240, 135, 0, 255, 0),
                                             Solid(240, 135, 0, 0, 255)};
    struct Case {
        const char* name;
        unsigned interval;
        ScreenFileStatus status;
        const char* written;
    } cases[] = {{"clip.avi", 100, ScreenFileStatus::Ok, "clip.avi"},
                 {"Film ä:%d", 60, ScreenFileStatus::Ok, "Film ä:%d.avi"},
                 {"slow.AVI", 65535, ScreenFileStatus::Ok, "slow.AVI"},
                 {"clip.mp4", 100, ScreenFileStatus::UnknownExtension, ""}};
    for (const Case& c : cases) {
        std::string written;
        EXPECT_EQ(ExportScreenVideo(frames, dir.Path() + c.name, c.interval, &written), c.status) << c.name;
        if (!*c.written) {
            EXPECT_FALSE(fs::exists(dir.Path() + c.name));
            continue;
        }
        EXPECT_EQ(written, dir.Path() + c.written);
        std::vector<ScreenFrame> back;
        // Read back with room for 80 frames, the frame rate must be 1000 / interval: 10 for 100
        // ms, about 16.67 for 60 ms, about 0.0153 for 65535 ms.
        const ScreenVideoRead r = LoadScreenVideo(written, false, ScreenFrame(240, 135), 80, back);
        ASSERT_EQ(r.status, ScreenFileStatus::Ok) << c.name;
        EXPECT_EQ(back.size(), 3u) << c.name;
        EXPECT_NEAR(r.framesPerSecond, 1000.0 / c.interval, 0.01) << c.name;
    }
    // Nothing of ours is left beside the exports.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string().rfind(".quorix", 0), 0u) << entry.path();
}

// ---- the stored frame list --------------------------------------------------------------

TEST(KeyboardScreenStore, FirstLoadSeedsTheDefaults) {
    TempFolder dir;
    // The data folder has a non-ASCII name. The first load copies the default picture in as
    // ScreenFamres/0.bmp and records that relative path in ScreenFrame.json.
    const std::string data = dir.Path() + "keyboard-511B ä/";
    fs::create_directories(data);
    CScreenFrameList list(Geometry(240, 135), data, kDefaults);
    const ScreenLoadReport report = list.Load();
    EXPECT_TRUE(report.seeded);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(ReadAll(data + "ScreenFamres/0.bmp"), ReadAll(kDefaults + "midefault.bmp"));
    EXPECT_EQ(list.StoredCount(), 1u);
    // The 160 x 80 default picture scaled to the screen.
    EXPECT_EQ(list.Frame(0).At(239, 134), (ScreenPixel{255, 255, 255, 1}));
    Json::Value doc = ReadJsonValue(data + "ScreenFrame.json");
    EXPECT_EQ(JsonString(doc["Frame"][0]["SaveFameDir"]), "ScreenFamres/0.bmp");

    // A keyboard without a usable screen reads nothing and writes nothing.
    TempFolder other;
    // A zero geometry with a zero limit is not usable. Loading it yields no frames and creates no
    // ScreenFrame.json.
    CScreenFrameList none(Geometry(0, 0, false, 0), other.Path(), kDefaults);
    none.Load();
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_FALSE(fs::exists(other.Path() + "ScreenFrame.json"));
}

// /proc/self/maps lists the files mapped into this process, so the library's name appears there
// only once something has loaded it.
bool PictureModuleMapped() {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find("libquorix_screen_codec") != std::string::npos;
}

// Seeds and shows the stored frames, then imports and exports: 0 when the module was mapped
// only by the import.
int LoadThenImport() {
    // The result is 0 only if seeding worked, the module was not mapped before the import, and
    // both the import and the PNG export succeeded and mapped it.
    TempFolder dir;
    CScreenFrameList list(Geometry(240, 135), dir.Path(), kDefaults);
    const bool seeded = list.Load().seeded && list.Frame(0).At(239, 134) == ScreenPixel{255, 255, 255, 1};
    const bool before = PictureModuleMapped();
    const bool imported = list.ImportPicture(kDefaults + "midefault.bmp") == ScreenFileStatus::Ok &&
                          ExportScreenPicture(list.Frame(0), dir.Path() + "x.png") == ScreenFileStatus::Ok;
    return seeded && !before && imported && PictureModuleMapped() ? 0 : 1;
}

// Showing the stored frames (the page does at start) must not map the picture module and
// its libraries; an import does. Run in a fresh process, where nothing has loaded it yet.
TEST(KeyboardScreenStore, StoredFramesLoadWithoutThePictureModule) {
    // The threadsafe style runs the check in a freshly started copy of the test binary, so modules
    // loaded by earlier tests do not count.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(LoadThenImport()), ::testing::ExitedWithCode(0), "");
}

TEST(KeyboardScreenStore, RotatedScreenReloadsStoredPicturesUnturned) {
    TempFolder dir;
    // A rotated geometry saves its picture and loads it back in the same orientation, without a
    // second turn.
    const ScreenGeometry g = Geometry(16, 8, true);
    {
        CScreenFrameList list(g, dir.Path(), kDefaults);
        list.Load();
        list.CurrentFrame() = Pattern(16, 8);
        ASSERT_TRUE(list.SaveFrame());
    }
    CScreenFrameList again(g, dir.Path(), kDefaults);
    again.Load();
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_TRUE(SameColours(again.Frame(0), Pattern(16, 8)));

    // Another size is scaled, not refused.
    CScreenFrameList bigger(Geometry(32, 16, true), dir.Path(), kDefaults);
    bigger.Load();
    EXPECT_EQ(bigger.Frame(0).At(31, 15).red, Pattern(16, 8).At(15, 7).red);
}

TEST(KeyboardScreenStore, PicturesMoveWithTheirElements) {
    TempFolder dir;
    const ScreenGeometry g = Geometry(8, 4);
    const ScreenFrame red = Solid(8, 4, 255, 0, 0), green = Solid(8, 4, 0, 255, 0), blue = Solid(8, 4, 0, 0, 255);
    {
        CScreenFrameList list(g, dir.Path(), kDefaults);
        list.Load();
        list.CurrentFrame() = red;
        // After the first save, frame 0 is red and one picture is stored.
        ASSERT_TRUE(list.SaveFrame());  // over the seeded default picture
        ASSERT_EQ(list.AddFrame(), 0);
        ASSERT_EQ(list.AddFrame(), 0);
        list.SelectFrame(1);
        list.CurrentFrame() = green;
        list.SelectFrame(2);
        list.CurrentFrame() = blue;
        // Saving a frame past the stored list stores the ones before it too.
        ASSERT_TRUE(list.SaveFrame());
        EXPECT_EQ(list.StoredCount(), 3u);
        list.SelectFrame(1);
        // Deleting the green frame leaves red and blue, with blue now stored as 1.bmp, so 2.bmp
        // must be removed. The current index falls back to 0.
        EXPECT_EQ(list.DeleteFrame(), 0);
        EXPECT_EQ(list.CurrentIndex(), 0u);
        EXPECT_FALSE(fs::exists(dir.Path() + "ScreenFamres/2.bmp"));
        ASSERT_EQ(list.AddFrame(), 0);
        list.SelectFrame(2);
        list.CurrentFrame() = green;
        // The new third frame is green, so the reload expects red, blue, green, saved as 0.bmp,
        // 1.bmp and 2.bmp.
        ASSERT_TRUE(list.SaveFrame());
    }
    CScreenFrameList again(g, dir.Path(), kDefaults);
    again.Load();
    ASSERT_EQ(again.Count(), 3u);
    EXPECT_TRUE(SameColours(again.Frame(0), red));
    EXPECT_TRUE(SameColours(again.Frame(1), blue));
    EXPECT_TRUE(SameColours(again.Frame(2), green));
    const Json::Value doc = ReadJsonValue(dir.Path() + "ScreenFrame.json");
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(JsonString(doc["Frame"][i]["SaveFameDir"]), "ScreenFamres/" + std::to_string(i) + ".bmp");
    // The pixel array holds one entry per pixel, 8 x 4 = 32.
    EXPECT_EQ(JsonSize(doc["Frame"][2]["Pixel"]), 32u);  // the single-frame save adds the pixels

    // Deleting the only frame is refused.
    CScreenFrameList one(g, dir.Path() + "one/", kDefaults);
    one.Load();
    EXPECT_EQ(one.DeleteFrame(), -1);

    // A move saves the new order.
    ASSERT_TRUE(again.MoveFrame(2, 0));
    CScreenFrameList moved(g, dir.Path(), kDefaults);
    moved.Load();
    EXPECT_TRUE(SameColours(moved.Frame(0), green));
    EXPECT_TRUE(SameColours(moved.Frame(2), blue));
}

TEST(KeyboardScreenStore, ClearAllKeepsTheCountAndAnEmptyListLoadsOneFrame) {
    TempFolder dir;
    const ScreenGeometry g = Geometry(8, 4);
    {
        CScreenFrameList list(g, dir.Path(), kDefaults);
        list.Load();
        list.AddFrame();
        list.AddFrame();
        list.CurrentFrame() = Solid(8, 4, 9, 9, 9);
        // Clearing keeps all three frames but blanks each one, so the reload still counts 3.
        ASSERT_TRUE(list.ClearAllFrames());
    }
    CScreenFrameList again(g, dir.Path(), kDefaults);
    again.Load();
    ASSERT_EQ(again.Count(), 3u);
    EXPECT_TRUE(SameColours(again.Frame(0), ScreenFrame(8, 4)));

    // An explicitly empty frame array is not a first load: nothing is seeded, yet one blank frame
    // is still provided.
    ASSERT_TRUE(WriteFileAtomically(dir.Path() + "ScreenFrame.json", R"({"Frame": []})"));
    CScreenFrameList empty(g, dir.Path(), kDefaults);
    const ScreenLoadReport report = empty.Load();
    EXPECT_FALSE(report.seeded);
    ASSERT_EQ(empty.Count(), 1u);
    EXPECT_EQ(empty.Frame(0).pixels, ScreenFrame(8, 4).pixels);
}

TEST(KeyboardScreenStore, DamagedFilesAndForeignPathsAndTooManyElements) {
    TempFolder dir;
    const ScreenGeometry g = Geometry(8, 4);
    // The damaged file is renamed to a name starting with "ScreenFrame.json.damaged-", and the
    // defaults are seeded as if no file existed.
    ASSERT_TRUE(WriteFileAtomically(dir.Path() + "ScreenFrame.json", "{ damaged"));
    CScreenFrameList damaged(g, dir.Path(), kDefaults);
    const ScreenLoadReport report = damaged.Load();
    EXPECT_TRUE(report.setAside);
    EXPECT_TRUE(report.seeded);
    bool aside = false;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        aside |= entry.path().filename().string().rfind("ScreenFrame.json.damaged-", 0) == 0;
    EXPECT_TRUE(aside);

    // Pictures outside the data folder are never read, whatever the name does to get there.
    TempFolder outside;
    ASSERT_EQ(ExportScreenPicture(Solid(8, 4, 1, 2, 3), outside.Path() + "secret.bmp"), ScreenFileStatus::Ok);
    const std::string data = dir.Path() + "data/";
    fs::create_directories(data + "ScreenFamres");
    fs::create_symlink(outside.Path(), data + "ScreenFamres/link");
    ASSERT_EQ(ExportScreenPicture(Solid(8, 4, 7, 7, 7), data + "ScreenFamres/0.bmp"), ScreenFileStatus::Ok);
    Json::Value doc;
    // The first four names reach outside the data folder through parent steps, an absolute path, a
    // symlink and a nested "..". The fifth uses a backslash and must resolve to
    // ScreenFamres/0.bmp.
    const std::string names[] = {"../../" + fs::path(outside.Path()).parent_path().filename().string() + "/secret.bmp",
                                 outside.Path() + "secret.bmp", "ScreenFamres/link/secret.bmp",
                                 "ScreenFamres/../../x.bmp", "ScreenFamres\\0.bmp"};
    for (const std::string& name : names) doc["Frame"].append(Json::Value(Json::objectValue))["SaveFameDir"] = name;
    // 5 named elements plus 85 empty ones make 90. The load keeps 80 and drops 10, and elements 5
    // to 79 have no name, which gives 75 missing pictures.
    for (int i = 0; i < 85; ++i) doc["Frame"].append(Json::Value(Json::objectValue));
    ASSERT_TRUE(WriteJsonFile(data + "ScreenFrame.json", doc));
    CScreenFrameList list(g, data, kDefaults);
    const ScreenLoadReport r = list.Load();
    EXPECT_EQ(list.Count(), 80u);
    EXPECT_EQ(r.dropped, 10u);
    EXPECT_EQ(r.refusedPaths, 4u);
    EXPECT_EQ(r.missingPictures, 75u);  // the elements without a name
    // Refused paths leave their frames blank rather than reading the outside picture.
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(list.Frame(i).pixels, ScreenFrame(8, 4).pixels) << names[i];
    EXPECT_EQ(list.Frame(4).At(0, 0), (ScreenPixel{7, 7, 7, 1}));  // a backslash is a folder separator
}

TEST(KeyboardScreenStore, FailedWritesKeepTheOldFilesAndAreReported) {
    TempFolder dir;
    const ScreenGeometry g = Geometry(8, 4);
    CScreenFrameList list(g, dir.Path(), kDefaults);
    list.Load();
    list.CurrentFrame() = Solid(8, 4, 1, 1, 1);
    ASSERT_TRUE(list.SaveFrame());
    const std::string json = ReadAll(list.FramePath()), bmp = ReadAll(list.PicturePath(0));
    list.CurrentFrame() = Solid(8, 4, 2, 2, 2);
    list.AddFrame();
    {
        // While NoFileWrites is in scope, every write fails; each save, export and hex write must
        // say so, and the save must leave an error text.
        NoFileWrites full;
        EXPECT_FALSE(list.SaveFrame());
        EXPECT_FALSE(list.LastError().empty());
        EXPECT_FALSE(list.SaveAllFrames());
        EXPECT_FALSE(list.ExportHex());
        EXPECT_EQ(ExportScreenPicture(list.Frame(0), dir.Path() + "out.png"), ScreenFileStatus::WriteFailed);
    }
    // After the failed writes the stored JSON and picture are byte for byte the ones from the last
    // good save, and the stored count is still 1.
    EXPECT_EQ(ReadAll(list.FramePath()), json);
    EXPECT_EQ(ReadAll(list.PicturePath(0)), bmp);
    EXPECT_EQ(list.StoredCount(), 1u);
    EXPECT_FALSE(fs::exists(dir.Path() + "out.png"));
}

TEST(KeyboardScreenStore, HexExportAndDeviceBytes) {
    TempFolder dir;
    CScreenFrameList list(Geometry(240, 135), dir.Path(), kDefaults);
    list.Load();
    list.CurrentFrame() = Solid(240, 135, 12, 34, 56);
    list.AddFrame();
    ASSERT_TRUE(list.ExportHex());
    const std::string hex = ReadAll(dir.Path() + "data.txt");
    // Two 240 x 135 frames of 65536 bytes each give 131072 hex characters per frame.
    ASSERT_EQ(hex.size(), 2u * 131072u);
    EXPECT_EQ(hex.substr(0, 4), "0907");
    EXPECT_EQ(hex.substr(131072, 4), "0000");  // the second frame is blank (black)
    // With false the device bytes hold one frame, and with true they hold both, as the sizes show.
    EXPECT_EQ(list.DeviceBytes(false).size(), 65536u);
    EXPECT_EQ(list.DeviceBytes(true).size(), 131072u);

    // A new background recolours only the pixels that are not set.
    list.SelectFrame(1);
    list.CurrentFrame().At(0, 0) = {9, 9, 9, 1};
    // The background 0x102030 recolours only unset pixels, to (0x10, 0x20, 0x30) with the flag
    // still 0; the set pixel keeps its colour.
    list.SetBackgroundColour(0x102030);
    EXPECT_EQ(list.CurrentFrame().At(0, 0), (ScreenPixel{9, 9, 9, 1}));
    EXPECT_EQ(list.CurrentFrame().At(1, 0), (ScreenPixel{0x10, 0x20, 0x30, 0}));
}

}  // namespace
}  // namespace quorix
