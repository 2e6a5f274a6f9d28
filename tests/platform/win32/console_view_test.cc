// The arithmetic of the console view: which rows a small window shows, and the cursor size
// of a BIOS cursor shape.
#include "platform/win32/console_view.h"

#include <gtest/gtest.h>

namespace duskmire {
namespace {

TEST(ConsoleViewTest, SmallWindowFollowsTheCursor) {
  struct Case {
    int cursor_row, height, top;
  };
  const Case cases[] = {
      {1, 25, 1},    // the whole screen fits
      {25, 25, 1},   //
      {1, 24, 1},    // rows 1..24 while the cursor is among them
      {24, 24, 1},   //
      {25, 24, 2},   // the 24 rows ending at the cursor's row
      {25, 10, 16},  //
      {11, 10, 2},   //
      {3, 1, 3},     // a one-row window shows the cursor's row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ViewTopRow(c.cursor_row, c.height), c.top)
        << "cursor row " << c.cursor_row << ", height " << c.height;
  }
}

TEST(ConsoleViewTest, CursorShapesBecomePercentages) {
  struct Case {
    unsigned shape, percent;
  };
  const Case cases[] = {
      {0x0607, 25},   // the BIOS's start-up shape: two lines
      {0x0506, 25},   // the field editor's underline (insert mode)
      {0x0006, 88},   // the field editor's block (overwrite mode): seven of eight lines
      {0x0007, 100},  // the full cell
      {0x0707, 13},   // one line
      {0x2607, 0},    // bit 5 of the first line hides the cursor
      {0x2000, 0},    //
      {0x0700, 0},    // a first line below the last shows none on a VGA
      {0x000F, 100},  // lines beyond the eighth are the last one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CursorPercent(c.shape), c.percent) << std::hex << "shape " << c.shape;
  }
}

}  // namespace
}  // namespace duskmire
