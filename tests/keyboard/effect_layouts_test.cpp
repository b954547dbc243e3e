/*
 * Checks the fixed layout tables that the lighting effects read. Every cell of the LED matrix, the
 * LED and snake orders, and the ring, ripple, stripe and script tables must be either a key or
 * that table's empty mark, and a few chosen entries must hold set values. A second test looks keys
 * up in the matrix, both by key number and by cell.
 */
#include "keyboard/effect_layouts.h"

#include <gtest/gtest.h>

namespace zarvix::keyboard {
namespace {

using lighting::kKeyColourCount;

TEST(LayoutTablesTest, EveryCellIsAKeyOrAnEmptyMark) {
  // The effects index 170-entry arrays with these cells: anything else must be an empty mark.
  auto keyOr = [](int cell, int empty) { return isKey(cell) || cell == empty; };
  for (const auto& column : LedMatrix)
    for (auto cell : column) EXPECT_TRUE(keyOr(cell, kNoKey)) << int(cell);
  // LedOrder and SnakeOrder are walked over kKeyColourCount entries, so both must be at least that
  // long.
  for (int i = 0; i < lighting::kKeyColourCount; ++i) {
    EXPECT_TRUE(keyOr(LedOrder[std::size_t(i)], kNoKey)) << i;
    EXPECT_TRUE(keyOr(SnakeOrder[std::size_t(i)], kNoKey)) << i;
  }
  EXPECT_EQ(LedOrder[106], 77);
  EXPECT_EQ(LedOrder[107], kNoKey);  // one past the end of a 170-entry array
  EXPECT_EQ(SnakeOrder[109], 105);
  EXPECT_EQ(SnakeOrder[169], 0);
  // The random picks are only bounded from above, at 111, and are not checked with isKey.
  for (auto pick : RandomKeyTable) EXPECT_LT(pick, 111);
  for (const auto& ring : RingTable)
    for (auto cell : ring) EXPECT_TRUE(keyOr(cell, kNoKey));
  for (const auto& path : RipplePaths)
    for (auto cell : path) EXPECT_TRUE(keyOr(cell, kNoKey));
  for (const auto& column : StripeTable)
    for (auto cell : column) EXPECT_TRUE(keyOr(cell, 255));
  for (const auto& row : ScriptRows)
    for (auto cell : row) EXPECT_TRUE(keyOr(cell, 255));
  EXPECT_EQ(StripeStart[137], 32);
  EXPECT_EQ(RipplePaths[51][8], 120);
  EXPECT_EQ(ScriptPairs[15][1], 53);
}

TEST(LayoutTablesTest, KeysAreFoundInTheMatrix) {
  int column = -1, row = -1;
  ASSERT_TRUE(findMatrixCell(51, column, row));
  EXPECT_EQ(column, 10);
  EXPECT_EQ(row, 2);
  // Key 170 lies past the last key and -4 is negative, so both lookups report failure instead of
  // finding a cell.
  EXPECT_FALSE(findMatrixCell(170, column, row));
  EXPECT_FALSE(findMatrixCell(-4, column, row));
  // Both the corner cell and column 23 of row 0 give kNoKey, while column 22, row 5 holds key 131.
  EXPECT_EQ(matrixKey(0, 0), kNoKey);
  EXPECT_EQ(matrixKey(23, 0), kNoKey);
  EXPECT_EQ(matrixKey(22, 5), 131);
}

}  // namespace
}  // namespace zarvix::keyboard
