// A terminal's screen as the benchmarks compare it: 80x25 cells with their colours and
// attributes, the cursor's place, visibility and shape; written to and read from a dump so
// that a peer can be made to show the very screens the program showed.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

namespace bench {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
  std::uint32_t ch = ' ';
  int fg = -1;  // -1 default, 0-255 indexed, 0x1000000 | rgb otherwise
  int bg = -1;
  bool blink = false;
  bool reverse = false;
  bool bold = false;
  bool operator==(const Cell&) const = default;
};

using Grid = Cell[kRows][kCols];

struct Shot {
  Grid cells;
  int row = 0, col = 0;  // 0-based
  bool visible = true;
  int shape = 0;  // VTERM_PROP_CURSORSHAPE_*, 0 before any was set
  bool blink = false;
};

// A blank shows only its background.
inline bool Blank(const Cell& c) {
  return c.ch == ' ' && !c.reverse;
}
// Two cells look the same.
inline bool Same(const Cell& a, const Cell& b) {
  if (Blank(a) && Blank(b)) return a.bg == b.bg;
  return a == b;
}

void DumpShot(std::ostream& out, const Shot& s);
bool ReadShot(std::istream& in, Shot& s);
// The cells two screens disagree on, plus one when the cursor is elsewhere.
int Differences(const Shot& a, const Shot& b);

}  // namespace bench
