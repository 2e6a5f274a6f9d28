// A terminal emulator that nobody here wrote (libvterm), for reading back what a terminal
// shows after the presenter's bytes: characters, colours, the pen, the cursor's place, shape
// and visibility, and how many lines scrolled off the top. Shared by the presenter's tests and
// the benchmarks' driver; it depends on libvterm alone.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>
#include <utility>

namespace duskmire::testing {

class VtermScreen {
 public:
  // A fresh terminal of `cols` x `rows` in its power-on state (UTF-8, default colours, cursor
  // visible at the top left).
  VtermScreen(int cols, int rows);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  // As a terminal window resized: the cells that fit stay.
  void Resize(int cols, int rows);
  int cols() const { return cols_; }
  int rows() const { return rows_; }

  // The cell at `col`, `row`, counted from 1 as the PC counts.
  VTermScreenCell At(int col, int row) const;
  // Its character; an empty cell shows a space.
  char32_t Char(int col, int row) const;
  std::u32string Text(int col, int row, int n) const;
  // The cursor's column and row, counted from 1.
  std::pair<int, int> Cursor() const;

  // What the next character written would be drawn in.
  struct Pen {
    VTermColor fg, bg;
    bool bold = false, blink = false, reverse = false;
  };
  Pen CurrentPen() const;

  bool cursor_visible() const { return cursor_visible_; }
  bool cursor_blink() const { return cursor_blink_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  // Lines pushed off the top by scrolling the whole screen, since the start.
  int scrolled_lines() const { return scrolled_lines_; }

 private:
  static int OnProp(VTermProp prop, VTermValue* val, void* user);
  static int OnPush(int cols, const VTermScreenCell* cells, void* user);

  VTerm* vt_;
  VTermScreen* screen_;
  int cols_, rows_;
  bool cursor_visible_ = true;
  bool cursor_blink_ = false;
  int cursor_shape_ = 0;
  int scrolled_lines_ = 0;
};

// The palette index of a colour; -1 for the terminal's default colour, -2 for a 24-bit one.
int PaletteIndex(const VTermColor& c);
// The colour as 0xRRGGBB when it is a 24-bit one, otherwise 0xFFFFFFFF.
unsigned RgbOf(const VTermColor& c);

}  // namespace duskmire::testing
