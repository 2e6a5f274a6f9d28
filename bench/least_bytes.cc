/*
 * Finds the shortest string by dynamic programming. Search gathers the pens worth using and the
 * bytes to change between them, then solves once for each way to begin: the screen as it is,
 * cleared, or scrolled. Solve goes down the rows that are wrong and keeps, for each state of
 * column, pen, erase in progress and cursor lag, the cheapest cost and the state it came from;
 * Emit walks those links back and writes the bytes. Solve counts and Emit writes from the same
 * helpers, so a change to what one step sends has to be made in both.
 */
#include "least_bytes.h"

#include <algorithm>
#include <climits>
#include <tuple>
#include <vector>

namespace bench {
namespace {

// The cost of a state not reached. A quarter of INT_MAX leaves room to add byte counts without
// overflow.
constexpr int kInf = INT_MAX / 4;

std::string Num(int n) {
  return std::to_string(n);
}

// The length decides the cost of writing a cell, so Solve calls this for its size and Emit for its
// bytes. U+2588, for one, takes the third branch and gives E2 96 88, three bytes.
std::string Utf8(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// A tie gives a. The result refers to one of the arguments, so when temporaries are passed it must
// be copied within the same expression.
const std::string& Shorter(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

// Cursor positions are 0-based here.
std::string Cup(int r, int c) {
  // A parameter left out counts as 1, which is what the shorter forms rely on: row 4, column 0 is
  // "\x1b[5H", and row 0, column 4 is "\x1b[;5H".
  if (r == 0 && c == 0) return "\x1b[H";
  if (c == 0) return "\x1b[" + Num(r + 1) + "H";
  if (r == 0) return "\x1b[;" + Num(c + 1) + "H";
  return "\x1b[" + Num(r + 1) + ";" + Num(c + 1) + "H";
}

// To column c of the row the cursor is on, from anywhere in it.
std::string Cha(int c) {
  return c == 0 ? "\r" : "\x1b[" + Num(c + 1) + "G";
}

// Needs the exact position the cursor is at. From column 12 back to 10 in one row, two backspaces
// (2 bytes) beat "\x1b[11G" (5 bytes); for another row only the absolute form is considered.
std::string Move(int fr, int fc, int tr, int tc) {
  if (fr == tr && fc == tc) return "";
  std::string best = Cup(tr, tc);
  if (fr == tr) {
    best = Shorter(best, Cha(tc));
    if (tc < fc) best = Shorter(best, std::string(static_cast<std::size_t>(fc - tc), '\b'));
  }
  return best;
}

// Gives the parameter alone, without CSI or m, so that Sgr can join several. Negative is the
// default colour, 0-7 and 8-15 have short forms (9 is "91" as foreground, "101" as background), up
// to 255 is the palette, and from 256 on the low 24 bits are read as red, green, blue.
std::string Colour(int code, bool fg) {
  if (code < 0) return fg ? "39" : "49";
  if (code < 8) return (fg ? "3" : "4") + Num(code);
  if (code < 16) return (fg ? "9" : "10") + Num(code - 8);
  if (code < 256) return (fg ? "38;5;" : "48;5;") + Num(code);
  return (fg ? "38;2;" : "48;2;") + Num((code >> 16) & 0xFF) + ";" + Num((code >> 8) & 0xFF) + ";" +
         Num(code & 0xFF);
}

// Leaves ch out: a pen is a Cell whose character does not count.
bool SamePen(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink && a.reverse == b.reverse &&
         a.bold == b.bold;
}

// The shorter of changing what differs and of resetting and setting what is not default.
std::string Sgr(const Cell& a, const Cell& b) {
  if (SamePen(a, b)) return "";
  std::vector<std::string> inc, reset{"0"};
  if (a.fg != b.fg) inc.push_back(Colour(b.fg, true));
  if (b.fg >= 0) reset.push_back(Colour(b.fg, true));
  if (a.bg != b.bg) inc.push_back(Colour(b.bg, false));
  if (b.bg >= 0) reset.push_back(Colour(b.bg, false));
  if (a.bold != b.bold) inc.push_back(b.bold ? "1" : "22");
  if (b.bold) reset.push_back("1");
  if (a.blink != b.blink) inc.push_back(b.blink ? "5" : "25");
  if (b.blink) reset.push_back("5");
  if (a.reverse != b.reverse) inc.push_back(b.reverse ? "7" : "27");
  if (b.reverse) reset.push_back("7");
  auto join = [](const std::vector<std::string>& parts) {
    std::string s = "\x1b[";
    for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? ";" : "") + parts[i];
    return s + "m";
  };
  // With nothing but the 0 in the list the target is the default pen, and CSI m saves that byte
  // too. From bold red to default this gives 3 bytes, against 8 for "\x1b[39;22m".
  std::string by_reset = reset.size() == 1 ? std::string("\x1b[m") : join(reset);
  return Shorter(join(inc), by_reset);
}

// Whether writing t's character in this pen gives t. For a blank only the background shows, so
// pens that differ in foreground, bold or blink all serve and a pen change can be put off or
// saved.
bool Renders(const Cell& pen, const Cell& t) {
  if (Blank(t)) return pen.bg == t.bg && !pen.reverse;
  return SamePen(pen, t);
}

// Each shape has an odd number for blinking and the next even one for steady: a steady bar is 5 +
// 1 = 6.
std::string Cursor(int shape, bool blink) {
  const int n = shape == 2 ? 3 : shape == 3 ? 5 : 1;  // underline, bar, block
  return "\x1b[" + Num(n + (blink ? 0 : 1)) + " q";
}

// One way to begin: what the terminal is sent first (a clear or a scroll, and the pen for its
// blanks), and what it then shows.
struct Start {
  Grid base;
  int row, col;                                   // the cursor afterwards
  // The first of each pair is an index into Search::pens_. Several pens may give the same blanks,
  // and which is best depends on what is drawn next, so all of them are kept.
  std::vector<std::pair<int, std::string>> pens;  // the pen it leaves, and the bytes so far
};

// What led to a state. kSkip and kClose send nothing themselves; a close only settles how many
// digits the erase opened earlier needs.
enum Op : std::uint8_t { kSkip, kWrite, kOpenEl, kOpenEch, kClose };

// Holds references to both shots, which must outlive it. Its pen indexes are fixed once the
// constructor is done, as sgr_, the starts and the links all use them.
class Search {
 public:
  Search(const Shot& before, const Shot& after, const Cell& pen) : before_(before), after_(after) {
    Cell p0 = pen;
    p0.ch = ' ';
    pens_.push_back(p0);
    auto add = [this](Cell p) {
      p.ch = ' ';
      for (const Cell& q : pens_)
        if (SamePen(q, p)) return;
      pens_.push_back(p);
    };
    for (const auto& line : after.cells) {
      for (const Cell& x : line) {
        if (Blank(x)) {
          if (std::find(blank_bgs_.begin(), blank_bgs_.end(), x.bg) == blank_bgs_.end())
            blank_bgs_.push_back(x.bg);
        } else {
          add(x);
        }
      }
    }
    // Taken before the loop because add() makes pens_ grow; only the pens found so far are
    // combined with the blank backgrounds. A pen that keeps the text's foreground but has a
    // blank's background lets a later colour change be shorter. It also gives each blank
    // background at least one pen without reverse, which clearing in it needs.
    const std::size_t n = pens_.size();
    for (std::size_t i = 0; i < n; ++i) {
      for (int b : blank_bgs_) {
        Cell p = pens_[i];
        p.bg = b;
        p.reverse = false;
        add(p);
      }
    }
    // The SGR strings depend only on the two pens, so the full table is made once and the inner
    // loops of Solve just look up lengths.
    const int np = static_cast<int>(pens_.size());
    sgr_.resize(static_cast<std::size_t>(np * np));
    for (int i = 0; i < np; ++i)
      for (int j = 0; j < np; ++j)
        sgr_[static_cast<std::size_t>(i * np + j)] = Sgr(pens_[i], pens_[j]);
    // The same bytes end every solution, whatever the path. The shape is left alone while the
    // cursor is to be hidden, since it would not be seen.
    end_props_ = "";
    if (before.visible != after.visible) end_props_ += after.visible ? "\x1b[?25h" : "\x1b[?25l";
    if (after.visible && (before.shape != after.shape || before.blink != after.blink))
      end_props_ += Cursor(after.shape, after.blink);
  }

  // On a tie the earlier start stays, so leaving the screen as it is wins over a clear or scroll
  // of equal length.
  std::string Run() {
    std::vector<Start> starts = Starts();
    std::string best;
    bool have = false;
    for (const Start& s : starts) {
      std::string bytes = Solve(s);
      if (!have || bytes.size() < best.size()) best = bytes, have = true;
    }
    return best;
  }

 private:
  // The table for one row. A state is the column c reached, the pen, the erase mode m and the flag
  // f: with f 0 the cursor is at c, with f 1 it lags somewhere to the left because cells were
  // stepped over.
  struct RowDp {
    bool active = false;
    std::vector<int> pens;  // global pen indexes usable in the row
    std::vector<int> bgs;   // backgrounds an erase in the row may use
    // The number of erase modes. Mode 0 is no erase; background b then has twelve: 1 + 12b is an
    // erase to the row's end, and 2 + 12b + k an erase of a few cells that has covered k so far,
    // with k = 10 standing for ten or more.
    int nm = 1;
    std::vector<int> cost, pred;
    std::vector<std::uint8_t> op;
    // Emit takes this apart by division, so the order of the factors must match there. With 2 pens
    // and nm 13, column 3, pen 1, mode 2, flag 0 is ((3 * 2 + 1) * 13 + 2) * 2 = 186.
    int Index(int c, int pi, int m, int f) const {
      return ((c * static_cast<int>(pens.size()) + pi) * nm + m) * 2 + f;
    }
  };
  // The step from one row to another, which pred cannot hold because it indexes states within a
  // single row.
  struct Link {
    int row = -1, idx = -1;  // the state a row entry came from; row -1: a start
    int start = -1;          // which of the start's pens
  };

  const std::string& SgrOf(int a, int b) const {
    return sgr_[static_cast<std::size_t>(a * static_cast<int>(pens_.size()) + b)];
  }

  std::vector<Start> Starts() const {
    std::vector<Start> out;
    // A clear or scroll fills with the pen's background, so the pen must be set before `then` is
    // sent. Index 0 is the pen in force at the start, from which each change is priced.
    auto pens_with_bg = [this](int bg, const std::string& then) {
      std::vector<std::pair<int, std::string>> v;
      for (int p = 0; p < static_cast<int>(pens_.size()); ++p) {
        if (pens_[p].bg == bg && !pens_[p].reverse) v.push_back({p, SgrOf(0, p) + then});
      }
      return v;
    };
    Start plain;
    std::copy(&before_.cells[0][0], &before_.cells[0][0] + kRows * kCols, &plain.base[0][0]);
    plain.row = before_.row, plain.col = before_.col;
    plain.pens = {{0, ""}};
    out.push_back(plain);
    // The present pen's background is tried for scrolls even when no blank needs it: it may cost
    // no SGR, and the rows scrolled in can be drawn over.
    std::vector<int> bgs = blank_bgs_;
    if (std::find(bgs.begin(), bgs.end(), pens_[0].bg) == bgs.end()) bgs.push_back(pens_[0].bg);
    for (int b : blank_bgs_) {
      Start s;
      Cell blank;
      blank.bg = b;
      for (auto& line : s.base)
        for (Cell& x : line) x = blank;
      // CSI 2J leaves the cursor where it was, so relative moves still count from there.
      s.row = before_.row, s.col = before_.col;
      s.pens = pens_with_bg(b, "\x1b[2J");
      out.push_back(s);
    }
    // Scrolls: the rows of `before` that would land where `after` has them.
    bool eq[kRows][kRows];
    for (int i = 0; i < kRows; ++i)
      for (int j = 0; j < kRows; ++j) eq[i][j] = SameRow(after_.cells[i], before_.cells[j]);
    struct Cand {
      int gain, kind, k, n, b;
    };
    std::vector<Cand> cands;
    for (int b : bgs) {
      for (int kind = 0; kind < 2; ++kind) {  // 0 up, 1 down
        for (int k = 0; k < kRows; ++k) {
          for (int n = 1; k + n < kRows; ++n) {
            int gain = 0;
            for (int i = k; i < kRows; ++i) {
              const int from = kind == 0 ? i + n : i - n;
              const bool now =
                  from >= k && from < kRows ? eq[i][from] : BlankRow(after_.cells[i], b);
              // Rows put right less rows spoiled: if 20 rows match after the scroll and 2 of them
              // matched already, the gain is 18.
              gain += now - eq[i][i];
            }
            if (gain > 0) cands.push_back({gain, kind, k, n, b});
          }
        }
      }
    }
    std::sort(cands.begin(), cands.end(),
              [](const Cand& a, const Cand& b) { return a.gain > b.gain; });
    // Each start costs a whole Solve, so only the six candidates with the largest gain are tried.
    for (std::size_t i = 0; i < cands.size() && i < 6; ++i) {
      const Cand& c = cands[i];
      Start s;
      Cell blank;
      blank.bg = c.b;
      for (int r = 0; r < kRows; ++r) {
        // Rows above k stay. The others take the row n below (up) or n above (down); a source
        // outside k to the last row means a blank row scrolled in.
        const int from = r < c.k ? r : c.kind == 0 ? r + c.n : r - c.n;
        for (int col = 0; col < kCols; ++col)
          s.base[r][col] = from >= c.k && from < kRows ? before_.cells[from][col]
                           : r < c.k                   ? before_.cells[r][col]
                                                       : blank;
      }
      const std::string count = c.n == 1 ? "" : Num(c.n);
      std::string op;
      if (c.k == 0) {
        op = "\x1b[" + count + (c.kind == 0 ? "S" : "T");
        s.row = before_.row, s.col = before_.col;
      } else {
        op = Move(before_.row, before_.col, c.k, 0) + "\x1b[" + count + (c.kind == 0 ? "M" : "L");
        // Inserting or deleting lines leaves the cursor in the first column of row k, unlike the
        // whole-screen scrolls above, which do not move it.
        s.row = c.k, s.col = 0;
      }
      s.pens = pens_with_bg(c.b, op);
      out.push_back(s);
    }
    return out;
  }

  static bool SameRow(const Cell (&a)[kCols], const Cell (&b)[kCols]) {
    for (int c = 0; c < kCols; ++c)
      if (!Same(a[c], b[c])) return false;
    return true;
  }
  static bool BlankRow(const Cell (&a)[kCols], int bg) {
    for (int c = 0; c < kCols; ++c)
      if (!Blank(a[c]) || a[c].bg != bg) return false;
    return true;
  }

  // The shortest way to column c from somewhere before it in row r.
  static std::string Behind(int r, int c) { return Shorter(Cha(c), Cup(r, c)); }

  // After the last column is written c is kCols, but the cursor still stands on the last column,
  // hence the min. When the cursor lags its column is not known, so only moves that do not depend
  // on it are used. A hidden cursor may stay anywhere.
  std::string EndMove(int r, int c, int f) const {
    if (!after_.visible) return "";
    if (f == 0) return Move(r, std::min(c, kCols - 1), after_.row, after_.col);
    if (after_.row == r) return Behind(r, after_.col);
    return Cup(after_.row, after_.col);
  }

  // Overwrites rows_ and links_, which Emit reads, so the path has to be turned into bytes before
  // the next start is solved.
  std::string Solve(const Start& s) {
    const Grid& base = s.base;
    const int np = static_cast<int>(pens_.size());
    bool row_ok[kRows];
    for (int r = 0; r < kRows; ++r) row_ok[r] = SameRow(base[r], after_.cells[r]);
    bool rest_ok[kRows + 1];
    rest_ok[kRows] = true;
    // True when row r and all below it are right already, so that drawing may stop above r.
    for (int r = kRows - 1; r >= 0; --r) rest_ok[r] = rest_ok[r + 1] && row_ok[r];

    // F: entering row r with pen p, and where that came from.
    std::vector<int> f_cost(static_cast<std::size_t>(np), kInf);
    std::vector<Link> f_link(static_cast<std::size_t>(np));
    for (int i = 0; i < static_cast<int>(s.pens.size()); ++i) {
      const auto& [p, bytes] = s.pens[i];
      const int cost = static_cast<int>(bytes.size());
      if (cost < f_cost[p]) f_cost[p] = cost, f_link[p] = Link{-1, -1, i};
    }
    rows_.assign(kRows, RowDp{});
    links_.assign(kRows + 1, std::vector<Link>());
    int best = kInf;
    struct End {
      int row = -2, idx = -1, start = -1;
      // Emit needs this count because the steps it walks end at column c, short of where the erase
      // really stops.
      int past = 0;  // cells a few-cell erase still going on at the end covers beyond it
    } end;
    std::string end_bytes;
    // Nothing to draw: only the cursor.
    if (rest_ok[0]) {
      // The pens of the start can differ in what they cost to set, so each is tried.
      for (int i = 0; i < static_cast<int>(s.pens.size()); ++i) {
        const std::string mv = after_.visible ? Move(s.row, s.col, after_.row, after_.col) : "";
        const int cost = static_cast<int>(s.pens[i].second.size() + mv.size() + end_props_.size());
        if (cost < best) best = cost, end = End{-1, -1, i}, end_bytes = mv + end_props_;
      }
    }
    for (int r = 0; r < kRows; ++r) {
      // Saved before f_link is replaced: Emit looks up here how the pen it entered the row with
      // was reached. Rows already right are passed with costs and links unchanged.
      links_[r] = f_link;
      if (row_ok[r]) continue;
      RowDp& d = rows_[r];
      d.active = true;
      const auto& want = after_.cells[r];
      // A pen that gives no cell of this row can be of no use in it, and leaving it out shrinks
      // the table.
      for (int p = 0; p < np; ++p) {
        for (int c = 0; c < kCols; ++c) {
          if (Renders(pens_[p], want[c])) {
            d.pens.push_back(p);
            break;
          }
        }
      }
      for (int c = 0; c < kCols; ++c) {
        if (Blank(want[c]) && std::find(d.bgs.begin(), d.bgs.end(), want[c].bg) == d.bgs.end())
          d.bgs.push_back(want[c].bg);
      }
      const int npr = static_cast<int>(d.pens.size());
      const int nb = static_cast<int>(d.bgs.size());
      d.nm = 1 + 12 * nb;
      // One column more than the row has, for the state after the last cell.
      const std::size_t size = static_cast<std::size_t>((kCols + 1) * npr * d.nm * 2);
      d.cost.assign(size, kInf);
      d.pred.assign(size, 0);
      d.op.assign(size, kSkip);
      auto bg_index = [&](int bg) {
        return static_cast<int>(std::find(d.bgs.begin(), d.bgs.end(), bg) - d.bgs.begin());
      };
      // Only a strictly lower cost replaces a state, so cost, pred and op always belong to the
      // same path.
      auto relax = [&](int idx, int cost, int pred, Op op) {
        if (cost < d.cost[idx]) d.cost[idx] = cost, d.pred[idx] = pred, d.op[idx] = op;
      };
      // Suffix checks for the end: cells c.. right over the base, or over blanks of bg b.
      std::vector<int> ok_base(kCols + 1), ok_blank(static_cast<std::size_t>((kCols + 1) * nb));
      ok_base[kCols] = 1;
      for (int b = 0; b < nb; ++b) ok_blank[static_cast<std::size_t>(b * (kCols + 1) + kCols)] = 1;
      // For each background, the first column from c on that is not a wanted blank of it: how far
      // an erase at c can run without spoiling anything.
      std::vector<int> run_end(static_cast<std::size_t>((kCols + 1) * nb));
      for (int b = 0; b < nb; ++b)
        run_end[static_cast<std::size_t>(b * (kCols + 1) + kCols)] = kCols;
      for (int c = kCols - 1; c >= 0; --c) {
        for (int b = 0; b < nb; ++b) {
          Cell blank;
          blank.bg = d.bgs[b];
          const std::size_t i = static_cast<std::size_t>(b * (kCols + 1) + c);
          run_end[i] = Same(blank, want[c]) ? run_end[i + 1] : c;
        }
        ok_base[c] = ok_base[c + 1] && Same(base[r][c], want[c]);
        for (int b = 0; b < nb; ++b) {
          Cell blank;
          blank.bg = d.bgs[b];
          const std::size_t i = static_cast<std::size_t>(b * (kCols + 1) + c);
          ok_blank[i] = ok_blank[i + 1] && Same(blank, want[c]);
        }
      }
      // The leftmost column from which the base is right up to the row's end; an erase still open
      // need not go past it.
      int first_ok = kCols;
      while (first_ok > 0 && ok_base[first_ok - 1]) --first_ok;
      // Entries: the first thing done in the row, at a column before which all is right.
      for (int c0 = 0; c0 < kCols; ++c0) {
        for (int pe = 0; pe < np; ++pe) {
          if (f_cost[pe] >= kInf) continue;
          // Only when no row has been drawn yet, and this is the row the start left the cursor in,
          // is its column known. Any other entry uses an absolute move.
          const bool init = f_link[pe].row == -1 && r == s.row;
          const int mv = static_cast<int>((init ? Move(s.row, s.col, r, c0) : Cup(r, c0)).size());
          // Negative, to tell it from a state index, with the pen and the init flag packed in: pen
          // 2 with init set is -1 - 5 = -6, and Emit gets 5 back, thus pen 2 and flag 1.
          const int entry = -1 - (pe * 2 + init);
          for (int pi = 0; pi < npr; ++pi) {
            const int pj = d.pens[pi];
            const int base_cost = f_cost[pe] + mv + static_cast<int>(SgrOf(pe, pj).size());
            if (Renders(pens_[pj], want[c0]))
              relax(d.Index(c0 + 1, pi, 0, 0),
                    base_cost + static_cast<int>(Utf8(want[c0].ch).size()), entry, kWrite);
            // bg_index gives nb when the row has no blank of that background, and then an erase in
            // this pen is of no use.
            const int b = bg_index(pens_[pj].bg);
            if (b < nb && !pens_[pj].reverse) {
              // An erase leaves the cursor and the column at c0; the 3 bytes are CSI and the final
              // letter. The digits of a few-cell erase are added when its length is known.
              relax(d.Index(c0, pi, 1 + 12 * b, 0), base_cost + 3, entry, kOpenEl);
              relax(d.Index(c0, pi, 2 + 12 * b, 0), base_cost + 3, entry, kOpenEch);
            }
          }
        }
        // An entry further right would leave this wrong cell behind.
        if (!Same(base[r][c0], want[c0])) break;
      }
      // Within a column the order matters: closing an erase can reach mode 0, opening starts from
      // mode 0, and stepping on reads what both have left.
      for (int c = 0; c <= kCols; ++c) {
        // Close the few-cell erases that end here.
        for (int pi = 0; pi < npr; ++pi)
          for (int b = 0; b < nb; ++b)
            for (int k = 1; k <= 10; ++k)
              for (int f = 0; f < 2; ++f) {
                const int idx = d.Index(c, pi, 2 + 12 * b + k, f);
                if (d.cost[idx] >= kInf) continue;
                // The count is left out for one cell and takes one digit for 2 to 9, two from 10
                // on. That is why k can stop counting at ten.
                const int digits = k == 1 ? 0 : k < 10 ? 1 : 2;
                relax(d.Index(c, pi, 0, f), d.cost[idx] + digits, idx, kClose);
              }
        // Open erases where nothing is being erased.
        if (c < kCols) {
          for (int pi = 0; pi < npr; ++pi)
            for (int f = 0; f < 2; ++f) {
              const int idx = d.Index(c, pi, 0, f);
              if (d.cost[idx] >= kInf) continue;
              const int mv = f == 0 ? 0 : static_cast<int>(Behind(r, c).size());
              for (int pk = 0; pk < npr; ++pk) {
                const int pj = d.pens[pk];
                const int b = bg_index(pens_[pj].bg);
                // A new erase starts only from mode 0, so an erase to the row's end stays in force
                // for the rest of the row.
                if (b >= nb || pens_[pj].reverse) continue;
                const int cost =
                    d.cost[idx] + mv + static_cast<int>(SgrOf(d.pens[pi], pj).size()) + 3;
                relax(d.Index(c, pk, 1 + 12 * b, 0), cost, idx, kOpenEl);
                relax(d.Index(c, pk, 2 + 12 * b, 0), cost, idx, kOpenEch);
              }
            }
        }
        // Step over or write cell c; at the row's end, go on to the next row; and the end.
        for (int pi = 0; pi < npr; ++pi) {
          for (int m = 0; m < d.nm; ++m) {
            for (int f = 0; f < 2; ++f) {
              const int idx = d.Index(c, pi, m, f);
              const int cost = d.cost[idx];
              if (cost >= kInf) continue;
              const bool ech = m > 0 && (m - 1) % 12 != 0;
              const int b = m == 0 ? -1 : (m - 1) / 12;
              if (rest_ok[r + 1]) {
                // The end, with the cells from c on right as they are; a few-cell erase still
                // going on then ends where the row is right over what was there before.
                bool ends = false;
                int extra = 0, past = 0;
                if (!ech) {
                  ends =
                      m == 0 ? ok_base[c] : ok_blank[static_cast<std::size_t>(b * (kCols + 1) + c)];
                } else {
                  const int k = (m - 1) % 12 - 1;
                  // Runs the open erase on to e without separate steps. With k = 2 at c = 20 and
                  // first_ok = 25, total is 7, one digit, and past is 5, provided the wanted cells
                  // 20 to 24 are blanks of this background.
                  const int e = std::max(c, first_ok);
                  const int total = std::min(k + (e - c), 10);
                  ends = total >= 1 && e <= run_end[static_cast<std::size_t>(b * (kCols + 1) + c)];
                  extra = total == 1 ? 0 : total < 10 ? 1 : 2;
                  past = e - c;
                }
                if (ends) {
                  const std::string tail = EndMove(r, c, f) + end_props_;
                  if (cost + extra + static_cast<int>(tail.size()) < best) {
                    best = cost + extra + static_cast<int>(tail.size());
                    end = End{r, idx, -1, past};
                    end_bytes = tail;
                  }
                }
              }
              if (c == kCols) continue;
              int next_m = m;
              if (ech) {
                const int k = (m - 1) % 12 - 1;
                // The cell counts towards the erase whether it is skipped or written, since the
                // erase was sent before either.
                next_m = 2 + 12 * b + std::min(k + 1, 10);
              }
              Cell here = base[r][c];
              // Under an erase the cell shows its blank and no longer the base, so it may be
              // skipped only if that blank is what is wanted.
              if (m != 0) here = Cell{}, here.bg = d.bgs[b];
              if (Same(here, want[c])) relax(d.Index(c + 1, pi, next_m, 1), cost, idx, kSkip);
              const int mv = f == 0 ? 0 : static_cast<int>(Behind(r, c).size());
              const int ch = static_cast<int>(Utf8(want[c].ch).size());
              for (int pk = 0; pk < npr; ++pk) {
                const int pj = d.pens[pk];
                if (!Renders(pens_[pj], want[c])) continue;
                // Writing brings the cursor back to the column, so f becomes 0; the move is paid
                // only if it lagged.
                relax(d.Index(c + 1, pk, next_m, 0),
                      cost + mv + static_cast<int>(SgrOf(d.pens[pi], pj).size()) + ch, idx, kWrite);
              }
            }
          }
        }
      }
      // The row done: the pens it can leave, for the next row.
      std::vector<int> next_cost(static_cast<std::size_t>(np), kInf);
      std::vector<Link> next_link(static_cast<std::size_t>(np));
      for (int pi = 0; pi < npr; ++pi)
        for (int m = 0; m < d.nm; ++m) {
          // Few-cell erases that reach the edge were closed at column kCols above, so their cost
          // is in mode 0 by now. Passing on the open ones would lose their digits.
          if (m > 0 && (m - 1) % 12 != 0) continue;
          for (int f = 0; f < 2; ++f) {
            const int idx = d.Index(kCols, pi, m, f);
            const int p = d.pens[pi];
            if (d.cost[idx] < next_cost[p])
              next_cost[p] = d.cost[idx], next_link[p] = Link{r, idx, -1};
          }
        }
      // The cursor flag is dropped, as the next row is entered by an absolute move. Pens not used
      // in this row are now out of reach.
      f_cost = next_cost;
      f_link = next_link;
    }
    return Emit(s, end.row, end.idx, end.start, end.past, end_bytes);
  }

  // The bytes of the path that ends in state `idx` of row `row` (row -1: nothing drawn after
  // the start's pen `start`).
  std::string Emit(const Start& s, int row, int idx, int start, int past, const std::string& tail) {
    struct Step {
      int row, idx;
    };
    std::vector<Step> steps;  // backwards
    // Follows pred to the row's entry, then the link to an earlier row, until row -1 names the pen
    // of the start.
    while (row >= 0) {
      steps.push_back({row, idx});
      const RowDp& d = rows_[row];
      const int pred = d.pred[idx];
      if (pred >= 0) {
        idx = pred;
        continue;
      }
      const int pe = (-1 - pred) / 2;
      const Link& link = links_[row][pe];
      row = link.row, idx = link.idx, start = link.start;
    }
    std::reverse(steps.begin(), steps.end());
    std::string out = s.pens[start].second;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const RowDp& d = rows_[steps[i].row];
      const int r = steps[i].row;
      const int to = steps[i].idx;
      const int npr = static_cast<int>(d.pens.size());
      // Undoes RowDp::Index: dividing by 2 and nm leaves c * npr + pi.
      const int pi_to = (to / 2 / d.nm) % npr;
      const int c_to = to / 2 / d.nm / npr;
      const int pred = d.pred[to];
      const Op op = static_cast<Op>(d.op[to]);
      int from_pen, c_at;
      std::string mv;
      if (pred < 0) {
        from_pen = (-1 - pred) / 2;
        const bool init = (-1 - pred) % 2;
        // A write has already moved on to the next column, whereas an erase stays at its own.
        c_at = op == kWrite ? c_to - 1 : c_to;
        mv = init ? Move(s.row, s.col, r, c_at) : Cup(r, c_at);
      } else {
        from_pen = d.pens[(pred / 2 / d.nm) % npr];
        c_at = pred / 2 / d.nm / npr;
        // An odd index has f = 1, so the cursor lags and must be brought up before anything that
        // depends on its place.
        if (pred % 2 == 1 && (op == kWrite || op == kOpenEl || op == kOpenEch))
          mv = Behind(r, c_at);
      }
      const int pen = d.pens[pi_to];
      switch (op) {
        case kWrite:
          out += mv + SgrOf(from_pen, pen) + Utf8(after_.cells[r][c_at].ch);
          break;
        case kOpenEl:
          out += mv + SgrOf(from_pen, pen) + "\x1b[K";
          break;
        case kOpenEch: {
          // Each later step passes one cell, except the close, which passes none. The real length
          // is counted here because the state's k stops at ten.
          int n = 0;
          bool closed = false;
          for (std::size_t j = i + 1; j < steps.size() && !closed; ++j) {
            closed = static_cast<Op>(rows_[steps[j].row].op[steps[j].idx]) == kClose;
            n += !closed;
          }
          // With no close the path ended inside this erase, so the cells it runs on past the last
          // step are added.
          if (!closed) n += past;
          out += mv + SgrOf(from_pen, pen) + "\x1b[" + (n == 1 ? "" : Num(n)) + "X";
          break;
        }
        case kSkip:
        case kClose:
          break;
      }
    }
    return out + tail;
  }

  const Shot& before_;
  const Shot& after_;
  std::vector<Cell> pens_;  // 0: the terminal's pen at the start
  std::vector<int> blank_bgs_;
  std::vector<std::string> sgr_;
  std::string end_props_;
  std::vector<RowDp> rows_;
  std::vector<std::vector<Link>> links_;  // per row: how each pen was entered with
};

}  // namespace

// The pen must be the one really in force, as the first SGR may send only what differs from it.
// Even with no cell changed, bytes may be needed for the cursor.
Least LeastBytes(const Shot& before, const Shot& after, const Cell& pen) {
  Least l;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) l.changed += !Same(before.cells[r][c], after.cells[r][c]);
  Search search(before, after, pen);
  l.bytes = search.Run();
  return l;
}

}  // namespace bench
