#include "platform/posix/terminal_presenter.h"

#include <algorithm>
#include <cstring>

#include "platform/posix/terminal_cp437.h"

namespace duskmire {
namespace {

// DOS colour n is ANSI colour kAnsi[n mod 8].
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text-mode palette; colour 6 is brown (AA5500), not dark yellow.
constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void AppendRgb(std::string& out, int base, std::uint32_t rgb) {
  AppendNumber(out, base);
  out += ";2;";
  AppendNumber(out, static_cast<int>((rgb >> 16) & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>(rgb & 0xFF));
}

// What the terminal shows for a cell: 00h and FFh are blanks like the space.
Cell Shown(Cell c) {
  if (c.ch == 0x00 || c.ch == 0xFF) c.ch = ' ';
  return c;
}

bool IsBlank(const Cell& c) {
  return Shown(c).ch == ' ';
}

// The attribute most blank cells of the rows first..last (columns 1..cols) have, the lowest
// on a tie; with no blank there, the attribute of the first cell.
std::uint8_t CommonBlankAttr(const Screen& screen, int cols, int first, int last) {
  int count[256] = {};
  for (int row = first; row <= last; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const Cell& c = screen.at(col, row);
      if (IsBlank(c)) ++count[c.attr];
    }
  }
  int best = screen.at(1, first).attr;
  for (int a = 0; a < 256; ++a) {
    if (count[a] > count[best]) best = a;
  }
  return static_cast<std::uint8_t>(best);
}

bool SameRow(const Screen& a, int row_a, const Screen& b, int row_b, int cols) {
  for (int col = 1; col <= cols; ++col) {
    if (Shown(a.at(col, row_a)) != Shown(b.at(col, row_b))) return false;
  }
  return true;
}

}  // namespace

TerminalTraits TerminalTraits::FromEnvironment(const char* term, const char* colorterm,
                                               const char* sty) {
  TerminalTraits t;
  t.erases_in_colour = sty == nullptr || *sty == 0;
  if (term && (std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0)) {
    t.colours = ColourMode::kLinux8;
    t.linux_cursor = true;
  } else if (t.erases_in_colour && colorterm &&
             (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    // Not inside GNU screen: it passes COLORTERM on from the terminal around it, but drops
    // 24-bit colours (4.9 and older) and shows none at all.
    t.colours = ColourMode::kTrueColour;
  }
  return t;
}

CursorLook LookOf(std::uint16_t bios_shape) {
  const int first = (bios_shape >> 8) & 0xFF;
  const int last = bios_shape & 0xFF;
  if (first & 0x20) return CursorLook::kHidden;
  const int start = first & 0x1F, end = last & 0x1F;
  if (end < start || end - start + 1 >= 4) return CursorLook::kBlock;
  return CursorLook::kUnderline;
}

TerminalPresenter::TerminalPresenter(TerminalTraits traits) : traits_(traits) {}

void TerminalPresenter::Resize(int cols, int rows) {
  cols_ = std::max(cols, 1);
  rows_ = std::max(rows, 1);
  Invalidate();
}

void TerminalPresenter::Invalidate() {
  valid_ = false;
  pen_ = Pen{};
  look_known_ = false;
}

int TerminalPresenter::VisibleColumns() const {
  return std::min(cols_, kColumns);
}

int TerminalPresenter::VisibleRows() const {
  return std::min(rows_, kRows);
}

std::string TerminalPresenter::StartSequence() {
  return "\x1b[?7l";
}

std::string TerminalPresenter::RestoreSequence(int cursor_style) const {
  std::string s = "\x1b[0m\x1b[?7h";
  if (traits_.linux_cursor) {
    s += "\x1b[?0c";
  } else {
    s += "\x1b[?1036r\x1b[";
    AppendNumber(s, cursor_style);
    s += " q";
  }
  s += "\x1b[?25h";
  return s;
}

std::string TerminalPresenter::AltSendsEscapeSequence() const {
  return traits_.linux_cursor ? "" : "\x1b[?1036h";
}

std::string TerminalPresenter::SaveModesSequence() const {
  return traits_.linux_cursor ? "" : "\x1b[?1036s";
}

std::string TerminalPresenter::CursorStyleQuery() const {
  return traits_.linux_cursor ? "" : "\x1bP$q q\x1b\\";
}

void TerminalPresenter::MoveTo(int col, int row, std::string& out) {
  if (pen_.cursor_known && pen_.col == col && pen_.row == row) return;
  out += "\x1b[";
  if (col != 1 || row != 1) {
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, col);
  }
  out += 'H';
  pen_.cursor_known = true;
  pen_.col = col;
  pen_.row = row;
}

void TerminalPresenter::SetAttr(std::uint8_t attr, std::string& out) {
  if (pen_.attr_known && pen_.attr == attr) return;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  const bool blink = attr & 0x80;
  // After a reset the terminal has its own default colours, which match no PC attribute:
  // start from "0" and send every part that differs from that default.
  const bool fresh = !pen_.attr_known;
  const int old_fg = pen_.attr & 0x0F, old_bg = (pen_.attr >> 4) & 0x07;
  const bool old_blink = pen_.attr & 0x80;
  std::string parts;
  auto add = [&parts](const std::string& p) {
    if (!parts.empty()) parts += ';';
    parts += p;
  };
  if (fresh) add("0");
  switch (traits_.colours) {
    case ColourMode::kAnsi16:
      if (fresh || fg != old_fg) add(std::to_string((fg >= 8 ? 90 : 30) + kAnsi[fg & 7]));
      if (fresh || bg != old_bg) add(std::to_string(40 + kAnsi[bg]));
      break;
    case ColourMode::kLinux8:
      if (fresh ? fg >= 8 : (fg >= 8) != (old_fg >= 8)) add(fg >= 8 ? "1" : "22");
      if (fresh || (fg & 7) != (old_fg & 7)) add(std::to_string(30 + kAnsi[fg & 7]));
      if (fresh || bg != old_bg) add(std::to_string(40 + kAnsi[bg]));
      break;
    case ColourMode::kTrueColour: {
      std::string p;
      if (fresh || fg != old_fg) {
        AppendRgb(p, 38, kVga[fg]);
        add(p);
        p.clear();
      }
      if (fresh || bg != old_bg) {
        AppendRgb(p, 48, kVga[bg]);
        add(p);
      }
      break;
    }
  }
  if (fresh ? blink : blink != old_blink) add(blink ? "5" : "25");
  out += "\x1b[";
  out += parts;
  out += 'm';
  pen_.attr_known = true;
  pen_.attr = attr;
}

void TerminalPresenter::DrawCells(const Screen& screen, int row, int from, int to,
                                  std::string& out) {
  for (int col = from; col <= to; ++col) {
    const Cell cell = Shown(screen.at(col, row));
    if (shown_.at(col, row) == cell) continue;
    // A short run of unchanged cells in the colours in force is cheaper to send again
    // than a cursor move.
    if (pen_.cursor_known && pen_.row == row && col > pen_.col && col - pen_.col <= 4 &&
        pen_.attr_known) {
      bool same = true;
      for (int c = pen_.col; c < col; ++c) same = same && screen.at(c, row).attr == pen_.attr;
      if (same) {
        for (int c = pen_.col; c < col; ++c) AppendUtf8(out, Cp437ToUnicode(screen.at(c, row).ch));
        pen_.col = col;
      }
    }
    MoveTo(col, row, out);
    SetAttr(cell.attr, out);
    AppendUtf8(out, Cp437ToUnicode(cell.ch));
    shown_.at(col, row) = cell;
    // With autowrap off the terminal keeps the cursor in its last column; do not count on
    // where exactly it is.
    if (col == cols_) {
      pen_.cursor_known = false;
    } else {
      ++pen_.col;
    }
  }
}

void TerminalPresenter::DrawRow(const Screen& screen, int row, std::string& out) {
  const int cols = VisibleColumns();
  // The row's trailing blanks of one attribute, from column `tail` on. Erasing them is only
  // exact when the terminal's last column is the last one shown: a wider terminal would
  // colour what lies beyond the screen.
  int tail = cols + 1;
  const Cell last = Shown(screen.at(cols, row));
  if (traits_.erases_in_colour && cols_ <= kColumns && last.ch == ' ') {
    tail = cols;
    while (tail > 1 && Shown(screen.at(tail - 1, row)) == last) --tail;
  }
  int first = tail;
  while (first <= cols && shown_.at(first, row) == last) ++first;
  if (first > cols) {
    DrawCells(screen, row, 1, cols, out);
    return;
  }
  DrawCells(screen, row, 1, first - 1, out);

  // Either write the changed blanks, or erase from where the cursor can be cheapest.
  const Pen before = pen_;
  std::string cells;
  DrawCells(screen, row, first, cols, cells);
  const Pen after_cells = pen_;
  pen_ = before;
  std::string erase;
  const int from = pen_.cursor_known && pen_.row == row && pen_.col >= tail && pen_.col <= first
                       ? pen_.col
                       : first;
  MoveTo(from, row, erase);
  SetAttr(last.attr, erase);
  erase += "\x1b[K";
  if (erase.size() < cells.size()) {
    out += erase;
  } else {
    pen_ = after_cells;
    out += cells;
  }
  // Both ways leave the same cells.
  for (int col = first; col <= cols; ++col) shown_.at(col, row) = last;
}

void TerminalPresenter::Draw(const Screen& screen, std::string& out) {
  const int rows = VisibleRows();
  for (int row = 1; row <= rows; ++row) DrawRow(screen, row, out);
  MoveTo(std::min(screen.cursor_col, VisibleColumns()), std::min(screen.cursor_row, rows), out);
}

void TerminalPresenter::ScrollUp(int n, std::uint8_t blank_attr, std::string& out) {
  const int rows = VisibleRows();
  SetAttr(blank_attr, out);
  // With more rows than the screen the lines below it must stay where they are.
  const bool region = rows_ > rows;
  if (region) {
    out += "\x1b[1;";
    AppendNumber(out, rows);
    out += 'r';
  }
  out += "\x1b[H\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += 'M';
  if (region) out += "\x1b[r";
  // Setting and resetting the region moves the cursor; its next place is sent in full.
  pen_.cursor_known = !region;
  pen_.col = pen_.row = 1;
  const int cols = VisibleColumns();
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      shown_.at(col, row) = row + n <= rows ? shown_.at(col, row + n) : Cell{' ', blank_attr};
    }
  }
}

void TerminalPresenter::Frame(const Screen& screen, std::string& out) {
  const int cols = VisibleColumns();
  const int rows = VisibleRows();
  if (!valid_) {
    pen_.attr_known = false;
    pen_.cursor_known = true;
    pen_.col = pen_.row = 1;
    if (traits_.erases_in_colour) {
      // Clear in the colours most blanks have: those cells are then already right.
      const std::uint8_t blank = CommonBlankAttr(screen, cols, 1, rows);
      SetAttr(blank, out);
      out += "\x1b[H\x1b[2J";
      for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) shown_.at(col, row) = Cell{' ', blank};
      }
    } else {
      // The cleared cells have the terminal's own colours, which no attribute names: take
      // every cell as different from what it must show, so all are drawn.
      out += "\x1b[0m\x1b[H\x1b[2J";
      for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) {
          const Cell want = Shown(screen.at(col, row));
          shown_.at(col, row) =
              Cell{static_cast<std::uint8_t>(want.ch == ' ' ? 'x' : ' '), want.attr};
        }
      }
    }
    valid_ = true;
    Draw(screen, out);
  } else {
    // Did the rows move up? The shift that brings back the most rows that would otherwise
    // be drawn again.
    // (A terminal that erases in its own colours cannot be scrolled: never looked for.)
    int best_shift = 0, best_gain = 0;
    for (int n = 1; traits_.erases_in_colour && n < rows; ++n) {
      int gain = 0;
      for (int row = 1; row + n <= rows; ++row) {
        if (SameRow(screen, row, shown_, row + n, cols) && !SameRow(screen, row, shown_, row, cols))
          ++gain;
      }
      if (gain > best_gain) best_gain = gain, best_shift = n;
    }
    if (best_shift == 0) {
      Draw(screen, out);
    } else {
      const Screen shown_before = shown_;
      const Pen pen_before = pen_;
      std::string plain;
      Draw(screen, plain);
      const Screen shown_plain = shown_;
      const Pen pen_plain = pen_;
      shown_ = shown_before;
      pen_ = pen_before;
      std::string scrolled;
      ScrollUp(best_shift, CommonBlankAttr(screen, cols, rows - best_shift + 1, rows), scrolled);
      Draw(screen, scrolled);
      if (plain.size() <= scrolled.size()) {
        shown_ = shown_plain;
        pen_ = pen_plain;
        out += plain;
      } else {
        out += scrolled;
      }
    }
  }

  const CursorLook look = LookOf(screen.cursor_shape);
  if (!look_known_ || look != look_) {
    if (look == CursorLook::kHidden) {
      out += "\x1b[?25l";
    } else {
      if (traits_.linux_cursor) {
        out += look == CursorLook::kBlock ? "\x1b[?6c" : "\x1b[?2c";
      } else {
        out += look == CursorLook::kBlock ? "\x1b[1 q" : "\x1b[3 q";
      }
      if (!look_known_ || look_ == CursorLook::kHidden) out += "\x1b[?25h";
    }
    look_known_ = true;
    look_ = look;
  }
}

}  // namespace duskmire
