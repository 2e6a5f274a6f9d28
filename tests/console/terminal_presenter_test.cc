// The presenter through a terminal emulator that nobody here wrote (libvterm): what the
// emulator shows after our bytes — characters, colours, cursor position, shape and
// visibility — and that a frame sends only what changed.
#include "console/terminal_presenter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "console/screen.h"

namespace duskmire {
namespace {

// A libvterm screen fed with the presenter's bytes.
class Emulator {
 public:
  // Takes columns first like the rest of the tests, while libvterm takes rows first. UTF-8 must be
  // switched on because the presenter sends its glyphs in that encoding.
  Emulator(int cols, int rows) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table and does not copy it, so the table has to outlive
    // the constructor.
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, &Emulator::OnProp, nullptr, nullptr, &Emulator::OnPush, nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // libvterm wants a reset before the screen is used. It comes after the callbacks are set, so
    // property changes made by the reset reach the fields below.
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  // A copy would free the same terminal twice, and the callbacks would go on reporting to the
  // object they were registered with.
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(int cols, int rows) { vterm_set_size(vt_, rows, cols); }

  // 1-based, as the PC counts.
  VTermScreenCell At(int col, int row) const {
    // VTermPos holds the row before the column, both counted from 0, so column 80 of row 25
    // becomes {24, 79}.
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }
  char32_t Char(int col, int row) const {
    const VTermScreenCell c = At(col, row);
    // An erased cell holds no character and reads as a space here, so tests can't tell it from a
    // written blank.
    return c.chars[0] == 0 ? U' ' : c.chars[0];
  }
  std::u32string Text(int col, int row, int n) const {
    std::u32string s;
    for (int i = 0; i < n; ++i) s += Char(col + i, row);
    return s;
  }
  // 1-based column and row of the cursor.
  std::pair<int, int> Cursor() const {
    // The position comes from libvterm's state layer, since the screen layer only holds cells.
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
  }

  bool cursor_visible = true;
  bool cursor_blink = false;
  int cursor_shape = 0;
  int scrolled_lines = 0;

 private:
  // libvterm reports cursor changes only through this callback, so the fields keep the latest
  // value seen. Returning 1 tells it that the property was handled.
  static int OnProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = val->boolean;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink = val->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = val->number;
    return 1;
  }
  // Called for each line that leaves the top of the screen, so a count of 0 proves that nothing
  // scrolled.
  static int OnPush(int, const VTermScreenCell*, void* user) {
    ++static_cast<Emulator*>(user)->scrolled_lines;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
};

// The palette index the emulator holds for a cell's colour; -1 for the default colour.
int Index(const VTermColor& c) {
  // The default flags are tested first because a default colour also carries a concrete colour
  // type and would otherwise be taken for that. -2 marks a direct RGB colour, which matches no
  // index a test expects.
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}
std::uint32_t Rgb(const VTermColor& c) {
  // The fallback has bits above the low 24, so a palette colour can never equal an expected RGB
  // value by chance.
  return VTERM_COLOR_IS_RGB(&c) ? (std::uint32_t{c.rgb.red} << 16) | (c.rgb.green << 8) | c.rgb.blue
                                : 0xFFFFFFFFu;
}

// Bytes go in as code page 437 codes, one per cell, without wrapping. The caller must keep the
// text within the row.
void Put(Screen& s, int col, int row, std::string_view text, std::uint8_t attr) {
  for (char ch : text) s.at(col++, row) = Cell{static_cast<std::uint8_t>(ch), attr};
}

Screen Blank(std::uint8_t attr = 0x07) {
  Screen s;
  s.cells.fill(Cell{' ', attr});
  return s;
}

// An attribute holds the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7.
// DOS and ANSI swap the red and blue bits: 4Eh has background 4, which becomes 1, and foreground
// 14, whose low bits 6 become 3, plus 8 for bright gives 11.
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
  // The cases sit side by side in one row, so each colour is reached from the one before it. That
  // is how the last case proves that blink is switched off again.
  for (const auto& c : cases) Put(s, col++, 3, "#", c.attr);
  TerminalPresenter p(TerminalTraits{});
  Emulator emu(80, 25);
  std::string out;
  p.Frame(s, out);
  emu.Feed(out);
  col = 1;
  for (const auto& c : cases) {
    const VTermScreenCell cell = emu.At(col++, 3);
    EXPECT_EQ(Index(cell.fg), c.fg) << c.what;
    EXPECT_EQ(Index(cell.bg), c.bg) << c.what;
    EXPECT_EQ(bool(cell.attrs.blink), c.blink) << c.what;
    // Brightness must come from the colour index alone, without bold.
    EXPECT_FALSE(cell.attrs.bold) << c.what;
  }
}

TEST(TerminalPresenterTest, LinuxConsoleSendsABrightForegroundAsBold) {
  Screen s = Blank();
  Put(s, 1, 1, "ab", 0x0A);
  Put(s, 3, 1, "cd", 0x02);
  Put(s, 5, 1, "e", 0x1F);
  // The terminal name wins over the colour variable: despite "truecolor", the cells below hold
  // palette indexes. Attribute 0Ah becomes colour 2 with bold, and 1Fh becomes colour 7 with bold
  // on blue.
  TerminalPresenter p(TerminalTraits::FromEnvironment("linux", "truecolor"));
  Emulator emu(80, 25);
  std::string out;
  p.Frame(s, out);
  emu.Feed(out);
  const struct {
    int col, fg, bg;
    bool bold;
  } cells[] = {
      {1, 2, 0, true}, {2, 2, 0, true}, {3, 2, 0, false}, {5, 7, 4, true}, {6, 7, 0, false}};
  // Columns 3 and 6 follow bold cells, so they show that bold is taken off again and does not leak
  // into the next cell.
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
  Emulator emu(80, 25);
  std::string out;
  p.Frame(s, out);
  emu.Feed(out);
  // Halving yellow, as for the other dark colours, would give AAAA00h. The VGA palette lowers the
  // green to 55h, which makes it brown.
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
               {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U' '},      {'A', U'A'}};
  Screen s = Blank();
  int col = 1;
  // Codes 07h, 0Dh and 1Bh are bell, carriage return and escape to a terminal, so they have to be
  // sent as their glyphs. Sent raw, they would act on the terminal and shift the cells after them.
  for (const auto& c : cases) s.at(col++, 2) = Cell{c.code, 0x07};
  TerminalPresenter p(TerminalTraits{});
  Emulator emu(80, 25);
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
  Emulator emu(80, 25);
  std::string out;
  p.Frame(s, out);
  emu.Feed(out);

  // Something else changes the terminal behind the presenter's back; a diffed frame leaves
  // it alone, a repaint would wipe it.
  emu.Feed("\x1b[20;1HZZ");
  Put(s, 28, 7, "No!", 0x0A);
  // Frame appends to the string, so it is emptied before each measurement.
  out.clear();
  p.Frame(s, out);
  EXPECT_LT(out.size(), 40u) << "three cells and the cursor, not a screen";
  emu.Feed(out);
  EXPECT_EQ(emu.Text(3, 7, 28), U"5.  Show Intro Screen  : No!");
  EXPECT_EQ(emu.Text(1, 20, 2), U"ZZ");
  EXPECT_EQ(Index(emu.At(28, 7).fg), 10);
  // The "ZZ" moved the terminal's cursor to row 20, and the changed cells moved it again. The
  // frame must therefore put it back even though the screen's own cursor never changed.
  EXPECT_EQ(emu.Cursor(), std::make_pair(1, 14));

  out.clear();
  p.Frame(s, out);
  EXPECT_EQ(out, "") << "nothing changed, nothing sent";

  // After Invalidate (a resize, a stop) everything is sent again.
  p.Invalidate();
  out.clear();
  p.Frame(s, out);
  emu.Feed(out);
  // The screen is the same as in the frame before, so only a full repaint can have overwritten the
  // "ZZ".
  EXPECT_EQ(emu.Text(1, 20, 2), U"  ");
  EXPECT_EQ(emu.Text(28, 7, 3), U"No!");
}

TEST(TerminalPresenterTest, TheLastCellOfRow25NeverScrolls) {
  Screen s = Blank();
  Put(s, 1, 1, "top row", 0x07);
  for (int col = 1; col <= kColumns; ++col) s.at(col, kRows) = Cell{'x', 0x1F};
  s.cursor_col = 80;
  s.cursor_row = 25;
  TerminalPresenter p(TerminalTraits{});
  Emulator emu(80, 25);
  // The start sequence goes first. With autowrap on, a character sent after the one in column 80
  // of row 25 would scroll the whole screen.
  std::string out = TerminalPresenter::StartSequence();
  p.Frame(s, out);
  emu.Feed(out);
  EXPECT_EQ(emu.scrolled_lines, 0);
  EXPECT_EQ(emu.Text(1, 1, 7), U"top row");
  EXPECT_EQ(emu.Char(80, 25), U'x');
  EXPECT_EQ(emu.Cursor(), std::make_pair(80, 25));
}

TEST(TerminalPresenterTest, ASmallerTerminalShowsWhatFitsAndAllAgainOnceEnlarged) {
  Screen s = Blank();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      // Neighbouring cells differ both across and down, so a picture shifted by one column or row
      // fails. Cell (1,1) holds 'C', and (2,1) and (1,2) both hold 'D'.
      s.at(col, row) = Cell{static_cast<std::uint8_t>('A' + (col + row) % 26), 0x07};
    }
  }
  s.cursor_col = 70;
  s.cursor_row = 20;
  TerminalPresenter p(TerminalTraits{});
  Emulator emu(40, 10);
  // The presenter can't see the terminal's size and has to be told before the frame.
  p.Resize(40, 10);
  std::string out = TerminalPresenter::StartSequence();
  p.Frame(s, out);
  emu.Feed(out);
  EXPECT_EQ(emu.scrolled_lines, 0);
  for (int row = 1; row <= 10; ++row) {
    for (int col = 1; col <= 40; ++col) {
      ASSERT_EQ(emu.Char(col, row), char32_t(s.at(col, row).ch)) << col << "," << row;
    }
  }
  // The cursor at (70,20) lies outside the window and is held at its last column and row.
  EXPECT_EQ(emu.Cursor(), std::make_pair(40, 10));

  emu.Resize(80, 25);
  // The screen itself has not changed since the last frame, so a plain comparison would send
  // nothing. The new size has to make the presenter send the cells that were cut off before.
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
      {0x0705, true, VTERM_PROP_CURSORSHAPE_BLOCK, "wrapping round"},
      {0x0C0D, true, VTERM_PROP_CURSORSHAPE_UNDERLINE, "the VGA underline"},
  };
  // One presenter runs through all the steps, so each shape is sent as a change from the last,
  // including hidden and then shown again.
  TerminalPresenter p(TerminalTraits{});
  Emulator emu(80, 25);
  Screen s = Blank();
  for (const auto& step : steps) {
    s.cursor_shape = step.shape;
    std::string out;
    p.Frame(s, out);
    emu.Feed(out);
    EXPECT_EQ(emu.cursor_visible, step.visible) << step.what;
    // A hidden cursor has no look to compare, so the look given for that step is not checked.
    if (step.visible) {
      EXPECT_EQ(emu.cursor_shape, step.look) << step.what;
      EXPECT_TRUE(emu.cursor_blink) << step.what;
    }
  }
}

TEST(TerminalPresenterTest, RestoreGivesBackColoursAutowrapAndAVisibleCursor) {
  TerminalPresenter p(TerminalTraits{});
  Emulator emu(80, 25);
  Screen s = Blank(0x9E);  // blinking yellow on blue everywhere
  // Bit 5 of the first line hides the cursor, so the restore has to bring it back.
  s.cursor_shape = 0x2000;
  s.cursor_col = 5;
  s.cursor_row = 3;
  std::string out = TerminalPresenter::StartSequence();
  p.Frame(s, out);
  out += p.RestoreSequence();
  emu.Feed(out);
  EXPECT_TRUE(emu.cursor_visible);
  EXPECT_EQ(emu.Cursor(), std::make_pair(5, 3)) << "the cursor stays where the program left it";
  // Writing past the last column now wraps, in the terminal's own colours.
  emu.Feed("\x1b[3;79Habc");
  // From column 79, 'a' and 'b' fill the row and 'c' wraps to the start of row 4. With autowrap
  // still off, it would overwrite column 80.
  EXPECT_EQ(emu.Char(1, 4), U'c');
  // -1 is the terminal's default colour. An index here would mean that the last attribute, 9Eh,
  // was still in force.
  EXPECT_EQ(Index(emu.At(1, 4).fg), -1);
  EXPECT_EQ(Index(emu.At(1, 4).bg), -1);
  EXPECT_FALSE(emu.At(1, 4).attrs.blink);
}

}  // namespace
}  // namespace duskmire
