// The help pages as the sysop sees them, read off the console model while the program waits
// at each "<MORE>", and the two keys it takes to leave.
//
// The expected screens are written out here by hand, row by row as runs of text in one
// attribute, from what each colour code does: they do not come from the help's own tables.

#include "help/help.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/screen_check.h"
#include "support/scripted_device.h"
#include "support/typing_device.h"

namespace duskmire {
namespace {

using testing::RowText;
using testing::TypingDevice;

constexpr std::uint8_t kGreen = 0x02;
constexpr std::uint8_t kRed = 0x04;
constexpr std::uint8_t kLight = 0x0A;  // light green
constexpr std::uint8_t kCyan = 0x0B;   // light cyan
constexpr std::uint8_t kWhite = 0x0F;
// The attribute in force when the help is called: yellow on blue, unlike every colour the
// help sets, so that each cell shows whether it was blanked by the clear or written later.
constexpr std::uint8_t kEntry = 0x1E;

struct Run {
  std::uint8_t attr;
  std::string text;
};

// One screen row: its runs from column 1, then blanks in `blank` up to column 80.
struct Row {
  std::uint8_t blank;
  std::vector<Run> runs;
};

// 38 dashes and 37 equals signs, alternating, a dash at either end.
std::string Rule() {
  std::string rule;
  for (int i = 0; i < 75; ++i) rule += i % 2 ? '=' : '-';
  return rule;
}

// Page 1 on a screen cleared in kEntry. The two blanks that open a text take the colour the
// text before left in force.
std::vector<Row> Page1Rows() {
  const Row empty{kEntry, {}};
  return {
      {kEntry, {{kEntry, "  "}, {kGreen, "Duskmire -  "}, {kWhite, "Installation Help"}}},
      {kEntry, {{kLight, Rule()}}},
      {kEntry,
       {{kLight, "  "},
        {kGreen, "This guide is here in order to help you with the installation for "},
        {kLight, "Duskmire"}}},
      {kEntry, {{kLight, "  "}, {kGreen, "by "}, {kLight, "Quillon"}, {kGreen, "."}}},
      empty,
      {kEntry,
       {{kGreen, "  "},
        {kWhite, "Path To IGM "},
        {kGreen, "- This is the path where Duskmire will locate the"}}},
      {kEntry,
       {{kGreen, "  files it requires to operate properly.  Since "},
        {kRed, "LORD"},
        {kGreen, " executes IGM's"}}},
      {kEntry,
       {{kGreen, "  from it's own directory, this path is "}, {kCyan, "required"}, {kGreen, "."}}},
      empty,
      {kEntry,
       {{kGreen, "  "},
        {kWhite, "Path To LORD "},
        {kGreen, "- This is the path to your "},
        {kRed, "LORD"},
        {kGreen, " files.  This is"}}},
      {kEntry,
       {{kGreen, "  where the PLAYER.DAT and other files required by "},
        {kLight, "Duskmire"},
        {kGreen, " are"}}},
      {kEntry, {{kGreen, "  obtained, and thus is "}, {kCyan, "required"}, {kGreen, "."}}},
      {kEntry,
       {{kGreen, "  The above two may be left blank if, and only if, "},
        {kLight, "Duskmire"},
        {kGreen, " is"}}},
      {kEntry, {{kGreen, "  installed into the main "}, {kRed, "LORD"}, {kGreen, " directory!"}}},
      empty,
      {kEntry,
       {{kGreen, "  "},
        {kWhite, "Password for IGM "},
        {kGreen, "- This is just a password for entrance to the IGM."}}},
      {kEntry,
       {{kGreen, "  If left blank, then the user will not be prompted for a password to enter"}}},
      {kEntry, {{kGreen, "  "}, {kLight, "Duskmire"}, {kGreen, "."}}},
      empty,
      {kEntry,
       {{kGreen, "  "},
        {kWhite, "Murk Fights to Add "},
        {kGreen, "- This is the number of additional fights the player"}}},
      {kEntry,
       {{kGreen, "  may have in "},
        {kLight, "Duskmire"},
        {kGreen, ".  Default is "},
        {kLight, "5"},
        {kGreen, " fights, but can be any"}}},
      {kEntry,
       {{kGreen, "  number up to "},
        {kLight, "32767"},
        {kGreen, ".  If set to 0, the player will only be able to use"}}},
      {kEntry,
       {{kGreen, "  up to their number of Forest Fights in "},
        {kLight, "Duskmire"},
        {kGreen, "."}}},
      empty,
  };
}

// Page 2, from the old prompt row down. Its first row keeps the blanks of the clear past the
// six erased prompt cells; every later row was scrolled in while green was in force.
std::vector<Row> Page2Rows() {
  const Row empty{kGreen, {}};
  const Row file_name{kGreen, {{kGreen, "  3RDPARTY.DAT file."}}};
  return {
      {kEntry,
       {{kGreen, "  "},
        {kWhite, "Show Intro Screen "},
        {kGreen, "- Whether or not to show the Introduction Screen"}}},
      {kGreen, {{kGreen, "  at entrance of "}, {kLight, "Duskmire"}, {kGreen, "."}}},
      empty,
      {kGreen,
       {{kGreen, "  "},
        {kWhite, "Install IGM "},
        {kGreen, "- Installs "},
        {kLight, "Duskmire"},
        {kGreen, ", and makes the addition to your"}}},
      file_name,
      empty,
      {kGreen,
       {{kGreen, "  "},
        {kWhite, "Un-Install IGM "},
        {kGreen, "- Removes "},
        {kLight, "Duskmire"},
        {kGreen, ", and removes it's entry from"}}},
      file_name,
      empty,
      {kGreen,
       {{kGreen, "  "},
        {kWhite, "Quit Setup Program "},
        {kGreen, "- Exits the Installation/Setup Program."}}},
      empty,
  };
}

// The bottom row while a pause waits, and after it has wiped its prompt.
Row Prompt(std::uint8_t rest) {
  return {rest, {{kGreen, "<MORE>"}}};
}
Row WipedPrompt(std::uint8_t rest) {
  return {rest, {{kGreen, "      "}}};
}

// Page 1 with the first prompt: rows 1 to 24, the prompt on row 25.
std::vector<Row> FirstPause() {
  std::vector<Row> rows = Page1Rows();
  rows.push_back(Prompt(kEntry));
  return rows;
}

// Page 2 has scrolled page 1 up by 11 rows: page 1's rows 12 to 24 stay on top, then page 2's
// 11 rows and the second prompt.
std::vector<Row> SecondPause(const Row& prompt) {
  std::vector<Row> page1 = Page1Rows();
  std::vector<Row> rows(page1.begin() + 11, page1.end());
  for (Row& r : Page2Rows()) rows.push_back(std::move(r));
  rows.push_back(prompt);
  return rows;
}

// Empty when `screen` holds `rows` (all 25) cell for cell, text and attribute; otherwise
// where the first difference is, with the row as shown.
std::string Compare(const Screen& screen, const std::vector<Row>& rows) {
  if (rows.size() != kRows) return "expected screen has " + std::to_string(rows.size()) + " rows";
  for (int row = 1; row <= kRows; ++row) {
    std::vector<Cell> want(kColumns, Cell{' ', rows[row - 1].blank});
    std::size_t col = 0;
    for (const Run& run : rows[row - 1].runs) {
      for (char c : run.text) {
        if (col == kColumns) return "expected row " + std::to_string(row) + " is too wide";
        want[col++] = Cell{static_cast<std::uint8_t>(c), run.attr};
      }
    }
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& got = screen.at(c, row);
      const Cell& exp = want[c - 1];
      if (got == exp) continue;
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "row %d col %d holds '%c' in %02Xh, want '%c' in %02Xh; row reads \"%s\"", row,
                    c, got.ch, got.attr, exp.ch, exp.attr, RowText(screen, row).c_str());
      return buf;
    }
  }
  return {};
}

// The device keeps what was on show each time the program blocked for a key, that is, sat
// idle at a pause with nothing waiting: looks()[0] at the first pause, looks()[1] at the
// second. Each batch of keys arrives at such a block; a block with no batch left runs the
// script dry (ScriptExhausted).
TEST(ShowHelp, ShowsBothPagesCellByCell) {
  TypingDevice device;
  device.Keys("ab");
  Console con(device);
  // Leftovers of the menu, which the clear must wipe.
  con.TextAttr = 0x70;
  con.MoveCursor(ScreenColumn(10), ScreenRow(5));
  con.Write("menu text");
  con.MoveCursor(ScreenColumn(1), ScreenRow(25));
  con.Write("bottom row");
  con.TextAttr = kEntry;

  ShowHelp(con);

  ASSERT_EQ(device.looks().size(), 2u);
  const Screen& first = device.looks()[0].screen;
  EXPECT_EQ(Compare(first, FirstPause()), "");
  // The cursor waits just past the prompt.
  EXPECT_EQ(first.cursor_col, 7);
  EXPECT_EQ(first.cursor_row, 25);

  const Screen& second = device.looks()[1].screen;
  EXPECT_EQ(Compare(second, SecondPause(Prompt(kGreen))), "");
  EXPECT_EQ(second.cursor_col, 7);
  EXPECT_EQ(second.cursor_row, 25);

  // On return the second prompt is wiped and the cursor stands where it began.
  EXPECT_EQ(Compare(con.screen(), SecondPause(WipedPrompt(kGreen))), "");
  EXPECT_EQ(con.screen().cursor_col, 1);
  EXPECT_EQ(con.screen().cursor_row, 25);
  EXPECT_EQ(con.TextAttr, kGreen);
}

// Every text fits the 80-column screen with room to spare: at most 76 characters once its
// colour codes (a backquote and two upper-case hexadecimal digits) are taken out.
TEST(ShowHelp, NoTextIsWiderThan76) {
  auto visible = [](std::string_view text) {
    auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '`' && i + 2 < text.size() && digit(text[i + 1]) && digit(text[i + 2])) {
        i += 2;
      } else {
        ++n;
      }
    }
    return n;
  };
  std::vector<HelpLine> all(kHelpPage1.begin(), kHelpPage1.end());
  all.insert(all.end(), kHelpPage2.begin(), kHelpPage2.end());
  for (const HelpLine& line : all) {
    EXPECT_LE(visible(line.text), 76u) << line.text;
  }
}

// Key scripts of support/typing_device.h.
struct ExitCase {
  const char* name;
  const char* ahead;               // typed while page 1 is written
  const char* at_first;            // arrives at the first pause: the first key ends it, the rest
                                   // were typed while page 2 is written
  const char* at_second;           // arrives at the second pause
  std::vector<std::uint8_t> left;  // what the menu reads afterwards
};

// Leaving takes exactly two keys, one per pause, whatever was typed ahead; the key that
// ends the second pause is still waiting for the menu, and nothing else is.
TEST(ShowHelp, LeavingTakesOneKeyPerPause) {
  const std::vector<ExitCase> cases = {
      {"one plain key each", "", "a", "b", {'b'}},
      {"menu keys typed ahead on both pages", "HQ1<Esc>", " QI<Esc>", "Q", {'Q'}},
      {"extended keys typed ahead", "<Up><Down>", "x<Down>", "y", {'y'}},
      // Both halves of the key that ended the first pause go when the second begins.
      {"extended key ends the first pause", "", "<Up>", "y", {'y'}},
      {"extended key ends the second pause", "", "x", "<F1>", {0, 59}},
      {"Esc typed ahead and ending both pauses", "<Esc>", "<Esc><Esc>", "<Esc>", {27}},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TypingDevice device;
    device.Waiting(c.ahead);
    device.Burst(c.at_first);
    device.Burst(c.at_second);
    Console con(device);
    con.TextAttr = kEntry;

    EXPECT_NO_THROW(ShowHelp(con));

    EXPECT_EQ(device.looks().size(), 2u);
    std::vector<std::uint8_t> left;
    while (con.KeyWaiting()) left.push_back(con.ReadKey());
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
}  // namespace duskmire
