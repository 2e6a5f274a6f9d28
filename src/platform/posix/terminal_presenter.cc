#include "platform/posix/terminal_presenter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>

#include "base/cp437.h"
#include "platform/posix/terminal_sequences.h"

namespace duskmire {
namespace {

// DOS colour n is ANSI colour kAnsi[n mod 8].
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text-mode palette; colour 6 is brown (AA5500), not dark yellow.
constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void AppendNumber(std::string& out, int n) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// What the terminal shows for a cell: 00h is a blank like the space. (FFh, blank too on the
// PC, is the no-break space, a character of its own that a copy from the terminal keeps.)
Cell Shown(Cell c) {
  if (c.ch == 0x00) c.ch = ' ';
  return c;
}

bool IsBlank(const Cell& c) {
  return Shown(c).ch == ' ';
}

// The attribute most blank cells of the rows first..last (columns 1..cols) have, the lowest
// on a tie; with no blank there, the attribute of the first cell.
std::uint8_t CommonBlankAttr(const Screen& screen, int cols, int first, int last) {
  int count[256] = {};
  // Counted by runs of one attribute, as most screens have them: one add per run, and
  // four spaces of the run's attribute taken at once.
  int run_attr = 0, run = 0;
  std::uint64_t four = 0;  // four cells of a space in run_attr, as they lie in memory
  for (int row = first; row <= last; ++row) {
    const Cell* const cells = &screen.at(1, row);
    for (int col = 0; col < cols;) {
      std::uint64_t next;
      if (col + 4 <= cols && (std::memcpy(&next, cells + col, sizeof next), next == four)) {
        run += 4;
        col += 4;
        continue;
      }
      const Cell c = cells[col++];
      if (!IsBlank(c)) continue;
      if (c.attr != run_attr) {
        count[run_attr] += run;
        run_attr = c.attr;
        run = 0;
        const Cell space[4] = {{' ', c.attr}, {' ', c.attr}, {' ', c.attr}, {' ', c.attr}};
        std::memcpy(&four, space, sizeof four);
      }
      ++run;
    }
  }
  count[run_attr] += run;
  int best = screen.at(1, first).attr;
  for (int a = 0; a < 256; ++a) {
    if (count[a] > count[best]) best = a;
  }
  return static_cast<std::uint8_t>(best);
}

// Printable ASCII: code page 437 and UTF-8 agree, the byte is the glyph.
bool ShowsAsItself(std::uint8_t ch) {
  return ch >= 0x20 && ch < 0x7F;
}

// Whether a cell the terminal shows (a blank held as a space) already looks like `want`
// (Shown): a blank shows only its background.
bool LooksAlike(Cell shown, Cell want) {
  return shown == want ||
         (shown.ch == ' ' && want.ch == ' ' && ((shown.attr ^ want.attr) & 0x70) == 0);
}

// Equal for rows that look alike (and, rarely, for some that do not).
std::uint64_t RowKey(const Screen& s, int row, int cols) {
  std::uint64_t h = 14695981039346656037u;
  for (int col = 1; col <= cols; ++col) {
    const Cell c = Shown(s.at(col, row));
    const unsigned v = c.ch == ' ' ? 0x10000u | (c.attr & 0x70u) : (unsigned{c.ch} << 8) | c.attr;
    h = (h ^ v) * 1099511628211u;
  }
  return h;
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
  std::string s = "\x1b[m\x1b[?7h";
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

std::string TerminalPresenter::MoveBytes(int col, int row) const {
  std::string best(kCsi);
  if (row != 1) AppendNumber(best, row);
  if (col != 1) {
    best += ';';
    AppendNumber(best, col);
  }
  best += kCursorPositionFinal;
  if (pen_.row_known && pen_.row == row) {
    if (pen_.col_known && pen_.col == col) return "";
    std::string in_row;
    if (col == 1) {
      in_row = kCarriageReturn;
    } else {
      in_row = kCsi;
      AppendNumber(in_row, col);
      in_row += kCursorColumnFinal;
    }
    if (in_row.size() < best.size()) best.swap(in_row);
    if (pen_.col_known && col < pen_.col && pen_.col - col < static_cast<int>(best.size()))
      best.assign(static_cast<std::size_t>(pen_.col - col), '\b');
  }
  return best;
}

int TerminalPresenter::MoveCost(int col, int row) const {
  int best = CursorPositionLength(col, row);
  if (pen_.row_known && pen_.row == row) {
    if (pen_.col_known && pen_.col == col) return 0;
    best = std::min(best, CursorColumnLength(col));
    if (pen_.col_known && col < pen_.col) best = std::min(best, pen_.col - col);
  }
  return best;
}

void TerminalPresenter::MoveTo(int col, int row, std::string& out) {
  out += MoveBytes(col, row);
  pen_.row_known = pen_.col_known = true;
  pen_.col = col;
  pen_.row = row;
}

namespace {

// Gives `add` each parameter of the SGR that changes the colours from attribute `from` (-1:
// not known) to `attr`, in order; none when nothing changes.
template <typename Add>
void ForEachSgrParam(ColourMode colours, int from, std::uint8_t attr, Add&& add) {
  if (from == attr) return;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  const bool blink = attr & 0x80;
  // After a reset the terminal has its own default colours, which match no PC attribute:
  // start from "0" and send every part that differs from that default.
  const bool fresh = from < 0;
  const int old_fg = from & 0x0F, old_bg = (from >> 4) & 0x07;
  const bool old_blink = from & 0x80;
  auto add_rgb = [&add](int base, std::uint32_t rgb) {
    add(base);
    add(2);
    add(static_cast<int>((rgb >> 16) & 0xFF));
    add(static_cast<int>((rgb >> 8) & 0xFF));
    add(static_cast<int>(rgb & 0xFF));
  };
  if (fresh) add(0);
  switch (colours) {
    case ColourMode::kAnsi16:
      if (fresh || fg != old_fg) add((fg >= 8 ? 90 : 30) + kAnsi[fg & 7]);
      if (fresh || bg != old_bg) add(40 + kAnsi[bg]);
      break;
    case ColourMode::kLinux8:
      if (fresh ? fg >= 8 : (fg >= 8) != (old_fg >= 8)) add(fg >= 8 ? 1 : 22);
      if (fresh || (fg & 7) != (old_fg & 7)) add(30 + kAnsi[fg & 7]);
      if (fresh || bg != old_bg) add(40 + kAnsi[bg]);
      break;
    case ColourMode::kTrueColour:
      if (fresh || fg != old_fg) add_rgb(38, kVga[fg]);
      if (fresh || bg != old_bg) add_rgb(48, kVga[bg]);
      break;
  }
  if (fresh ? blink : blink != old_blink) add(blink ? 5 : 25);
}

}  // namespace

void TerminalPresenter::AppendSgr(int from, std::uint8_t attr, std::string& out) const {
  if (from == attr) return;
  out += kCsi;
  const std::size_t start = out.size();
  ForEachSgrParam(traits_.colours, from, attr, [&out, start](int n) {
    if (out.size() > start) out += ';';
    AppendNumber(out, n);
  });
  out += 'm';
}

int TerminalPresenter::SgrCost(int from, int attr) const {
  if (from == attr) return 0;
  // CSI and the final m, less the separator that the first parameter goes without.
  int length = static_cast<int>(kCsi.size());
  ForEachSgrParam(traits_.colours, from, static_cast<std::uint8_t>(attr),
                  [&length](int n) { length += 1 + Digits(n); });
  return length;
}

void TerminalPresenter::SetAttr(std::uint8_t attr, std::string& out) {
  AppendSgr(pen_.attr_known ? pen_.attr : -1, attr, out);
  pen_.attr_known = true;
  pen_.attr = attr;
}

// The fewest bytes over the choices of the row search (row_search.h), written out.
void TerminalPresenter::DrawRow(const Screen& screen, int row, std::string& out) {
  const int cols = VisibleColumns();
  // A row the terminal shows cell for cell already needs nothing (most rows of most frames).
  if (std::memcmp(&screen.at(1, row), &shown_.at(1, row), sizeof(Cell) * cols) == 0) return;
  Cell want[kColumns + 2];
  // Which cells look right already; the first and the last that does not.
  bool right[kColumns + 2];
  int first = 0, last = 0;
  const Cell* const model = &screen.at(1, row);
  const Cell* const seen = &shown_.at(1, row);
  for (int c = 1; c <= cols; ++c) {
    want[c] = Shown(model[c - 1]);
    right[c] = LooksAlike(seen[c - 1], want[c]);
    if (!right[c]) {
      if (first == 0) first = c;
      last = c;
    }
  }
  if (first == 0) return;

  struct Costs final : RowCosts {
    const TerminalPresenter& presenter;
    int row;
    Costs(const TerminalPresenter& p, int r) : presenter(p), row(r) {}
    int FirstMove(int col) const override { return presenter.MoveCost(col, row); }
    int Sgr(int from, int to) const override { return presenter.SgrCost(from, to); }
  } const costs(*this, row);
  RowToDraw draw;
  draw.row = row;
  draw.cols = cols;
  draw.want = want;
  draw.right = right;
  draw.first = first;
  draw.last = last;
  draw.pen = pen_.attr_known ? pen_.attr : -1;
  draw.erases = traits_.erases_in_colour;
  // CSI K is exact only where the terminal's last column is the last one shown.
  draw.erase_line = cols_ <= kColumns;
  for (const RowStep& step : search_.Find(draw, costs)) {
    const int c = step.col;
    if (!pen_.row_known || pen_.row != row || !pen_.col_known || pen_.col != c) {
      MoveTo(c, row, out);
    }
    SetAttr(step.attr, out);
    if (step.op == RowStep::kWrite) {
      for (int w = c; w < step.end; ++w) {
        if (ShowsAsItself(want[w].ch)) {
          out += static_cast<char>(want[w].ch);
        } else {
          AppendUtf8(out, Cp437ToUnicode(want[w].ch));
        }
        shown_.at(w, row) = want[w];
        // With autowrap off the terminal keeps the cursor in its last column; do not count
        // on where exactly it is.
        if (w == cols_) {
          pen_.col_known = false;
        } else {
          ++pen_.col;
        }
      }
      continue;
    }
    if (step.op == RowStep::kEraseCells) {
      if (step.end == c) continue;
      out += kCsi;
      if (step.end - c != 1) AppendNumber(out, step.end - c);
      out += kEraseCellsFinal;
    } else {
      out += kEraseLine;
    }
    for (int e = c; e < step.end; ++e) shown_.at(e, row) = Cell{' ', step.attr};
  }
}

void TerminalPresenter::Draw(const Screen& screen, std::string& out) {
  const int rows = VisibleRows();
  for (int row = 1; row <= rows; ++row) DrawRow(screen, row, out);
  MoveTo(std::min(screen.cursor_col, VisibleColumns()), std::min(screen.cursor_row, rows), out);
}

void TerminalPresenter::Shift(int top, int n, bool up, std::uint8_t blank_attr, std::string& out) {
  const int rows = VisibleRows();
  SetAttr(blank_attr, out);
  // With more rows than the screen the lines below it must stay where they are.
  const bool region = rows_ > rows;
  if (region) {
    out += "\x1b[1;";
    AppendNumber(out, rows);
    out += 'r';
    // Setting the region moves the cursor.
    pen_.row_known = pen_.col_known = false;
  }
  MoveTo(1, top, out);
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += up ? 'M' : 'L';
  if (region) out += "\x1b[r";
  // Resetting the region moves the cursor too; without one it stays at the start of `top`.
  pen_.row_known = pen_.col_known = !region;
  const int cols = VisibleColumns();
  if (up) {
    for (int row = top; row <= rows; ++row) {
      for (int col = 1; col <= cols; ++col) {
        shown_.at(col, row) = row + n <= rows ? shown_.at(col, row + n) : Cell{' ', blank_attr};
      }
    }
  } else {
    for (int row = rows; row >= top; --row) {
      for (int col = 1; col <= cols; ++col) {
        shown_.at(col, row) = row - n >= top ? shown_.at(col, row - n) : Cell{' ', blank_attr};
      }
    }
  }
}

void TerminalPresenter::DrawChanges(const Screen& screen, std::string& out) {
  const int cols = VisibleColumns();
  const int rows = VisibleRows();
  // Ways to get there, the shortest taken: draw over what is shown; scroll first, by the
  // shift that brings back the most rows that would otherwise be drawn again; clear first
  // in the commonest blank colours, where much changes and the terminal has nothing
  // beyond the screen that a clear would wipe. (A terminal that erases in its own colours
  // can do neither.)
  int changed[kRows];  // the rows that differ, top to bottom
  int nchanged = 0;
  std::uint64_t want_key[kRows + 1], shown_key[kRows + 1];
  bool same[kRows + 1];
  int blank_bg[kRows + 1];  // the background of a row of blanks, -1 for any other row
  for (int row = 1; row <= rows; ++row) {
    want_key[row] = RowKey(screen, row, cols);
    shown_key[row] = RowKey(shown_, row, cols);
    same[row] = want_key[row] == shown_key[row];
    if (!same[row]) changed[nchanged++] = row;
    blank_bg[row] = (Shown(screen.at(1, row)).ch == ' ') ? (screen.at(1, row).attr >> 4) & 7 : -1;
    for (int col = 2; col <= cols && blank_bg[row] >= 0; ++col) {
      const Cell c = Shown(screen.at(col, row));
      if (c.ch != ' ' || ((c.attr >> 4) & 7) != blank_bg[row]) blank_bg[row] = -1;
    }
  }
  // (The keys only choose what to try; what is sent is worked out cell by cell.)
  // The rows from `top` on moved up (lines deleted at top) or down (lines inserted there):
  // the move that makes the most wrong rows right, as shown rows or as the blank ones that
  // come in.
  int best_top = 0, best_n = 0, best_gain = 0;
  bool best_up = true;
  int common_bg = -1;  // worked out when first needed
  for (int top = 1; traits_.erases_in_colour && top < rows; ++top) {
    for (int n = 1; top + n <= rows; ++n) {
      for (int up = 0; up < 2; ++up) {
        const int first_new = up ? rows - n + 1 : top;
        // The background the rows that come in have.
        auto blank = [&] {
          if (blank_bg[first_new] >= 0) return blank_bg[first_new];
          if (common_bg < 0) common_bg = (CommonBlankAttr(screen, cols, 1, rows) >> 4) & 7;
          return common_bg;
        };
        auto after = [&](int row) {
          const int from = up ? row + n : row - n;
          const bool right = up ? from <= rows : from >= top;
          if (right) return want_key[row] == shown_key[from];
          return blank_bg[row] >= 0 && blank_bg[row] == blank();
        };
        // Only a move that makes some changed row right can gain: the rest are not counted.
        bool fixes = false;
        for (int i = 0; i < nchanged && !fixes; ++i) fixes = changed[i] >= top && after(changed[i]);
        if (!fixes) continue;
        int gain = 0;
        for (int row = top; row <= rows; ++row) gain += after(row) - same[row];
        if (gain > best_gain) best_gain = gain, best_top = top, best_n = n, best_up = up;
      }
    }
  }
  const int best_shift = best_gain > 0 ? best_n : 0;
  const bool try_clear =
      traits_.erases_in_colour && cols_ <= kColumns && rows_ <= kRows && nchanged >= 6;
  if (best_shift == 0 && !try_clear) {
    Draw(screen, out);
  } else {
    const Screen shown_before = shown_;
    const Pen pen_before = pen_;
    std::string best;
    Draw(screen, best);
    Screen shown_best = shown_;
    Pen pen_best = pen_;
    auto consider = [&](const std::string& bytes) {
      if (bytes.size() < best.size()) {
        best = bytes;
        shown_best = shown_;
        pen_best = pen_;
      }
    };
    if (best_shift != 0) {
      shown_ = shown_before;
      pen_ = pen_before;
      std::string scrolled;
      const int first_new = best_up ? rows - best_n + 1 : best_top;
      Shift(best_top, best_n, best_up,
            CommonBlankAttr(screen, cols, first_new, first_new + best_n - 1), scrolled);
      Draw(screen, scrolled);
      consider(scrolled);
    }
    if (try_clear) {
      shown_ = shown_before;
      pen_ = pen_before;
      std::string cleared;
      const std::uint8_t blank = CommonBlankAttr(screen, cols, 1, rows);
      SetAttr(blank, cleared);
      // The cursor stays where it is.
      cleared += kClearScreen;
      for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) shown_.at(col, row) = Cell{' ', blank};
      }
      Draw(screen, cleared);
      consider(cleared);
    }
    shown_ = shown_best;
    pen_ = pen_best;
    out += best;
  }
}

void TerminalPresenter::Frame(const Screen& screen, std::string& out) {
  const int cols = VisibleColumns();
  const int rows = VisibleRows();
  if (!valid_) {
    pen_.attr_known = false;
    pen_.row_known = pen_.col_known = true;
    pen_.col = pen_.row = 1;
    if (traits_.erases_in_colour) {
      // Clear in the colours most blanks have: those cells are then already right.
      const std::uint8_t blank = CommonBlankAttr(screen, cols, 1, rows);
      SetAttr(blank, out);
      out += kCursorHome;
      out += kClearScreen;
      for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) shown_.at(col, row) = Cell{' ', blank};
      }
    } else {
      // The cleared cells have the terminal's own colours, which no attribute names: take
      // every cell as different from what it must show, so all are drawn.
      out += "\x1b[0m";
      out += kCursorHome;
      out += kClearScreen;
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
    DrawChanges(screen, out);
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
