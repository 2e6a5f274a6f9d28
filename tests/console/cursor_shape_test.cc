// BIOS cursor shapes as the lines they cover, a terminal's look and a console's percentage.
#include "console/cursor_shape.h"

#include <gtest/gtest.h>

namespace duskmire {
namespace {

TEST(CursorShapeTest, Table) {
  using enum CursorLook;
  struct Case {
    std::uint16_t shape;
    int lines;
    CursorLook look;
    unsigned percent;
  };
  const Case cases[] = {
      {0x0607, 2, kUnderline, 25},  // the BIOS's start-up shape
      {0x0506, 2, kUnderline, 25},  // the field editor's underline (insert mode)
      {0x0006, 7, kBlock, 88},      // the field editor's block (overwrite mode)
      {0x0007, 8, kBlock, 100},     // the full cell
      {0x0707, 1, kUnderline, 13},  // one line
      {0x0407, 4, kBlock, 50},      // the thinnest block
      {0x0507, 3, kUnderline, 38},  // the thickest underline
      {0x2607, 0, kHidden, 0},      // bit 5 of the first line hides the cursor
      {0x2000, 0, kHidden, 0},      //
      {0x0700, 0, kHidden, 0},      // a first line below the last: none, as on a VGA
      {0x000F, 8, kBlock, 100},     // lines past the eighth are the last one
      {0x0A0F, 1, kUnderline, 13},  //
      {0xC607, 2, kUnderline, 25},  // bits 6 and 7 of a line do not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "shape " << std::hex << c.shape);
    EXPECT_EQ(CursorLines(c.shape), c.lines);
    EXPECT_EQ(LookOf(c.shape), c.look);
    EXPECT_EQ(CursorPercent(c.shape), c.percent);
  }
}

}  // namespace
}  // namespace duskmire
