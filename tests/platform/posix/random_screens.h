// Screens for the presenter's tests: blank screens, text put on them, the model scrolled as
// the console scrolls it, and random edits of the kinds the program makes.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>
#include <string_view>

#include "console/screen.h"

namespace duskmire::testing {

inline void Put(Screen& s, int col, int row, std::string_view text, std::uint8_t attr) {
  for (char ch : text) s.at(col++, row) = Cell{static_cast<std::uint8_t>(ch), attr};
}

inline Screen Blank(std::uint8_t attr = 0x07) {
  Screen s;
  s.cells.fill(Cell{' ', attr});
  return s;
}

// What Console does when it writes below row 25: the rows move up, the new ones blank.
inline void ScrollModel(Screen& s, int n, std::uint8_t attr) {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      s.at(col, row) = row + n <= kRows ? s.at(col, row + n) : Cell{' ', attr};
    }
  }
}

// Random edits of the kinds the program makes: cells, rows ending in blanks, the screen
// cleared and redrawn, scrolling, rows moved from some row on, the cursor. Few attributes, so
// that runs of one attribute and shifted rows are common.
class RandomEdits {
 public:
  explicit RandomEdits(unsigned seed) : rng_(seed) {}

  // Changes `s`; true when the terminal is to be taken as drawn over meanwhile (a stop, a
  // resize), when `allow_invalidate`.
  bool Apply(Screen& s, bool allow_invalidate) {
    switch (rng_() % 8) {
      case 0:  // a few cells
        for (int i = 0, n = 1 + Below(6); i < n; ++i) {
          s.at(1 + Below(kColumns), 1 + Below(kRows)) = Cell{Char(), Attr()};
        }
        break;
      case 1: {  // a row's end blanked, in one attribute or two
        const int row = 1 + Below(kRows), from = 1 + Below(kColumns);
        const std::uint8_t a = Attr(), b = rng_() % 2 ? a : Attr();
        for (int col = from; col <= kColumns; ++col) s.at(col, row) = Cell{' ', col < 60 ? a : b};
        break;
      }
      case 2:  // cleared and redrawn, as a menu or a help page
        s = Blank(Attr());
        for (int i = 0, n = Below(12); i < n; ++i) Text(s, 1 + Below(kRows));
        break;
      case 3: {  // scrolled up, text in the new rows
        const int n = 1 + Below(14);
        ScrollModel(s, n, Attr());
        for (int row = kRows - n + 1; row <= kRows; ++row) {
          if (rng_() % 2) Text(s, row);
        }
        break;
      }
      case 4:
        Text(s, 1 + Below(kRows));
        break;
      case 5:  // only the cursor
        s.cursor_col = 1 + Below(kColumns);
        s.cursor_row = 1 + Below(kRows);
        s.cursor_shape = rng_() % 2 ? 0x0607 : rng_() % 2 ? 0x0007 : 0x2000;
        break;
      case 6:
        return allow_invalidate && rng_() % 3 == 0;
      case 7: {  // the rows from one on moved up or down, blanks coming in
        const int top = 1 + Below(kRows - 1), n = 1 + Below(kRows - top);
        const bool up = rng_() % 2;
        const Cell blank{' ', Attr()};
        if (up) {
          for (int row = top; row <= kRows; ++row)
            for (int col = 1; col <= kColumns; ++col)
              s.at(col, row) = row + n <= kRows ? s.at(col, row + n) : blank;
        } else {
          for (int row = kRows; row >= top; --row)
            for (int col = 1; col <= kColumns; ++col)
              s.at(col, row) = row - n >= top ? s.at(col, row - n) : blank;
        }
        break;
      }
    }
    return false;
  }
  std::uint8_t Attr() {
    static constexpr std::uint8_t attrs[] = {0x02, 0x0A, 0x07, 0x1F, 0x40, 0x82, 0x0F, 0x70, 0xCE};
    return rng_() % 8 ? attrs[rng_() % std::size(attrs)] : static_cast<std::uint8_t>(rng_());
  }
  std::mt19937& rng() { return rng_; }

 private:
  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  std::uint8_t Char() {
    static constexpr std::uint8_t chars[] = {' ', ' ', ' ',  0x00, 0xFF, 'a',
                                             'Q', '~', 0xB0, 0xDB, 0x01};
    return chars[rng_() % std::size(chars)];
  }
  void Text(Screen& s, int row) {
    int col = 1 + Below(60);
    const std::uint8_t a = Attr();
    for (int i = 0, n = 1 + Below(30); i < n && col <= kColumns; ++i, ++col) {
      s.at(col, row) = Cell{Char(), a};
    }
  }

  std::mt19937 rng_;
};

}  // namespace duskmire::testing
