#pragma once
// The keyboard light engine's constant tables: the physical layout as key indexes (column
// matrix, ring bands, path, serpentine and diagonal orders, sweep rows, converge rows and
// pairs), the envelopes and hue offsets, the ticks-per-frame table and the music band groups.
// 255 and 170 mark an empty place.

#include <array>
#include <cstdint>
#include <span>

namespace quorix::kbfx {

inline constexpr int kKeys = 170;           // key indexes 0..169
inline constexpr uint8_t kNoKey = 170;      // empty place in the orders and sweep rows
inline constexpr uint8_t kEmpty = 255;      // empty place in the matrix, bands, diagonals
inline constexpr int kColumns = 23;
inline constexpr int kRows = 6;
inline constexpr int kRingBands = 12;
inline constexpr int kRingPlaces = 12;
inline constexpr int kOrderLength = 126;    // path and serpentine orders
inline constexpr int kPathKeys = 82;        // the keys of the path order
inline constexpr int kDiagonals = 23;
inline constexpr int kDiagonalPlaces = 7;
inline constexpr int kSweepRows = 52;
inline constexpr int kSweepPlaces = 12;
inline constexpr int kFadeEnvelopeLength = 192;
inline constexpr int kHalfBreathLength = 96;
inline constexpr int kConvergeRows = 20;
inline constexpr int kConvergePlaces = 6;
inline constexpr int kConvergePairs = 16;
inline constexpr int kAudioLevels = 25;
inline constexpr int kAudioBands = 6;

using ColumnMatrix = std::array<std::array<uint8_t, kRows>, kColumns>;

const ColumnMatrix& ColumnMatrixTable();                                         // [column][row]
const std::array<std::array<uint8_t, kRingPlaces>, kRingBands>& RingBandTable();
const std::array<uint8_t, kOrderLength>& PathOrderTable();
const std::array<uint8_t, kOrderLength>& SerpentineOrderTable();
const std::array<std::array<uint8_t, kDiagonalPlaces>, kDiagonals>& DiagonalTable();
const std::array<uint8_t, kPathKeys>& RandomOrderTable();   // positions in the path order
const std::array<std::array<uint8_t, kSweepPlaces>, kSweepRows>& SweepTable();
const std::array<uint8_t, kFadeEnvelopeLength>& FadeEnvelopeTable();
const std::array<uint8_t, kHalfBreathLength>& HalfBreathTable();
const std::array<std::array<uint8_t, kRows>, kColumns>& ColumnHueOffsetTable();  // [column][row]
const std::array<std::array<uint8_t, kConvergePlaces>, kConvergeRows>& ConvergeTable();
const std::array<std::array<uint8_t, 2>, kConvergePairs>& ConvergePairTable();

// Ticks (elapsed milliseconds) per frame of a light mode at Speed 0-4. A frame is drawn
// every max(threshold, 1) ticks. Modes without a row use the first row.
unsigned ModeThreshold(unsigned mode, unsigned speed);

// The music bands of styles 5 and 6: consecutive groups of levels, each summed and / 3.
struct BandGroups {
    std::array<uint8_t, kAudioBands> sizes;
};
const BandGroups& BandGroupsStyle5();  // 2, 3, 3, 4, 5, 7 (levels 0-23)
const BandGroups& BandGroupsStyle6();  // 2, 2, 3, 4, 5, 5 (levels 0-20)

// Where a key sits in the column matrix: the first column, then the first row, that holds it.
struct MatrixPlace {
    int column = -1, row = -1;
    bool Valid() const { return column >= 0; }
};
MatrixPlace FindInMatrix(unsigned key);
// The key at (column, row), or kEmpty outside the matrix.
uint8_t MatrixKey(int column, int row);
// The key when it occurs in the path order, else kNoKey.
uint8_t MapRingKey(unsigned key);

}  // namespace quorix::kbfx
