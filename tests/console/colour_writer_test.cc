// The colour-code writer and HexToInt on the console model.
#include "console/colour_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/screen_check.h"
#include "support/scripted_device.h"

namespace duskmire {
namespace {

using testing::CheckSpan;
using testing::RowText;
using testing::Span;

TEST(HexToIntTest, Table) {
  struct Case {
    const char* text;
    std::int32_t want;
  };
  const Case cases[] = {
      {"", 0},
      {"0A", 10},
      {"1f", 31},  // lower case is accepted here
      {"FF", 255},
      {"7FFFFFFF", 0x7FFFFFFF},
      {"FFFFFFFF", -1},           // the same as a bad digit
      {"123456789", 0x23456789},  // the ninth digit from the right adds nothing
      {"G", -1},
      {"1G", -1},
      {"X00000001", -1},  // a bad character beyond the eighth still counts
      {" 1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(HexToInt(c.text), c.want) << "text \"" << c.text << "\"";
}

struct WriterCase {
  const char* note;
  const char* text;
  std::uint8_t line_ends;
  std::vector<Span> shown;  // on row 1 unless given
  std::uint8_t attr_after;
  int cursor_col, cursor_row;
};

TEST(WriteColoredTest, Table) {
  const WriterCase cases[] = {
      {"a status text in three colours",
       "  `02Adding to `0A3RDPARTY.DAT`02 file...",
       0,
       {{1, 1, "  ", 0x07},
        {3, 1, "Adding to ", 0x02},
        {13, 1, "3RDPARTY.DAT", 0x0A},
        {25, 1, " file...", 0x02}},
       0x02,
       33,
       1},
      {"two line ends", "`0Fab", 2, {{1, 1, "ab", 0x0F}}, 0x0F, 1, 3},
      {"empty text writes no line ends", "", 5, {}, 0x07, 1, 1},
      {"lower-case digit is no code", "`0a", 0, {{1, 1, "`0a", 0x07}}, 0x07, 4, 1},
      {"backquote next-to-last", "x`0", 0, {{1, 1, "x`0", 0x07}}, 0x07, 4, 1},
      {"backquote last", "x`", 0, {{1, 1, "x`", 0x07}}, 0x07, 3, 1},
      {"two backquotes", "``0Fz", 0, {{1, 1, "`", 0x07}, {2, 1, "z", 0x0F}}, 0x0F, 3, 1},
      {"only a code", "`0F", 2, {{1, 1, " ", 0x07}}, 0x0F, 1, 3},
      {"blink and background", "`CEq", 0, {{1, 1, "q", 0xCE}}, 0xCE, 2, 1},
  };
  for (const WriterCase& c : cases) {
    ScriptedDevice device;
    Console con(device);
    con.TextAttr = 0x07;
    con.ClearScreen();
    WriteColored(con, c.text, c.line_ends);
    for (const Span& s : c.shown) EXPECT_EQ(CheckSpan(con.screen(), s), "") << c.note;
    EXPECT_EQ(con.TextAttr, c.attr_after) << c.note;
    EXPECT_EQ(con.screen().cursor_col, c.cursor_col) << c.note;
    EXPECT_EQ(con.screen().cursor_row, c.cursor_row) << c.note;
  }
}

// ShownLength counts what WriteColored shows: checked against the cells it writes.
TEST(ShownLengthTest, CountsTheCharactersWriteColoredShows) {
  struct Case {
    const char* text;
    std::size_t shown;
  };
  const Case cases[] = {
      {"", 0},          {"`0F", 0},
      {"`0F`02", 0},    {"`0a", 3},  // lower case: no code
      {"x`0", 3},                    // too short for a code
      {"``0Fz", 2},                  // the first backquote is shown
      {"`0G`0F", 3},                 // G is no digit
      {"`02<MORE>", 6}, {"  `021.  Path To IGM        : `0A", 27},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownLength(c.text), c.shown) << c.text;
    ScriptedDevice device;
    Console con(device);
    con.ClearScreen();
    WriteColored(con, c.text, 0);
    EXPECT_EQ(con.screen().cursor_col, 1 + static_cast<int>(c.shown)) << c.text;
  }
}

TEST(WriteColoredTest, LastColourCarriesIntoTheNextCall) {
  ScriptedDevice device;
  Console con(device);
  con.ClearScreen();
  WriteColored(con, "a`0B", 0);
  WriteColored(con, "b", 0);
  EXPECT_EQ(CheckSpan(con.screen(), {2, 1, "b", 0x0B}), "");
}

}  // namespace
}  // namespace duskmire
