#pragma once

// Where the keys sit on the keyboard, for the effects that move across it: the matrix
// of columns and rows, paths, rings, stripes and the scripted show. Every table uses
// the key index of the picture (0..169); 170 (or 255 where noted) marks an empty cell,
// and callers must skip any cell at or above kKeyColourCount.

#include "lighting/key_colour_list.h"

#include <array>
#include <cstdint>

namespace zarvix::keyboard {

inline constexpr int kMatrixColumns = 23;
inline constexpr int kMatrixRows = 6;
inline constexpr int kRingCount = 12;
inline constexpr int kRingCells = 12;
inline constexpr int kStripeCells = 7;  // 255 = empty
inline constexpr int kStripeStartCount = 138;
inline constexpr int kRandomKeyCount = 104;
inline constexpr int kScriptPairCount = 16;
inline constexpr int kScriptRowCount = 20;
inline constexpr int kScriptRowCells = 6;  // 255 = empty
inline constexpr int kRipplePathCount = 52;
inline constexpr int kRipplePathCells = 12;
inline constexpr int kLedOrderKeys = 126;  // the path effects walk only the key part
inline constexpr std::uint8_t kNoKey = 170;

extern const std::array<std::array<std::uint8_t, kMatrixRows>, kMatrixColumns> LedMatrix;
extern const std::array<std::uint8_t, lighting::kKeyColourCount> LedOrder;
extern const std::array<std::uint8_t, lighting::kKeyColourCount> SnakeOrder;
extern const std::array<std::array<std::uint8_t, kRingCells>, kRingCount> RingTable;
extern const std::array<std::array<std::uint8_t, kStripeCells>, kMatrixColumns> StripeTable;
// Cell k of column c starts at entry 6c + k (a column's seventh cell takes the next
// column's first value); the last column's seventh cell has no entry.
extern const std::array<std::uint8_t, kStripeStartCount> StripeStart;
// Indexes into LedOrder; a few land on its empty tail.
extern const std::array<std::uint8_t, kRandomKeyCount> RandomKeyTable;
extern const std::array<std::array<std::uint8_t, 2>, kScriptPairCount> ScriptPairs;
extern const std::array<std::array<std::uint8_t, kScriptRowCells>, kScriptRowCount> ScriptRows;
extern const std::array<std::array<std::uint8_t, kRipplePathCells>, kRipplePathCount> RipplePaths;

// True for a cell value that names a key of the picture.
constexpr bool isKey(int cell) { return cell >= 0 && cell < lighting::kKeyColourCount; }

// kNoKey outside the matrix.
std::uint8_t matrixKey(int column, int row);

// The cell of a key in LedMatrix; false when the key is not in it.
bool findMatrixCell(int key, int& column, int& row);

}  // namespace zarvix::keyboard
