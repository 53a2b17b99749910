/*
 * Holds the fixed key-index tables and light curves that the keyboard effect renderers walk, and
 * the lookups over them. Most tables are constant arrays returned by reference. The path,
 * serpentine, random-order and fade tables are copied once, on their first call, into arrays of
 * the length the renderers index with, and the path and serpentine copies pad their unused places
 * with kNoKey. ModeThreshold turns a light mode and speed into ticks per frame. MatrixKey,
 * FindInMatrix and MapRingKey check their ranges and return a no-key value rather than reading
 * outside a table, so a renderer that skips any key not below kKeys never writes to a missing key.
 */
#include "devices/keyboard/effects/KeyboardEffectTables.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace quorix::kbfx {
namespace {

// E marks places in the matrix, ring and diagonal tables where there is no key. The sweep and
// converge rows are padded with kNoKey instead.
constexpr uint8_t E = kEmpty;

// A row of N places from the given keys, the rest filled with fill.
template <size_t N>
constexpr std::array<uint8_t, N> Row(std::initializer_list<uint8_t> keys, uint8_t fill) {
    std::array<uint8_t, N> row{};
    row.fill(fill);
    size_t i = 0;
    for (uint8_t k : keys)
        if (i < N) row[i++] = k;
    return row;
}

// This is indexed [column][row], with six row places per column, and holds key indices or E.
// MatrixKey and FindInMatrix read it, and the column and wave renderers use it to walk the keys by
// column and row.
constexpr ColumnMatrix kColumnMatrix = {{
    {E, E, E, E, E, E},           {E, E, E, E, E, E},
    {0, 21, 42, 63, 84, 105},     {1, 22, 43, 64, 102, 106},
    {2, 23, 44, 65, 85, 107},     {3, 24, 45, 66, 86, E},
    {4, 25, 46, 67, 87, E},       {E, 26, 47, 68, 88, 108},
    {5, 27, 48, 69, 89, E},       {6, 28, 49, 70, 90, E},
    {7, 29, 50, 71, 91, E},       {8, 30, 51, 72, 92, 109},
    {9, 31, 52, 73, 93, 110},     {10, 32, 53, 74, 94, 112},
    {11, 33, 54, 62, 95, 113},    {12, 34, 55, 75, 96, 114},
    {E, 35, 56, 37, 58, 115},     {E, E, E, E, E, E},
    {E, E, E, E, E, E},           {E, E, E, E, E, E},
    {E, E, E, E, E, E},           {E, E, E, E, E, E},
    {E, E, E, E, E, E},
}};

// The first band is key 49 alone, and the following bands form rings around it. Each band is
// padded with E to twelve places, and the last three are empty. At draw time MapRingKey passes
// only keys that also appear in kPath.
const std::array<std::array<uint8_t, kRingPlaces>, kRingBands> kRingBandData = {{
    Row<12>({49}, E),
    Row<12>({28, 48, 69, 70, 50, 29}, E),
    Row<12>({6, 27, 47, 68, 89, 90, 91, 71, 51, 30, 7}, E),
    Row<12>({5, 26, 46, 67, 88, 108, 92, 72, 52, 31, 8}, E),
    Row<12>({4, 25, 45, 66, 87, 109, E, 93, 73, 53, 32, 9}, E),
    Row<12>({3, 24, 44, 65, 86, 110, E, 94, 74, 54, 33, 10}, E),
    Row<12>({2, 23, 43, 64, 85, 107, 112, 95, 62, 55, 34, 11}, E),
    Row<12>({1, 22, 42, 63, 102, 106, 113, 96, 75, E, E, 12}, E),
    Row<12>({0, 21, 105, 114, 115, 58, 37, 35, 56, 56, 84, E}, E),
    Row<12>({}, E), Row<12>({}, E), Row<12>({}, E),
}};

// The order in which the path, twinkle and rain effects visit the keys. Its 82 entries also decide
// which keys MapRingKey accepts.
constexpr uint8_t kPath[] = {
    12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0,  21, 42, 63, 84, 105, 106, 107, 108,
    109, 110, 112, 113, 114, 115, 58, 37, 56, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24,
    23, 22, 43, 64, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 55, 54, 53, 52, 51, 50,
    49, 48, 47, 46, 45, 44, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 62, 75,
};
static_assert(std::size(kPath) == kPathKeys);

// The values are positions in kPath, 0 to 81, not keys. DrawRain looks a position up here and then
// turns it into a key through PathOrderTable.
constexpr uint8_t kRandomOrder[] = {
    24, 57, 16, 35, 34, 72, 60, 36, 51, 18, 12, 9,  73, 61, 6,  49, 20, 5,  11, 74, 62,
    10, 23, 39, 3,  17, 75, 63, 43, 28, 58, 59, 14, 76, 77, 38, 53, 2,  22, 19, 68, 69,
    27, 1,  0,  50, 45, 67, 70, 33, 41, 55, 52, 48, 64, 65, 56, 44, 13, 47, 42, 66, 71,
    46, 37, 32, 8,  29, 78, 79, 40, 25, 26, 7,  30, 80, 81, 31, 4,  15, 54, 21,
};
static_assert(std::size(kRandomOrder) == kPathKeys);

// The head order for DrawSnake. Its 110 entries mean kOrderLength is 126, and the last 16 places
// get kNoKey when SerpentineOrderTable builds the table. DrawSnake skips any entry that is not
// below kKeys.
constexpr uint8_t kSerpentine[] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  17,  18,
    19,  20,  41,  40,  39,  38,  37,  36,  35,  34,  33,  32,  31,  30,  29,  28,  27,  26,
    25,  24,  23,  22,  21,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,
    55,  56,  57,  58,  59,  60,  61,  119, 78,  77,  76,  75,  170, 74,  73,  72,  71,  70,
    69,  68,  67,  66,  65,  64,  63,  84,  170, 85,  86,  87,  88,  89,  90,  91,  92,  93,
    94,  95,  96,  97,  98,  99,  118, 117, 116, 115, 114, 113, 112, 111, 110, 109, 108, 107,
    106, 105,
};
static_assert(std::size(kSerpentine) == kOrderLength - 16);

// Each of the 23 rows lists keys along a diagonal in seven places, with E where there is none.
const std::array<std::array<uint8_t, kDiagonalPlaces>, kDiagonals> kDiagonalTable = {{
    {E, E, E, E, E, E, 105},       {E, E, 21, 42, 63, 84, 106},   {E, 0, 22, 43, 64, 85, 107},
    {E, 1, 23, 44, 65, 86, E},     {E, 2, 24, 45, 66, 87, E},     {E, 3, 25, 46, 67, 88, E},
    {E, 4, 26, 47, 68, 89, 108},   {E, E, 27, 48, 69, 90, E},     {E, 5, 28, 49, 70, 91, E},
    {E, 6, 29, 50, 71, 92, 109},   {E, 7, 30, 51, 72, 93, 109},   {E, 8, 31, 52, 73, 94, 110},
    {E, 9, 32, 53, 74, E, 111},    {E, 10, 33, 54, 75, E, E},     {E, 11, 34, 55, E, 95, 112},
    {E, 12, 34, 55, E, 95, 112},   {E, 13, 35, 56, E, E, 113},    {E, 14, 36, 57, E, 96, 114},
    {E, 15, 37, 58, E, E, 115},    {E, 17, 38, 59, 76, 97, 116},  {125, 18, 39, 60, 77, 98, 116},
    {E, 19, 40, 61, 78, 99, 117},  {E, 20, 41, E, 119, 118, E},
}};

// Each row lists the keys DrawSweep sets to full intensity with hue 0 at one phase. Short rows are
// padded with kNoKey, which the renderer skips.
const std::array<std::array<uint8_t, kSweepPlaces>, kSweepRows> kSweep = {{
    Row<12>({25, 26, 50, 51}, kNoKey),
    Row<12>({0, 26, 27, 50, 51}, kNoKey),
    Row<12>({27, 28, 50, 51}, kNoKey),
    Row<12>({1, 27, 50, 51}, kNoKey),
    Row<12>({2, 27, 50, 51}, kNoKey),
    Row<12>({3, 28, 51}, kNoKey),
    Row<12>({4, 29, 51}, kNoKey),
    Row<12>({29, 51}, kNoKey),
    Row<12>({5, 29, 51}, kNoKey),
    Row<12>({6, 30, 51}, kNoKey),
    Row<12>({7, 30, 51}, kNoKey),
    Row<12>({8, 51}, kNoKey),
    Row<12>({31, 52}, kNoKey),
    Row<12>({9, 32, 52}, kNoKey),
    Row<12>({10, 32, 52}, kNoKey),
    Row<12>({11, 33, 52}, kNoKey),
    Row<12>({12, 34, 53, 52}, kNoKey),
    Row<12>({13, 34, 53, 52}, kNoKey),
    Row<12>({14, 34, 53, 52}, kNoKey),
    Row<12>({15, 35, 52}, kNoKey),
    Row<12>({36, 52}, kNoKey),
    Row<12>({37, 52}, kNoKey),
    Row<12>({38, 52}, kNoKey),
    Row<12>({39, 52}, kNoKey),
    Row<12>({41, 40, 38, 52, 54, 53, 55, 39}, kNoKey),
    Row<12>({119, 61, 60, 59, 58, 57, 56, 62, 54, 53, 52}, kNoKey),
    Row<12>({52, 53, 76, 78, 77, 54, 55}, kNoKey),
    Row<12>({73, 74, 75, 97, 98, 99, 118}, kNoKey),
    Row<12>({73, 74, 96, 117, 116}, kNoKey),
    Row<12>({73, 95, 96, 75, 116, 117}, kNoKey),
    Row<12>({73, 74, 95, 115, 116}, kNoKey),
    Row<12>({73, 95, 115, 114}, kNoKey),
    Row<12>({73, 95, 114, 113}, kNoKey),
    Row<12>({73, 95, 113}, kNoKey),
    Row<12>({73, 95, 112}, kNoKey),
    Row<12>({73, 94, 111}, kNoKey),
    Row<12>({73, 94, 125, 110}, kNoKey),
    Row<12>({73, 93, 109}, kNoKey),
    Row<12>({72, 92, 108}, kNoKey),
    Row<12>({72, 92, 108}, kNoKey),
    Row<12>({108, 91, 72}, kNoKey),
    Row<12>({108, 90, 91, 72}, kNoKey),
    Row<12>({108, 90, 71, 72}, kNoKey),
    Row<12>({108, 89, 90, 71, 72}, kNoKey),
    Row<12>({107, 88, 89, 71, 72}, kNoKey),
    Row<12>({106, 107, 87, 88, 89, 70, 71, 72}, kNoKey),
    Row<12>({105, 106, 87, 88, 70, 72}, kNoKey),
    Row<12>({124, 105, 86, 87, 88, 70, 71, 72}, kNoKey),
    Row<12>({123, 84, 85, 69, 70, 71, 72, 86, 102}, kNoKey),
    Row<12>({122, 63, 64, 65, 68, 66, 67, 50, 51}, kNoKey),
    Row<12>({121, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51}, kNoKey),
    Row<12>({51, 21, 22, 23, 24, 48, 49, 50, 120}, kNoKey),
}};

// The envelope climbs from 0 to 255 at index 24 and then falls back to 0 at index 88. A twinkling
// key therefore brightens quickly and dims slowly.
constexpr uint8_t kFadeHead[] = {
    0,   4,   8,   14,  22,  33,  45,  61,  77,  84,  100, 110, 120, 130, 140, 150, 158, 166,
    175, 182, 191, 204, 220, 234, 255, 248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182,
    176, 170, 164, 158, 152, 146, 140, 134, 129, 124, 119, 114, 109, 104, 99,  94,  89,  85,
    81,  77,  73,  69,  65,  61,  57,  53,  49,  45,  42,  39,  36,  33,  30,  27,  24,  22,
    20,  18,  16,  14,  12,  10,  9,   8,   7,   6,   5,   4,   3,   2,   2,   1,   0,
};
static_assert(std::size(kFadeHead) == 89);

// A symmetric rise from 22 to 255 and back again. Keys driven by it never go fully dark.
constexpr std::array<uint8_t, kHalfBreathLength> kHalfBreath = {
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,  77,  81,
    85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152, 158, 164, 170, 176,
    182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255, 255, 248, 241, 234, 227, 220,
    213, 206, 200, 194, 188, 182, 176, 170, 164, 158, 152, 146, 140, 134, 129, 124, 119, 114,
    109, 104, 99,  94,  89,  85,  81,  77,  73,  69,  65,  61,  57,  53,  49,  45,  42,  39,
    36,  33,  30,  27,  24,  22,
};

// A hue offset for every row of each column, indexed [column][row] like the matrix.
constexpr std::array<std::array<uint8_t, kRows>, kColumns> kColumnHueOffsets = {{
    {72, 52, 32, 12, 182, 162},  {72, 52, 32, 12, 182, 162}, {120, 100, 80, 60, 40, 20},
    {92, 82, 72, 62, 52, 42},    {160, 140, 120, 100, 80, 60}, {80, 70, 60, 50, 20, 10},
    {90, 30, 0, 160, 130, 100},  {50, 30, 10, 180, 160, 140}, {32, 22, 12, 2, 182, 172},
    {120, 100, 80, 60, 40, 20},  {20, 5, 185, 170, 155, 140}, {60, 35, 15, 180, 155, 130},
    {120, 110, 100, 90, 80, 70}, {192, 162, 132, 102, 72, 32}, {80, 70, 60, 50, 20, 10},
    {100, 95, 90, 85, 80, 75},   {90, 80, 70, 60, 50, 40},    {140, 110, 80, 50, 20, 180},
    {70, 55, 40, 25, 10, 190},   {120, 100, 80, 60, 40, 20},  {92, 82, 72, 62, 52, 42},
    {60, 50, 40, 30, 20, 10},    {192, 162, 132, 102, 72, 32},
}};

// Stage 0 of DrawConverge lights one row per frame, starting from the outer keys and moving
// inward. The three empty rows at the end give frames that only fade.
const std::array<std::array<uint8_t, kConvergePlaces>, kConvergeRows> kConverge = {{
    Row<6>({0, 115}, kNoKey),
    Row<6>({1, 114}, kNoKey),
    Row<6>({2, 113}, kNoKey),
    Row<6>({3, 112, 21, 58}, kNoKey),
    Row<6>({4, 110, 22, 96}, kNoKey),
    Row<6>({5, 109, 23, 95}, kNoKey),
    Row<6>({6, 24, 42, 37}, kNoKey),
    Row<6>({7, 25, 94, 43, 75}, kNoKey),
    Row<6>({8, 26, 93, 44, 62}, kNoKey),
    Row<6>({27, 92, 45, 74, 28, 91}, kNoKey),
    Row<6>({46, 73, 29, 90, 47, 72}, kNoKey),
    Row<6>({30, 89, 51, 68, 71, 47}, kNoKey),
    Row<6>({91, 27, 90, 28, 89, 29}, kNoKey),
    Row<6>({68, 30, 47, 51, 27, 71}, kNoKey),
    Row<6>({28, 91, 29, 90, 50, 69}, kNoKey),
    Row<6>({71, 48, 70, 49, 69, 50}, kNoKey),
    Row<6>({48, 70, 49, 50}, kNoKey),
    Row<6>({}, kNoKey), Row<6>({}, kNoKey), Row<6>({}, kNoKey),
}};

// Stage 1 of DrawConverge cycles through these pairs by step modulo kConvergePairs.
constexpr std::array<std::array<uint8_t, 2>, kConvergePairs> kConvergePairData = {{
    {27, 91}, {28, 90}, {29, 89}, {30, 68}, {51, 47}, {71, 27}, {90, 28}, {90, 29},
    {89, 30}, {68, 51}, {47, 71}, {48, 70}, {49, 69}, {50, 48}, {70, 49}, {49, 70},
}};

// Ticks per frame by Speed 0-4, and the modes that use each row.
struct ThresholdRow {
    std::array<uint8_t, 2> modes;  // 255: no mode
    // Ticks per frame, indexed by speed after it is clamped to 4.
    std::array<uint8_t, 5> ticks;
};
// The first row that names the mode wins. Modes 15 and 17 slow from 5 to 1 tick as the speed
// rises. Modes 16 and 18 stay at 4 whatever the speed.
constexpr ThresholdRow kThresholdRows[] = {
    {{15, 17}, {5, 4, 3, 2, 1}},
    {{16, 18}, {4, 4, 4, 4, 4}},
    {{21, 255}, {2, 2, 2, 2, 2}},  // music: every second tick whatever the speed
};
// Modes that are not listed use these values. Speed 0 waits 8 ticks and speed 4 waits 0.
constexpr std::array<uint8_t, 5> kDefaultThresholds = {8, 5, 3, 1, 0};

const BandGroups kBands5 = {{2, 3, 3, 4, 5, 7}};
const BandGroups kBands6 = {{2, 2, 3, 4, 5, 5}};

}  // namespace

const ColumnMatrix& ColumnMatrixTable() { return kColumnMatrix; }
const std::array<std::array<uint8_t, kRingPlaces>, kRingBands>& RingBandTable() { return kRingBandData; }

// Built once, on the first call. The 82 path keys are followed by kNoKey up to kOrderLength, so
// the renderers can walk all 126 places and skip the padding.
const std::array<uint8_t, kOrderLength>& PathOrderTable() {
    static const std::array<uint8_t, kOrderLength> table = [] {
        std::array<uint8_t, kOrderLength> t{};
        t.fill(kNoKey);
        std::copy(std::begin(kPath), std::end(kPath), t.begin());
        return t;
    }();
    return table;
}

const std::array<uint8_t, kOrderLength>& SerpentineOrderTable() {
    static const std::array<uint8_t, kOrderLength> table = [] {
        std::array<uint8_t, kOrderLength> t{};
        t.fill(kNoKey);
        std::copy(std::begin(kSerpentine), std::end(kSerpentine), t.begin());
        return t;
    }();
    return table;
}

const std::array<std::array<uint8_t, kDiagonalPlaces>, kDiagonals>& DiagonalTable() { return kDiagonalTable; }

// The static_assert above makes the source exactly kPathKeys long, so the copy fills every place.
const std::array<uint8_t, kPathKeys>& RandomOrderTable() {
    static const std::array<uint8_t, kPathKeys> table = [] {
        std::array<uint8_t, kPathKeys> t{};
        std::copy(std::begin(kRandomOrder), std::end(kRandomOrder), t.begin());
        return t;
    }();
    return table;
}

const std::array<std::array<uint8_t, kSweepPlaces>, kSweepRows>& SweepTable() { return kSweep; }

// The 89 envelope values are copied in, and any further places stay 0. kFadeEnvelopeLength has to
// be at least 89 for the copy to fit.
const std::array<uint8_t, kFadeEnvelopeLength>& FadeEnvelopeTable() {
    static const std::array<uint8_t, kFadeEnvelopeLength> table = [] {
        std::array<uint8_t, kFadeEnvelopeLength> t{};
        std::copy(std::begin(kFadeHead), std::end(kFadeHead), t.begin());
        return t;
    }();
    return table;
}

const std::array<uint8_t, kHalfBreathLength>& HalfBreathTable() { return kHalfBreath; }
const std::array<std::array<uint8_t, kRows>, kColumns>& ColumnHueOffsetTable() { return kColumnHueOffsets; }
const std::array<std::array<uint8_t, kConvergePlaces>, kConvergeRows>& ConvergeTable() { return kConverge; }
const std::array<std::array<uint8_t, 2>, kConvergePairs>& ConvergePairTable() { return kConvergePairData; }

// For example, mode 17 at speed 9 is clamped to speed 4 and gives 1. Mode 21 gives 2 at any speed.
// An unlisted mode at speed 0 gives 8. The 255 check stops a mode of 255 from matching a
// placeholder.
unsigned ModeThreshold(unsigned mode, unsigned speed) {
    const unsigned s = std::min(speed, 4u);
    for (const ThresholdRow& row : kThresholdRows)
        for (uint8_t m : row.modes)
            if (m != 255 && m == mode) return row.ticks[s];
    return kDefaultThresholds[s];
}

const BandGroups& BandGroupsStyle5() { return kBands5; }
const BandGroups& BandGroupsStyle6() { return kBands6; }

// Scans column by column and returns the first place that holds the key. A key that is out of
// range or not in the matrix gets a default-constructed MatrixPlace.
MatrixPlace FindInMatrix(unsigned key) {
    if (key >= unsigned(kKeys)) return {};
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r)
            if (kColumnMatrix[size_t(c)][size_t(r)] == key) return {c, r};
    return {};
}

uint8_t MatrixKey(int column, int row) {
    // A place outside the matrix reads as kEmpty, the same as a gap, so callers need no separate
    // bounds check.
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return kEmpty;
    return kColumnMatrix[size_t(column)][size_t(row)];
}

uint8_t MapRingKey(unsigned key) {
    // A 256-entry lookup, built once, marking every key that appears in kPath.
    static const std::array<bool, 256> onPath = [] {
        std::array<bool, 256> t{};
        for (uint8_t k : kPath) t[k] = true;
        return t;
    }();
    // A key on the path comes back unchanged, and any other key, including values of 256 or more,
    // becomes kNoKey.
    return key < 256 && onPath[key] ? uint8_t(key) : kNoKey;
}

}  // namespace quorix::kbfx
