// The presenter through a terminal emulator that nobody here wrote (libvterm): what the
// emulator shows after our bytes — characters, colours, cursor position, shape and
// visibility — that a frame sends only what changed, that blanks are cleared, erased and
// scrolled rather than written, and that random frames always end in the model's screen.
#include "platform/posix/terminal_presenter.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "base/cp437.h"
#include "console/screen.h"
#include "platform/posix/random_screens.h"
#include "support/vterm_screen.h"

namespace duskmire {
namespace {

using testing::Blank;
using testing::Put;
using testing::RandomEdits;
using testing::ScrollModel;
using testing::VtermScreen;

// The palette index the emulator holds for a cell's colour; -1 for the default colour.
int Index(const VTermColor& c) {
  return testing::PaletteIndex(c);
}
std::uint32_t Rgb(const VTermColor& c) {
  return testing::RgbOf(c);
}

// What a terminal of each colour mode shows for a PC attribute, as libvterm reports it.
struct Look {
  int fg = -1, bg = -1;  // palette indexes, or -2 for 24-bit colours
  std::uint32_t fg_rgb = 0xFFFFFFFFu, bg_rgb = 0xFFFFFFFFu;
  bool bold = false, blink = false;
};
Look Expected(std::uint8_t attr, ColourMode mode) {
  // PC colour n is ANSI colour ansi[n mod 8]; the VGA palette keeps brown brown.
  static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  static constexpr std::uint32_t vga[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  Look l;
  l.blink = attr & 0x80;
  switch (mode) {
    case ColourMode::kAnsi16:
      l.fg = ansi[fg & 7] + (fg >= 8 ? 8 : 0);
      l.bg = ansi[bg];
      break;
    case ColourMode::kLinux8:
      l.fg = ansi[fg & 7];
      l.bg = ansi[bg];
      l.bold = fg >= 8;
      break;
    case ColourMode::kTrueColour:
      l.fg = l.bg = -2;
      l.fg_rgb = vga[fg];
      l.bg_rgb = vga[bg];
      break;
  }
  return l;
}
Look Seen(const VTermScreenCell& c) {
  Look l;
  l.fg = Index(c.fg);
  l.bg = Index(c.bg);
  l.fg_rgb = Rgb(c.fg);
  l.bg_rgb = Rgb(c.bg);
  l.bold = c.attrs.bold;
  l.blink = c.attrs.blink;
  return l;
}

// The first cell (of columns 1..cols, rows 1..rows) where the emulator does not show what
// the model holds, and the cursor; empty when it shows the model. A blank shows only its
// background: its foreground, brightness and blink are not looked at.
std::string Difference(const VtermScreen& emu, const Screen& s, ColourMode mode, int cols,
                       int rows) {
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const Cell& want = s.at(col, row);
      const char32_t ch = Cp437ToUnicode(want.ch);
      const VTermScreenCell got = emu.At(col, row);
      const char32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
      const Look w = Expected(want.attr, mode), g = Seen(got);
      const bool blank = ch == U' ';
      const char* wrong = shown != ch                            ? "character"
                          : w.bg != g.bg || w.bg_rgb != g.bg_rgb ? "background"
                          : !blank && (w.fg != g.fg || w.fg_rgb != g.fg_rgb || w.bold != g.bold)
                              ? "foreground"
                          : !blank && w.blink != g.blink ? "blink"
                                                         : nullptr;
      if (wrong) {
        std::ostringstream what;
        what << "cell " << col << "," << row << " code " << int(want.ch) << " attr " << std::hex
             << int(want.attr) << ": " << wrong << " shown as " << std::dec << int(shown) << " fg "
             << g.fg << " bg " << g.bg;
        return what.str();
      }
    }
  }
  const auto want = std::make_pair(std::min(s.cursor_col, cols), std::min(s.cursor_row, rows));
  if (emu.Cursor() != want) {
    return "cursor at " + std::to_string(emu.Cursor().first) + "," +
           std::to_string(emu.Cursor().second);
  }
  return "";
}

TEST(TerminalPresenterTest, SixteenColoursAsTheEmulatorShowsThem) {
  const struct {
    std::uint8_t attr;
    int fg, bg;
    bool blink;
    const char* what;
  } cases[] = {
      {0x02, 2, 0, false, "green on black"},
      {0x0A, 10, 0, false, "light green: 90-97"},
      {0x0F, 15, 0, false, "bright white"},
      {0x1F, 15, 4, false, "white on blue: DOS blue is ANSI 4"},
      {0x4E, 11, 1, false, "yellow on red: DOS red is ANSI 1, yellow is bright ANSI 3"},
      {0x06, 3, 0, false, "brown is ANSI 3"},
      {0x03, 6, 0, false, "cyan is ANSI 6"},
      {0x79, 12, 7, false, "light blue on light grey"},
      {0x81, 4, 0, true, "blinking blue"},
      {0x02, 2, 0, false, "blink off again"},
  };
  Screen s = Blank();
  int col = 1;
  for (const auto& c : cases) Put(s, col++, 3, "#", c.attr);
  TerminalPresenter p(TerminalTraits{});
  VtermScreen emu(80, 25);
  std::string out;
  p.Frame(s, out);
  emu.Feed(out);
  col = 1;
  for (const auto& c : cases) {
    const VTermScreenCell cell = emu.At(col++, 3);
    EXPECT_EQ(Index(cell.fg), c.fg) << c.what;
    EXPECT_EQ(Index(cell.bg), c.bg) << c.what;
    EXPECT_EQ(bool(cell.attrs.blink), c.blink) << c.what;
    EXPECT_FALSE(cell.attrs.bold) << c.what;
  }
}

TEST(TerminalPresenterTest, LinuxConsoleSendsABrightForegroundAsBold) {
  Screen s = Blank();
  Put(s, 1, 1, "ab", 0x0A);
  Put(s, 3, 1, "cd", 0x02);
  Put(s, 5, 1, "e", 0x1F);
  TerminalPresenter p(TerminalTraits::FromEnvironment("linux", "truecolor"));
  VtermScreen emu(80, 25);
  std::string out;
  p.Frame(s, out);
  emu.Feed(out);
  const struct {
    int col, fg, bg;
    bool bold;
  } cells[] = {
      {1, 2, 0, true}, {2, 2, 0, true}, {3, 2, 0, false}, {5, 7, 4, true}, {6, 7, 0, false}};
  for (const auto& c : cells) {
    const VTermScreenCell cell = emu.At(c.col, 1);
    EXPECT_EQ(Index(cell.fg), c.fg) << "column " << c.col;
    EXPECT_EQ(Index(cell.bg), c.bg) << "column " << c.col;
    EXPECT_EQ(bool(cell.attrs.bold), c.bold) << "column " << c.col;
  }
}

TEST(TerminalPresenterTest, TrueColourUsesTheVgaPaletteWithBrownKeptBrown) {
  Screen s = Blank();
  Put(s, 1, 1, "b", 0x06);
  Put(s, 2, 1, "y", 0x1E);
  Put(s, 3, 1, "g", 0x78);
  TerminalPresenter p(TerminalTraits::FromEnvironment("xterm-256color", "24bit"));
  VtermScreen emu(80, 25);
  std::string out;
  p.Frame(s, out);
  emu.Feed(out);
  EXPECT_EQ(Rgb(emu.At(1, 1).fg), 0xAA5500u);
  EXPECT_EQ(Rgb(emu.At(1, 1).bg), 0x000000u);
  EXPECT_EQ(Rgb(emu.At(2, 1).fg), 0xFFFF55u);
  EXPECT_EQ(Rgb(emu.At(2, 1).bg), 0x0000AAu);
  EXPECT_EQ(Rgb(emu.At(3, 1).fg), 0x555555u);
  EXPECT_EQ(Rgb(emu.At(3, 1).bg), 0xAAAAAAu);
}

TEST(TerminalPresenterTest, CodePage437GlyphsAndBlanks) {
  const struct {
    std::uint8_t code;
    char32_t shown;
  } cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
               {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x7F, U'\u2302'}, {0x82, U'\u00E9'},
               {0x9C, U'\u00A3'}, {0xB0, U'\u2591'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'},
               {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}, {'A', U'A'}};
  Screen s = Blank();
  int col = 1;
  for (const auto& c : cases) s.at(col++, 2) = Cell{c.code, 0x07};
  TerminalPresenter p(TerminalTraits{});
  VtermScreen emu(80, 25);
  std::string out;
  p.Frame(s, out);
  emu.Feed(out);
  col = 1;
  for (const auto& c : cases) {
    EXPECT_EQ(emu.Char(col++, 2), c.shown) << "code " << int(c.code);
  }
}

TEST(TerminalPresenterTest, AFrameSendsOnlyTheCellsThatChanged) {
  Screen s = Blank(0x02);
  Put(s, 3, 7, "5.  Show Intro Screen  : ", 0x02);
  Put(s, 28, 7, "Yes", 0x0A);
  s.cursor_col = 1;
  s.cursor_row = 14;
  TerminalPresenter p(TerminalTraits{});
  VtermScreen emu(80, 25);
  std::string out;
  p.Frame(s, out);
  emu.Feed(out);

  // Something else changes the terminal behind the presenter's back; a diffed frame leaves
  // it alone, a repaint would wipe it.
  emu.Feed("\x1b[20;1HZZ");
  Put(s, 28, 7, "No!", 0x0A);
  out.clear();
  p.Frame(s, out);
  EXPECT_LT(out.size(), 40u) << "three cells and the cursor, not a screen";
  emu.Feed(out);
  EXPECT_EQ(emu.Text(3, 7, 28), U"5.  Show Intro Screen  : No!");
  EXPECT_EQ(emu.Text(1, 20, 2), U"ZZ");
  EXPECT_EQ(Index(emu.At(28, 7).fg), 10);
  EXPECT_EQ(emu.Cursor(), std::make_pair(1, 14));

  out.clear();
  p.Frame(s, out);
  EXPECT_EQ(out, "") << "nothing changed, nothing sent";

  // After Invalidate (a resize, a stop) everything is sent again.
  p.Invalidate();
  out.clear();
  p.Frame(s, out);
  emu.Feed(out);
  EXPECT_EQ(emu.Text(1, 20, 2), U"  ");
  EXPECT_EQ(emu.Text(28, 7, 3), U"No!");
}

// The menu as the program shows it, for the frames of single keys.
Screen MenuScreen() {
  Screen s = Blank(0x02);
  Put(s, 3, 1, "Duskmire - ", 0x02);
  Put(s, 14, 1, "Installation", 0x0F);
  Put(s, 3, 3, "1.  Path To IGM        : ", 0x02);
  Put(s, 28, 3, "C:\\BBS\\DUSK\\", 0x0A);
  Put(s, 3, 7, "5.  Show Intro Screen  : ", 0x02);
  Put(s, 28, 7, "Yes", 0x0A);
  s.cursor_col = 1;
  s.cursor_row = 14;
  return s;
}

// Single keys: the exact bytes, which use the short forms of the moves, erase a run of cells
// with CSI n X, and never send what the terminal already shows.
TEST(TerminalPresenterTest, AKeysFrameUsesTheShortestMovesAndErases) {
  const struct {
    const char* what;
    void (*edit)(Screen&);
    const char* bytes;
  } cases[] = {
      {"a toggle: CSI 14H, not CSI 14;1H", [](Screen& s) { Put(s, 28, 7, "No!", 0x0A); },
       "\x1b[7;28HNo!\x1b[14H"},
      {"a field opened: its 40 cells erased in its background, then its text",
       [](Screen& s) {
         Put(s, 28, 3, std::string(40, ' '), 0x1F);
         Put(s, 28, 3, "C:\\BBS\\DUSK\\", 0x79);
         s.cursor_col = 40;
         s.cursor_row = 3;
       },
       "\x1b[3;28H\x1b[44m\x1b[40X\x1b[94;47mC:\\BBS\\DUSK\\"},
      {"only the cursor, to another row", [](Screen& s) { s.cursor_col = 26, s.cursor_row = 7; },
       "\x1b[7;26H"},
      {"row 1: CSI ;cH, and the colours of the new text",
       [](Screen& s) { Put(s, 14, 1, "Help!", 0x02); }, "\x1b[;14H\x1b[32mHelp!\x1b[14H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s = MenuScreen();
    TerminalPresenter p(TerminalTraits{});
    VtermScreen emu(80, 25);
    std::string out = TerminalPresenter::StartSequence();
    p.Frame(s, out);
    emu.Feed(out);
    c.edit(s);
    out.clear();
    p.Frame(s, out);
    emu.Feed(out);
    EXPECT_EQ(Difference(emu, s, ColourMode::kAnsi16, 80, 25), "");
    EXPECT_EQ(out, c.bytes);
  }
}

// Moves inside a row, from a cursor the presenter knows.
TEST(TerminalPresenterTest, TheCursorMovesInItsRowByTheShortestForm) {
  const struct {
    int from_col, to_col;
    const char* bytes;
  } cases[] = {
      {40, 38, "\b\b"},      // two back: BS BS
      {40, 1, "\r"},         // to the first column: CR
      {40, 12, "\x1b[12G"},  // far back: CSI cG
      {10, 70, "\x1b[70G"},  // forward: CSI cG
      {40, 40, ""},          // already there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from_col) + " to " + std::to_string(c.to_col));
    Screen s = MenuScreen();
    s.cursor_col = c.from_col;
    s.cursor_row = 12;
    TerminalPresenter p(TerminalTraits{});
    VtermScreen emu(80, 25);
    std::string out;
    p.Frame(s, out);
    emu.Feed(out);
    s.cursor_col = c.to_col;
    out.clear();
    p.Frame(s, out);
    emu.Feed(out);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(emu.Cursor(), std::make_pair(c.to_col, 12));
  }
}

TEST(TerminalPresenterTest, TheLastCellOfRow25NeverScrolls) {
  Screen s = Blank();
  Put(s, 1, 1, "top row", 0x07);
  for (int col = 1; col <= kColumns; ++col) s.at(col, kRows) = Cell{'x', 0x1F};
  s.cursor_col = 80;
  s.cursor_row = 25;
  TerminalPresenter p(TerminalTraits{});
  VtermScreen emu(80, 25);
  std::string out = TerminalPresenter::StartSequence();
  p.Frame(s, out);
  emu.Feed(out);
  EXPECT_EQ(emu.scrolled_lines(), 0);
  EXPECT_EQ(emu.Text(1, 1, 7), U"top row");
  EXPECT_EQ(emu.Char(80, 25), U'x');
  EXPECT_EQ(emu.Cursor(), std::make_pair(80, 25));
}

TEST(TerminalPresenterTest, ASmallerTerminalShowsWhatFitsAndAllAgainOnceEnlarged) {
  Screen s = Blank();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      s.at(col, row) = Cell{static_cast<std::uint8_t>('A' + (col + row) % 26), 0x07};
    }
  }
  s.cursor_col = 70;
  s.cursor_row = 20;
  TerminalPresenter p(TerminalTraits{});
  VtermScreen emu(40, 10);
  p.Resize(40, 10);
  std::string out = TerminalPresenter::StartSequence();
  p.Frame(s, out);
  emu.Feed(out);
  EXPECT_EQ(emu.scrolled_lines(), 0);
  for (int row = 1; row <= 10; ++row) {
    for (int col = 1; col <= 40; ++col) {
      ASSERT_EQ(emu.Char(col, row), char32_t(s.at(col, row).ch)) << col << "," << row;
    }
  }
  EXPECT_EQ(emu.Cursor(), std::make_pair(40, 10));

  emu.Resize(80, 25);
  p.Resize(80, 25);
  out.clear();
  p.Frame(s, out);
  emu.Feed(out);
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      ASSERT_EQ(emu.Char(col, row), char32_t(s.at(col, row).ch)) << col << "," << row;
    }
  }
  EXPECT_EQ(emu.Cursor(), std::make_pair(70, 20));
}

TEST(TerminalPresenterTest, BiosCursorShapesAsTheNearestTerminalCursor) {
  const struct {
    std::uint16_t shape;
    bool visible;
    int look;
    const char* what;
  } steps[] = {
      {0x0506, true, VTERM_PROP_CURSORSHAPE_UNDERLINE, "CursorUnderline"},
      {0x0006, true, VTERM_PROP_CURSORSHAPE_BLOCK, "CursorBlock"},
      {0x2607, false, VTERM_PROP_CURSORSHAPE_BLOCK, "bit 5 of the first line hides it"},
      {0x0607, true, VTERM_PROP_CURSORSHAPE_UNDERLINE, "the PC default, shown again"},
      {0x0407, true, VTERM_PROP_CURSORSHAPE_BLOCK, "lower half: nearer a block"},
      {0x0705, false, VTERM_PROP_CURSORSHAPE_BLOCK, "a first line below the last: none"},
      {0x0C0D, true, VTERM_PROP_CURSORSHAPE_UNDERLINE, "the VGA underline, shown again"},
  };
  TerminalPresenter p(TerminalTraits{});
  VtermScreen emu(80, 25);
  Screen s = Blank();
  for (const auto& step : steps) {
    s.cursor_shape = step.shape;
    std::string out;
    p.Frame(s, out);
    emu.Feed(out);
    EXPECT_EQ(emu.cursor_visible(), step.visible) << step.what;
    if (step.visible) {
      EXPECT_EQ(emu.cursor_shape(), step.look) << step.what;
      EXPECT_TRUE(emu.cursor_blink()) << step.what;
    }
  }
}

TEST(TerminalPresenterTest, RestoreGivesBackColoursAutowrapAndAVisibleCursor) {
  TerminalPresenter p(TerminalTraits{});
  VtermScreen emu(80, 25);
  Screen s = Blank(0x9E);  // blinking yellow on blue everywhere
  s.cursor_shape = 0x2000;
  s.cursor_col = 5;
  s.cursor_row = 3;
  std::string out = TerminalPresenter::StartSequence();
  p.Frame(s, out);
  out += p.RestoreSequence();
  emu.Feed(out);
  EXPECT_TRUE(emu.cursor_visible());
  EXPECT_EQ(emu.Cursor(), std::make_pair(5, 3)) << "the cursor stays where the program left it";
  // Writing past the last column now wraps, in the terminal's own colours.
  emu.Feed("\x1b[3;79Habc");
  EXPECT_EQ(emu.Char(1, 4), U'c');
  EXPECT_EQ(Index(emu.At(1, 4).fg), -1);
  EXPECT_EQ(Index(emu.At(1, 4).bg), -1);
  EXPECT_FALSE(emu.At(1, 4).attrs.blink);
}

bool Erases(const std::string& bytes) {
  return bytes.find("\x1b[K") != std::string::npos;
}

TEST(TerminalPresenterTest, TrailingBlanksAreErasedWhenThatIsShorter) {
  // Row 5 starts as 80 cells of text; each case changes it, and the frame must leave the
  // emulator showing the model, with or without erasing to the end of the line.
  const struct {
    const char* what;
    int width;
    void (*edit)(Screen&);
    bool erases;
    std::size_t at_most;
  } cases[] = {
      {"the row blank again, as the rest of the screen", 80,
       [](Screen& s) { Put(s, 1, 5, std::string(80, ' '), 0x02); }, true, 25},
      {"text kept, its tail blank in another background", 80,
       [](Screen& s) {
         Put(s, 1, 5, "keep", 0x0A);
         Put(s, 5, 5, std::string(76, ' '), 0x40);
       },
       true, 30},
      {"two blanks at the end: spaces are shorter", 80,
       [](Screen& s) { Put(s, 79, 5, "  ", 0x0A); }, false, 20},
      {"blanks inside the row: not erased to its end", 80,
       [](Screen& s) { Put(s, 10, 5, std::string(20, ' '), 0x0A); }, false, 40},
      {"blanks of two attributes at the end: the last run is erased", 80,
       [](Screen& s) {
         Put(s, 1, 5, std::string(40, ' '), 0x1F);
         Put(s, 41, 5, std::string(40, ' '), 0x02);
       },
       true, 80},
      {"00h is a blank too", 80,
       [](Screen& s) {
         for (int col = 11; col <= kColumns; ++col)
           s.at(col, 5) = Cell{static_cast<std::uint8_t>(col % 2 ? 0x00 : ' '), 0x02};
       },
       true, 30},
      {"FFh is no blank: the no-break space is drawn", 80,
       [](Screen& s) {
         for (int col = 11; col <= kColumns; ++col) s.at(col, 5) = Cell{0xFF, 0x02};
       },
       false, 200},
      {"a blinking tail in its own attribute", 80,
       [](Screen& s) { Put(s, 30, 5, std::string(51, ' '), 0x82); }, true, 30},
      {"a narrower terminal: a run to its last column is enough", 40,
       [](Screen& s) { Put(s, 3, 5, std::string(78, ' '), 0x02); }, true, 25},
      {"a wider terminal: never erased past the screen", 100,
       [](Screen& s) { Put(s, 1, 5, std::string(80, ' '), 0x02); }, false, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s = Blank(0x02);
    Put(s, 1, 5, std::string(80, 'x'), 0x0A);
    s.cursor_col = 1;
    s.cursor_row = 14;
    TerminalPresenter p(TerminalTraits{});
    p.Resize(c.width, 25);
    VtermScreen emu(c.width, 25);
    std::string out = TerminalPresenter::StartSequence();
    p.Frame(s, out);
    emu.Feed(out);
    // Something beyond the screen's last column, which only the terminal has.
    // (DECSC and DECRC keep the presenter's cursor and colours.)
    if (c.width > kColumns)
      emu.Feed(
          "\x1b"
          "7\x1b[5;90H\x1b[0;41mM\x1b"
          "8");
    c.edit(s);
    out.clear();
    p.Frame(s, out);
    emu.Feed(out);
    EXPECT_EQ(Difference(emu, s, ColourMode::kAnsi16, std::min(c.width, kColumns), 25), "");
    EXPECT_EQ(Erases(out), c.erases);
    EXPECT_LE(out.size(), c.at_most);
    if (c.width > kColumns) {
      EXPECT_EQ(emu.Char(90, 5), U'M');
      EXPECT_EQ(Index(emu.At(90, 5).bg), 1);
    }
    // What the presenter believes is shown is what is shown: nothing more to send.
    out.clear();
    p.Frame(s, out);
    EXPECT_EQ(out, "");
  }
}

// A row of the screen as the menu has them: text in a few colours, then blanks.
void MenuRow(Screen& s, int row, std::string_view label, std::string_view value) {
  Put(s, 3, row, label, 0x02);
  Put(s, 3 + static_cast<int>(label.size()), row, value, 0x0A);
}

TEST(TerminalPresenterTest, ARepaintClearsInTheCommonestBlankColours) {
  const struct {
    const char* what;
    void (*make)(Screen&);
  } cases[] = {
      {"the menu: green on black",
       [](Screen& s) {
         s = Blank(0x02);
         MenuRow(s, 1, "Duskmire - ", "Installation");
         MenuRow(s, 3, "1.  Path To IGM        : ", "C:\\BBS\\DUSK\\");
         MenuRow(s, 7, "5.  Show Intro Screen  : ", "Yes");
         MenuRow(s, 13, "Q.  Quit Setup Program", "");
       }},
      {"mostly blue, a few black rows",
       [](Screen& s) {
         s = Blank(0x1F);
         for (int row = 1; row <= 3; ++row) Put(s, 1, row, std::string(80, ' '), 0x02);
         Put(s, 10, 12, "white on blue", 0x1F);
       }},
      {"blinking blanks",
       [](Screen& s) {
         s = Blank(0xC2);
         Put(s, 1, 25, "bottom", 0x0E);
       }},
      {"no blank anywhere",
       [](Screen& s) {
         for (int row = 1; row <= kRows; ++row)
           Put(s, 1, row, std::string(80, static_cast<char>('a' + row)), 0x4E);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    c.make(s);
    s.cursor_col = 1;
    s.cursor_row = 14;
    // The text, and the rows that are not blanks in the commonest blank attribute.
    int count[256] = {};
    for (const Cell& cell : s.cells) count[cell.attr] += cell.ch == ' ';
    const std::uint8_t common =
        static_cast<std::uint8_t>(std::max_element(std::begin(count), std::end(count)) - count);
    std::size_t text = 0, rows = 0;
    for (int row = 1; row <= kRows; ++row) {
      bool plain = true;
      for (int col = 1; col <= kColumns; ++col) {
        text += s.at(col, row).ch != ' ';
        plain = plain && s.at(col, row) == Cell{' ', common};
      }
      rows += !plain;
    }
    for (ColourMode mode : {ColourMode::kAnsi16, ColourMode::kLinux8, ColourMode::kTrueColour}) {
      TerminalTraits traits;
      traits.colours = mode;
      TerminalPresenter p(traits);
      VtermScreen emu(80, 25);
      // Whatever another program left in the terminal goes.
      emu.Feed("\x1b[45mjunk\x1b[10;10Hmore\x1b[0m");
      std::string out;
      p.Frame(s, out);
      emu.Feed(out);
      EXPECT_EQ(Difference(emu, s, mode, 80, 25), "") << int(mode);
      // The text, a cursor move and colours for each of those rows, a little for the rest;
      // the commonest blanks cost nothing.
      EXPECT_LE(out.size(), text + rows * 48 + 60) << int(mode);
    }
  }
}

// Rows that differ from each other, in a few colours.
Screen Numbered() {
  Screen s = Blank(0x07);
  for (int row = 1; row <= kRows; ++row) {
    Put(s, 3, row, "row " + std::to_string(row) + " of the page", row % 3 ? 0x0B : 0x0E);
  }
  return s;
}

// Rows from some row on moved up or down inside the screen, as when the status lines below
// the menu go: lines are deleted or inserted there instead of every row being drawn again.
TEST(TerminalPresenterTest, RowsMovedFromARowOnAreDeletedOrInsertedLines) {
  const struct {
    const char* what;
    int rows, top, shift;
    bool up;
    const char* moves;  // what must be in the bytes
    std::size_t at_most;
  } cases[] = {
      {"rows 10 on up by 4", 25, 10, 4, true, "\x1b[10H\x1b[4M", 40},
      {"rows 14 on down by 11, where the cursor is: everything below goes", 25, 14, 11, false,
       "\x1b[11L", 20},
      {"rows 3 on down by 2", 25, 3, 2, false, "\x1b[3H\x1b[2L", 30},
      {"a taller terminal: inside a region of the screen's rows", 30, 10, 4, true, "\x1b[4M", 60},
      {"a taller terminal, down", 30, 14, 11, false, "\x1b[11L", 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s = Numbered();
    s.cursor_col = 1;
    s.cursor_row = 14;
    TerminalPresenter p(TerminalTraits{});
    p.Resize(80, c.rows);
    VtermScreen emu(80, c.rows);
    std::string out = TerminalPresenter::StartSequence();
    p.Frame(s, out);
    emu.Feed(out);
    if (c.rows > kRows) emu.Feed("\x1b[28;5Hbelow\x1b[14;1H");
    Screen moved = Blank(0x07);
    moved.cursor_col = 1;
    moved.cursor_row = 14;
    for (int row = 1; row <= kRows; ++row) {
      const int from = row < c.top ? row : c.up ? row + c.shift : row - c.shift;
      if (from >= (row < c.top ? 1 : c.top) && from <= kRows) {
        for (int col = 1; col <= kColumns; ++col) moved.at(col, row) = s.at(col, from);
      }
    }
    out.clear();
    p.Frame(moved, out);
    emu.Feed(out);
    EXPECT_EQ(Difference(emu, moved, ColourMode::kAnsi16, 80, kRows), "");
    EXPECT_NE(out.find(c.moves), std::string::npos) << out;
    EXPECT_LE(out.size(), c.at_most);
    if (c.rows > kRows) {
      EXPECT_EQ(emu.Text(5, 28, 5), U"below");
    }
    out.clear();
    p.Frame(moved, out);
    EXPECT_EQ(out, "");
  }
}

TEST(TerminalPresenterTest, AModelScrolledUpSendsOnlyTheRowsThatCameIn) {
  const struct {
    const char* what;
    int cols, rows, shift;
    std::size_t at_most;
  } cases[] = {
      {"eleven rows, as help page 2", 80, 25, 11, 140},
      {"one row", 80, 25, 1, 60},
      {"a taller terminal: the rows below the screen stay", 80, 30, 11, 150},
      {"a shorter terminal: what was not shown is drawn", 80, 20, 11, 260},
      {"a narrower terminal", 50, 25, 11, 140},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s = Numbered();
    s.cursor_col = 1;
    s.cursor_row = 25;
    TerminalPresenter p(TerminalTraits{});
    p.Resize(c.cols, c.rows);
    VtermScreen emu(c.cols, c.rows);
    std::string out = TerminalPresenter::StartSequence();
    p.Frame(s, out);
    emu.Feed(out);
    if (c.rows > kRows) emu.Feed("\x1b[28;5Hbelow\x1b[25;1H");
    ScrollModel(s, c.shift, 0x07);
    Put(s, 1, 25 - c.shift + 1, "new text", 0x0F);
    Put(s, 1, 25, "last row", 0x0F);
    out.clear();
    p.Frame(s, out);
    emu.Feed(out);
    EXPECT_EQ(Difference(emu, s, ColourMode::kAnsi16, std::min(c.cols, kColumns),
                         std::min(c.rows, kRows)),
              "");
    EXPECT_LE(out.size(), c.at_most);
    if (c.rows > kRows) {
      EXPECT_EQ(emu.Text(5, 28, 5), U"below");
    }
    // Writing goes on where the model's cursor is, in the terminal's whole height again.
    out.clear();
    Put(s, 10, 25, "then", 0x0C);
    p.Frame(s, out);
    emu.Feed(out);
    EXPECT_EQ(Difference(emu, s, ColourMode::kAnsi16, std::min(c.cols, kColumns),
                         std::min(c.rows, kRows)),
              "");
  }
}

// After every frame the emulator shows the model, in every colour mode and on terminals of
// several sizes, and nothing is sent twice.
TEST(TerminalPresenterTest, RandomFramesAlwaysShowTheModel) {
  const struct {
    int cols, rows;
  } sizes[] = {{80, 25}, {80, 30}, {100, 25}, {40, 12}, {79, 24}, {81, 26}};
  const ColourMode modes[] = {ColourMode::kAnsi16, ColourMode::kLinux8, ColourMode::kTrueColour};
  for (unsigned seed = 1; seed <= 36; ++seed) {
    RandomEdits edits(seed);
    const auto size = sizes[seed % std::size(sizes)];
    const ColourMode mode = modes[seed % std::size(modes)];
    TerminalTraits traits;
    traits.colours = mode;
    traits.linux_cursor = mode == ColourMode::kLinux8;
    TerminalPresenter p(traits);
    p.Resize(size.cols, size.rows);
    VtermScreen emu(size.cols, size.rows);
    emu.Feed(TerminalPresenter::StartSequence());
    Screen s = Blank(edits.Attr());
    for (int frame = 0; frame < 60; ++frame) {
      if (edits.Apply(s, true)) {
        emu.Feed("\x1b[0;44m\x1b[2J\x1b[3;3Hsomeone else\x1b[0m");
        p.Invalidate();
      }
      std::string out;
      p.Frame(s, out);
      emu.Feed(out);
      const int cols = std::min(size.cols, kColumns), rows = std::min(size.rows, kRows);
      ASSERT_EQ(Difference(emu, s, mode, cols, rows), "")
          << "seed " << seed << ", frame " << frame << ", " << size.cols << "x" << size.rows;
      // Nothing but blanks beyond the screen.
      for (int row = 1; row <= size.rows; ++row) {
        for (int col = row > kRows ? 1 : kColumns + 1; col <= size.cols; ++col) {
          ASSERT_EQ(emu.Char(col, row), U' ')
              << "seed " << seed << ", frame " << frame << ", " << col << "," << row;
        }
      }
      out.clear();
      p.Frame(s, out);
      ASSERT_EQ(out, "") << "seed " << seed << ", frame " << frame << ": sent again";
    }
  }
}

// Inside GNU screen a clear leaves the terminal's own colours: the presenter must then draw
// every cell itself and never erase. The emulator is made to show junk after every clear, so
// a cell the presenter left to the clear shows up as a difference.
TEST(TerminalPresenterTest, WithoutColourErasingEveryCellIsDrawn) {
  EXPECT_FALSE(
      TerminalTraits::FromEnvironment("screen", nullptr, "1234.pts-0.host").erases_in_colour);
  EXPECT_TRUE(TerminalTraits::FromEnvironment("screen", nullptr, nullptr).erases_in_colour);
  std::string junk = "\x1b[45;93m";
  for (int row = 1; row <= kRows; ++row) {
    junk += "\x1b[" + std::to_string(row) + ";1H" + std::string(kColumns, 'Z');
  }
  junk += "\x1b[0m\x1b[H";
  for (unsigned seed = 1; seed <= 12; ++seed) {
    RandomEdits edits(seed);
    TerminalTraits traits;
    traits.erases_in_colour = false;
    TerminalPresenter p(traits);
    p.Resize(kColumns, kRows);
    VtermScreen emu(kColumns, kRows);
    emu.Feed(TerminalPresenter::StartSequence());
    Screen s = Blank(edits.Attr());
    for (int frame = 0; frame < 40; ++frame) {
      if (edits.Apply(s, true)) p.Invalidate();
      std::string out;
      p.Frame(s, out);
      EXPECT_EQ(out.find("\x1b[K"), std::string::npos) << "seed " << seed;
      EXPECT_EQ(out.find('M'), std::string::npos) << "seed " << seed << ": lines deleted";
      const std::size_t clear = out.find("\x1b[2J");
      if (clear != std::string::npos) {
        emu.Feed(out.substr(0, clear + 4) + junk);
        out = out.substr(clear + 4);
      }
      emu.Feed(out);
      ASSERT_EQ(Difference(emu, s, ColourMode::kAnsi16, kColumns, kRows), "")
          << "seed " << seed << ", frame " << frame;
    }
  }
}

}  // namespace
}  // namespace duskmire
