#include "platform/posix/terminal_presenter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>

#include "base/cp437.h"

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

int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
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
  std::string best = "\x1b[";
  if (row != 1) AppendNumber(best, row);
  if (col != 1) {
    best += ';';
    AppendNumber(best, col);
  }
  best += 'H';
  if (pen_.row_known && pen_.row == row) {
    if (pen_.col_known && pen_.col == col) return "";
    std::string in_row(col == 1 ? "\r" : "\x1b[");
    if (col != 1) {
      AppendNumber(in_row, col);
      in_row += 'G';
    }
    if (in_row.size() < best.size()) best.swap(in_row);
    if (pen_.col_known && col < pen_.col && pen_.col - col < static_cast<int>(best.size()))
      best.assign(static_cast<std::size_t>(pen_.col - col), '\b');
  }
  return best;
}

int TerminalPresenter::MoveCost(int col, int row) const {
  int best = 3 + (row != 1 ? Digits(row) : 0) + (col != 1 ? 1 + Digits(col) : 0);
  if (pen_.row_known && pen_.row == row) {
    if (pen_.col_known && pen_.col == col) return 0;
    best = std::min(best, col == 1 ? 1 : 3 + Digits(col));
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
  out += "\x1b[";
  const std::size_t start = out.size();
  ForEachSgrParam(traits_.colours, from, attr, [&out, start](int n) {
    if (out.size() > start) out += ';';
    AppendNumber(out, n);
  });
  out += 'm';
}

int TerminalPresenter::SgrCost(int from, int attr) const {
  if (from == attr) return 0;
  int length = 2;  // CSI and the final m; each parameter brings its separator but the first
  ForEachSgrParam(traits_.colours, from, static_cast<std::uint8_t>(attr),
                  [&length](int n) { length += 1 + Digits(n); });
  return length;
}

void TerminalPresenter::SetAttr(std::uint8_t attr, std::string& out) {
  AppendSgr(pen_.attr_known ? pen_.attr : -1, attr, out);
  pen_.attr_known = true;
  pen_.attr = attr;
}

namespace {

// The terminal shows `want` when it is written in attribute `pen` (-1: not known).
bool Renders(int pen, const Cell& want) {
  if (pen < 0) return false;
  if (want.ch == ' ') return ((pen ^ want.attr) & 0x70) == 0;
  return pen == want.attr;
}

constexpr int kNone = 1 << 29;

}  // namespace

// The row is brought to the model by the fewest bytes over these choices, made from the left:
// for each cell, step over it when it already looks right, or write it (right or not: a short
// run of right cells costs less to write again than a move past it); before any cell, erase
// from there to the end of the row (CSI K) or a few cells (CSI n X) in the background of an
// attribute, then go on over the erased cells. A move is paid where the cursor is not at the
// cell written: from where the frame found it for the row's first write or erase, and with
// CSI nG or CSI r;cH after cells stepped over. The attribute is changed where a cell or an
// erase needs another. Costs are exact except an erase of a few cells, counted as CSI nnX.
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

  constexpr int kRewriteReach = 6, kEraseReach = 2;
  // Nothing is written or erased before this column (see the row's first write below).
  const int from_col = std::max(1, first - kEraseReach);
  // Attributes: 0 is the one in force (-1 when not known), then those of the cells to be
  // written: the wrong ones and the right ones close enough before one to be written again.
  // Backgrounds: those of the wrong blanks, which an erase can give.
  int pens[kColumns + 1 + 8];
  int np = 0;
  pens[np++] = pen_.attr_known ? pen_.attr : -1;
  int bgs[8];
  int nb = 0;
  auto add_pen = [&pens, &np](int attr) {
    if (std::find(pens, pens + np, attr) == pens + np) pens[np++] = attr;
  };
  // From the right, as if the end of the row were a wrong cell: the last few columns, then
  // from the last wrong one on. (Between those every cell is right and too far from a
  // wrong one, as is every cell before first - kRewriteReach.)
  for (int c = cols; c > last && c > cols - kRewriteReach; --c) add_pen(want[c].attr);
  for (int c = last, next_wrong = last; c >= std::max(1, first - kRewriteReach); --c) {
    if (!right[c]) next_wrong = c;
    if (!right[c] || next_wrong - c <= kRewriteReach) add_pen(want[c].attr);
    const int bg = (want[c].attr >> 4) & 7;
    if (!right[c] && want[c].ch == ' ' && std::find(bgs, bgs + nb, bg) == bgs + nb) bgs[nb++] = bg;
  }
  // For blanks, the attribute in force with only its background changed, which needs the
  // shortest SGR.
  for (int b = 0; b < nb && pens[0] >= 0; ++b) {
    const int attr = (pens[0] & 0x8F) | (bgs[b] << 4);
    if (std::find(pens, pens + np, attr) == pens + np) pens[np++] = attr;
  }
  const bool ech = traits_.erases_in_colour;
  // CSI K is exact only where the terminal's last column is the last one shown.
  const bool el = ech && cols_ <= kColumns;
  if (!ech) nb = 0;
  // Modes: 0 nothing being erased; 1 + 2b to the end of the row in background bgs[b];
  // 2 + 2b a few cells in it.
  const int nm = 1 + 2 * nb;
  // The working space, in one block: the search's costs, predecessors, the plan (a path of
  // states, none twice) and steps (below), the SGR lengths between pens, the pens that show
  // each cell, and the wrong columns.
  // The states are kept for the columns searched only, from_col to last + 1.
  const int size = (last + 2 - from_col) * np * nm * 2;
  const int n_sgr = np * np, n_renders = (last + 1 - from_col) * np, n_wrong = nm * (kColumns + 2);
  const int n_op = (size + static_cast<int>(sizeof(int)) - 1) / static_cast<int>(sizeof(int));
  const std::size_t need = static_cast<std::size_t>(3 * size + n_sgr + n_renders + n_wrong + n_op);
  int* block = scratch_inline_.data();
  if (need > scratch_inline_.size()) {
    // Rows of many colours: grown seldom, and never touched beyond what a row uses.
    if (scratch_size_ < need) {
      scratch_size_ = std::max(need, 2 * scratch_size_);
      scratch_ = std::make_unique_for_overwrite<int[]>(scratch_size_);
    }
    block = scratch_.get();
  }
  int* const cost = block;
  int* const pred = cost + size;
  int* const plan = pred + size;
  int* const sgr = plan + size;
  int* const renders_at = sgr + n_sgr;
  int* const wrong_at = renders_at + n_renders;
  std::uint8_t* const op = reinterpret_cast<std::uint8_t*>(wrong_at + n_wrong);
  for (int i = 0; i < np; ++i) {
    for (int j = 0; j < np; ++j) {
      int& n = sgr[i * np + j];
      if (pens[j] < 0) {
        n = i == j ? 0 : kNone;
      } else {
        n = SgrCost(pens[i], pens[j]);
      }
    }
  }
  int glyph[kColumns + 1];
  for (int c = from_col; c <= last; ++c) {
    if (ShowsAsItself(want[c].ch)) {
      glyph[c] = 1;
      continue;
    }
    const char32_t u = Cp437ToUnicode(want[c].ch);
    glyph[c] = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
  }
  auto behind = [&](int c) {
    // From an earlier column of this row: CR, CSI nG, or CSI r;cH if that is shorter.
    const int cha = c == 1 ? 1 : 3 + (c >= 10 ? 2 : 1);
    const int cup = 3 + (row == 1 ? 0 : row >= 10 ? 2 : 1) + (c == 1 ? 0 : 1 + (c >= 10 ? 2 : 1));
    return std::min(cha, cup);
  };
  enum : std::uint8_t { kStep, kWrite, kEraseRow, kEraseFew, kEndFew };
  const auto index = [&](int c, int pi, int m, int f) {
    return (((c - from_col) * np + pi) * nm + m) * 2 + f;
  };
  // Only the columns from_col to last + 1 are searched; pred and op are read only where cost
  // was set.
  std::fill(cost, cost + size, kNone);
  // The attributes that show each cell, and those an erase can use, with the erase's mode.
  int renders_n[kColumns + 1];
  for (int c = from_col; c <= last; ++c) {
    renders_n[c] = 0;
    for (int pj = 0; pj < np; ++pj)
      if (Renders(pens[pj], want[c])) renders_at[(c - from_col) * np + renders_n[c]++] = pj;
  }
  int erasers[kColumns + 1 + 8], eraser_bg[kColumns + 1 + 8];
  int ne = 0;
  for (int pj = 0; pj < np; ++pj) {
    if (pens[pj] < 0) continue;
    const int b = static_cast<int>(std::find(bgs, bgs + nb, (pens[pj] >> 4) & 7) - bgs);
    if (b < nb) erasers[ne] = pj, eraser_bg[ne++] = b;
  }
  auto relax = [&](int to, int c, int p, std::uint8_t o) {
    if (c < cost[to]) {
      cost[to] = c;
      pred[to] = p;
      op[to] = o;
    }
  };
  // The next column from c on (cols + 1: none) that is wrong over what is shown (mode 0),
  // and over blanks of each background (the erase modes). Far from one, writing cells that
  // are right costs more than moving past them, and an erase is best begun nearer: the
  // search only does either within a few columns of a wrong cell.
  auto wrong = [wrong_at](int m) { return wrong_at + m * (kColumns + 2); };
  // (Past the last wrong cell every cell is right: mode 0 needs no look there.)
  wrong(0)[last + 1] = cols + 1;
  for (int m = 0; m < nm; ++m) {
    if (m > 0) wrong(m)[cols + 1] = cols + 1;
    for (int c = m == 0 ? last : cols; c >= from_col; --c) {
      const bool ok =
          m == 0 ? right[c] : want[c].ch == ' ' && ((want[c].attr >> 4) & 7) == bgs[(m - 1) / 2];
      wrong(m)[c] = ok ? wrong(m)[c + 1] : c;
    }
  }
  // The row's first write or erase, at a column before which every cell looks right; its
  // predecessor is -1 - column.
  for (int c = from_col; c <= cols; ++c) {
    if (wrong(0)[c] - c > kEraseReach) continue;
    const int mv = MoveCost(c, row);
    for (int w = 0; w < renders_n[c]; ++w) {
      const int pj = renders_at[(c - from_col) * np + w];
      relax(index(c + 1, pj, 0, 0), mv + sgr[pj] + glyph[c], -1 - c, kWrite);
    }
    for (int e = 0; e < ne; ++e) {
      const int pj = erasers[e], b = eraser_bg[e];
      const int change = sgr[pj];
      if (el) relax(index(c, pj, 1 + 2 * b, 0), mv + change + 3, -1 - c, kEraseRow);
      relax(index(c, pj, 2 + 2 * b, 0), mv + change + 5, -1 - c, kEraseFew);
    }
    if (!right[c]) break;
  }
  // The search proper. (Written with plain indexes: it runs for every changed row.)
  int* const cost_at = cost;
  int* const pred_at = pred;
  std::uint8_t* const op_at = op;
  const int* const sgr_at = sgr;
  const int per_col = np * nm * 2;
  // Two versions of it from one text: a row with nothing to erase (the commonest) goes
  // without every loop over the erase modes.
  auto search = [&]<bool kErase>() {
    const int nm_ = kErase ? nm : 1, nb_ = kErase ? nb : 0, ne_ = kErase ? ne : 0;
    // Without erases the states of a column (pen and cursor) fit one 64-bit set for rows of
    // up to 32 pens: the search then visits only those that have a cost (after a wrong cell,
    // one), in the same order as a visit of them all.
    const bool by_set = !kErase && per_col <= 64;
    std::uint64_t live = 0;
    // Past the last wrong cell there is nothing left to do but step: the search ends there.
    for (int c = from_col; c <= last + 1; ++c) {
      const int col_base = (c - from_col) * per_col;
      // The row's first write can reach up to the column after the first wrong cell.
      if (by_set && c <= first + 1) {
        for (int st = 0; st < per_col; ++st)
          if (cost_at[col_base + st] < kNone) live |= std::uint64_t{1} << st;
      }
      // A few-cell erase may end before any column.
      for (int pi = 0; pi < np && nb_ > 0; ++pi) {
        const int pen_base = col_base + pi * nm_ * 2;
        for (int b = 0; b < nb_; ++b) {
          for (int f = 0; f < 2; ++f) {
            const int from = pen_base + (2 + 2 * b) * 2 + f, to = pen_base + f;
            if (cost_at[from] < cost_at[to]) {
              cost_at[to] = cost_at[from];
              pred_at[to] = from;
              op_at[to] = kEndFew;
            }
          }
        }
      }
      if (c > last) break;
      const int behind_c = behind(c);
      // An erase may begin where none is going on.
      for (int pi = 0; pi < np && ne_ > 0 && wrong(0)[c] - c <= kEraseReach; ++pi) {
        for (int f = 0; f < 2; ++f) {
          const int from = col_base + pi * nm_ * 2 + f;
          const int here = cost_at[from];
          if (here >= kNone) continue;
          const int mv = f == 0 ? 0 : behind_c;
          for (int e = 0; e < ne_; ++e) {
            const int pj = erasers[e], b = eraser_bg[e];
            const int base = here + mv + sgr_at[pi * np + pj];
            const int pen_base = col_base + pj * nm_ * 2;
            if (el && base + 3 < cost_at[pen_base + (1 + 2 * b) * 2]) {
              cost_at[pen_base + (1 + 2 * b) * 2] = base + 3;
              pred_at[pen_base + (1 + 2 * b) * 2] = from;
              op_at[pen_base + (1 + 2 * b) * 2] = kEraseRow;
            }
            if (base + 5 < cost_at[pen_base + (2 + 2 * b) * 2]) {
              cost_at[pen_base + (2 + 2 * b) * 2] = base + 5;
              pred_at[pen_base + (2 + 2 * b) * 2] = from;
              op_at[pen_base + (2 + 2 * b) * 2] = kEraseFew;
            }
          }
        }
      }
      // Step over the cell or write it.
      bool step_ok[1 + 2 * 8];
      step_ok[0] = right[c];
      for (int b = 0; b < nb_; ++b) {
        step_ok[1 + 2 * b] = step_ok[2 + 2 * b] =
            want[c].ch == ' ' && ((want[c].attr >> 4) & 7) == bgs[b];
      }
      const int* const writers = renders_at + (c - from_col) * np;
      const int nw = renders_n[c];
      const int next_base = col_base + per_col;
      std::uint64_t next = 0;  // the states of the next column given a cost (by_set)
      auto visit = [&](int pi, int m, int f) {
        const int from = col_base + (pi * nm_ + m) * 2 + f;
        const int here = cost_at[from];
        if (here >= kNone) return;
        if (step_ok[m]) {
          const int to = next_base + (pi * nm_ + m) * 2 + 1;
          if (here < cost_at[to]) {
            cost_at[to] = here;
            pred_at[to] = from;
            op_at[to] = kStep;
          }
          next |= std::uint64_t{1} << ((pi * 2 + 1) & 63);
        }
        // A cell that is right is written again only to reach a wrong one close by.
        const int reach = wrong(m)[c] - c;
        if (reach > 0 && (f != 0 || reach > kRewriteReach)) return;
        const int base = here + (f == 0 ? 0 : behind_c) + glyph[c];
        for (int w = 0; w < nw; ++w) {
          const int pj = writers[w];
          const int to = next_base + (pj * nm_ + m) * 2;
          const int total = base + sgr_at[pi * np + pj];
          if (total < cost_at[to]) {
            cost_at[to] = total;
            pred_at[to] = from;
            op_at[to] = kWrite;
          }
          next |= std::uint64_t{1} << ((pj * 2) & 63);
        }
      };
      if (by_set) {
        for (std::uint64_t left = live; left != 0; left &= left - 1) {
          const int st = std::countr_zero(left);
          visit(st >> 1, 0, st & 1);
        }
        live = next;
      } else {
        for (int pi = 0; pi < np; ++pi) {
          for (int m = 0; m < nm_; ++m) {
            for (int f = 0; f < 2; ++f) visit(pi, m, f);
          }
        }
      }
    }
  };
  if (nb > 0) {
    search.template operator()<true>();
  } else {
    search.template operator()<false>();
  }
  int best = -1;
  for (int pi = 0; pi < np; ++pi)
    for (int m = 0; m < nm; m += 1)
      for (int f = 0; f < 2; ++f) {
        if (m != 0 && (m - 1) % 2 == 1) continue;  // a few-cell erase ends before it
        // An erase to the end of the row must leave the rest right.
        if (m != 0 && wrong(m)[last + 1] <= cols) continue;
        const int at = index(last + 1, pi, m, f);
        if (cost[at] < kNone && (best < 0 || cost[at] < cost[best])) best = at;
      }

  // The plan, from its first step on.
  int steps = 0;
  int first_col = 0;
  for (int at = best; at >= 0;) {
    plan[steps++] = at;
    const int p = pred[at];
    if (p < 0) first_col = -1 - p;
    at = p;
  }
  std::reverse(plan, plan + steps);
  auto col_of = [&](int state) { return from_col + state / per_col; };
  auto pen_of = [&](int state) { return pens[(state % per_col) / (nm * 2)]; };
  for (int i = 0; i < steps; ++i) {
    const int state = plan[i];
    const std::uint8_t step_op = op[state];
    if (step_op == kStep || step_op == kEndFew) continue;
    const int c = step_op == kWrite ? col_of(state) - 1 : col_of(state);
    if (i == 0) {
      MoveTo(first_col, row, out);
    } else if (!pen_.row_known || pen_.row != row || !pen_.col_known || pen_.col != c) {
      MoveTo(c, row, out);
    }
    const std::uint8_t attr = static_cast<std::uint8_t>(pen_of(state));
    SetAttr(attr, out);
    if (step_op == kWrite) {
      if (ShowsAsItself(want[c].ch)) {
        out += static_cast<char>(want[c].ch);
      } else {
        AppendUtf8(out, Cp437ToUnicode(want[c].ch));
      }
      shown_.at(c, row) = want[c];
      // With autowrap off the terminal keeps the cursor in its last column; do not count on
      // where exactly it is.
      if (c == cols_) {
        pen_.col_known = false;
      } else {
        ++pen_.col;
      }
      continue;
    }
    int end = cols + 1;
    if (step_op == kEraseFew) {
      for (int j = i + 1; j < steps; ++j) {
        if (op[plan[j]] == kEndFew) {
          end = col_of(plan[j]);
          break;
        }
      }
      if (end == c) continue;
      out += "\x1b[";
      if (end - c != 1) AppendNumber(out, end - c);
      out += 'X';
    } else {
      out += "\x1b[K";
    }
    for (int e = c; e < end; ++e) shown_.at(e, row) = Cell{' ', attr};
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
      cleared += "\x1b[2J";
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
