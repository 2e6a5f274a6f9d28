// The rows a window of fewer than 25 rows shows: which, and the screen moved to its top.
#include "console/screen_view.h"

#include <gtest/gtest.h>

namespace duskmire {
namespace {

TEST(ScreenViewTest, ASmallWindowFollowsTheCursor) {
  struct Case {
    int cursor_row, rows, top;
  };
  const Case cases[] = {
      {1, 25, 1},    // the whole screen fits
      {25, 25, 1},   //
      {25, 30, 1},   // and in a taller window
      {1, 24, 1},    // rows 1..24 while the cursor is among them
      {24, 24, 1},   //
      {25, 24, 2},   // the 24 rows ending at the cursor's row
      {25, 10, 16},  //
      {11, 10, 2},   //
      {3, 1, 3},     // a one-row window shows the cursor's row
      {3, 0, 3},     // no rows at all count as one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ViewTopRow(c.cursor_row, c.rows), c.top)
        << "cursor row " << c.cursor_row << ", " << c.rows << " rows";
  }
}

TEST(ScreenViewTest, TheRowsFromTheTopMoveUpWithTheCursor) {
  Screen screen;
  for (int row = 1; row <= kRows; ++row) {
    screen.at(1, row) = Cell{static_cast<std::uint8_t>('A' + row - 1), 0x1E};
    screen.at(kColumns, row) = Cell{'z', static_cast<std::uint8_t>(row)};
  }
  screen.cursor_col = 7;
  screen.cursor_row = 25;
  screen.cursor_shape = 0x0006;
  Screen view;
  view.at(1, 25) = Cell{'?', 0x4F};  // whatever the room held before
  MoveRowsToTop(screen, 3, view);
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(view.at(1, row), screen.at(1, row + 2)) << "row " << row;
    EXPECT_EQ(view.at(kColumns, row), screen.at(kColumns, row + 2)) << "row " << row;
  }
  for (int row = 24; row <= 25; ++row) {
    EXPECT_EQ(view.at(1, row), Cell{}) << "below the screen's end, row " << row;
    EXPECT_EQ(view.at(kColumns, row), Cell{}) << "below the screen's end, row " << row;
  }
  EXPECT_EQ(view.cursor_row, 23);
  EXPECT_EQ(view.cursor_col, 7);
  EXPECT_EQ(view.cursor_shape, 0x0006);
}

}  // namespace
}  // namespace duskmire
