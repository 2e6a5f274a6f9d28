#include "platform/posix/row_search.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "base/cp437.h"
#include "platform/posix/terminal_sequences.h"

namespace duskmire {
namespace {

// No way to the state yet: more than any row costs, and a sum of two still fits an int.
constexpr int kNoWay = std::numeric_limits<int>::max() / 4;

// A right cell costs at least its byte to write again, so a run of right cells longer than
// a move past it is never worth writing: the search writes right cells again only within
// this many columns before a wrong one.
constexpr int kRewriteReach = kLongestMoveInRow + 1;
// An erase is begun at most this many columns before a wrong cell, and nothing is written
// or erased before the row's first wrong cell less this.
constexpr int kEraseReach = 2;

// CSI K, and CSI n X counted as CSI nnX.
constexpr int kEraseLineCost = static_cast<int>(kEraseLine.size());
constexpr int kEraseCellsCost = static_cast<int>(kCsi.size()) + 2 + 1;

// The pens and backgrounds a row can need: the attribute in force, one per cell, and the
// attribute in force with each background.
constexpr int kMaxPens = kColumns + 1 + 8;
constexpr int kBackgrounds = 8;

// How a state was reached.
enum : std::uint8_t { kStep, kWrite, kEraseRow, kEraseFew, kEndFew };

// The terminal shows `want` when it is written in attribute `pen` (-1: not known).
bool Renders(int pen, const Cell& want) {
  if (pen < 0) return false;
  if (want.ch == ' ') return ((pen ^ want.attr) & 0x70) == 0;
  return pen == want.attr;
}

int Background(int attr) {
  return (attr >> 4) & 7;
}

// Printable ASCII: code page 437 and UTF-8 agree, the byte is the glyph.
int GlyphBytes(std::uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return 1;
  return Utf8Length(Cp437ToUnicode(ch));
}

}  // namespace

std::span<const RowStep> RowSearch::Find(const RowToDraw& in, const RowCosts& costs) {
  const Cell* const want = in.want;
  const bool* const right = in.right;
  const int row = in.row, cols = in.cols, first = in.first, last = in.last;
  // Nothing is written or erased before this column (see the row's first write below).
  const int from_col = std::max(1, first - kEraseReach);
  // Attributes: 0 is the one in force (-1 when not known), then those of the cells to be
  // written: the wrong ones and the right ones close enough before one to be written again.
  // Backgrounds: those of the wrong blanks, which an erase can give.
  int pens[kMaxPens];
  int np = 0;
  pens[np++] = in.pen;
  int bgs[kBackgrounds];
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
    const int bg = Background(want[c].attr);
    if (!right[c] && want[c].ch == ' ' && std::find(bgs, bgs + nb, bg) == bgs + nb) bgs[nb++] = bg;
  }
  // For blanks, the attribute in force with only its background changed, which needs the
  // shortest SGR.
  for (int b = 0; b < nb && pens[0] >= 0; ++b) {
    const int attr = (pens[0] & 0x8F) | (bgs[b] << 4);
    if (std::find(pens, pens + np, attr) == pens + np) pens[np++] = attr;
  }
  const bool el = in.erases && in.erase_line;
  if (!in.erases) nb = 0;
  // Modes: 0 nothing being erased; 1 + 2b to the end of the row in background bgs[b];
  // 2 + 2b a few cells in it.
  const int nm = 1 + 2 * nb;
  const int per_col = np * nm * 2;
  // The states are kept for the columns searched only, from_col to last + 1.
  const int size = (last + 2 - from_col) * per_col;
  const auto states = static_cast<std::size_t>(size);
  int* const cost = ws_.cost.Fit(states);
  int* const pred = ws_.pred.Fit(states);
  std::uint8_t* const op = ws_.op.Fit(states);
  int* const plan = ws_.plan.Fit(states);
  int* const sgr = ws_.sgr.Fit(static_cast<std::size_t>(np * np));
  int* const renders_at = ws_.renders.Fit(static_cast<std::size_t>((last + 1 - from_col) * np));
  int* const wrong_at = ws_.wrong.Fit(static_cast<std::size_t>(nm * (kColumns + 2)));
  for (int i = 0; i < np; ++i) {
    for (int j = 0; j < np; ++j) {
      int& n = sgr[i * np + j];
      if (pens[j] < 0) {
        n = i == j ? 0 : kNoWay;
      } else {
        n = costs.Sgr(pens[i], pens[j]);
      }
    }
  }
  int glyph[kColumns + 1];
  for (int c = from_col; c <= last; ++c) glyph[c] = GlyphBytes(want[c].ch);
  // From an earlier column of this row: CR, CSI nG, or CSI r;cH if that is shorter.
  auto behind = [row](int c) {
    return std::min(CursorColumnLength(c), CursorPositionLength(c, row));
  };
  const auto index = [&](int c, int pi, int m, int f) {
    return (((c - from_col) * np + pi) * nm + m) * 2 + f;
  };
  std::fill(cost, cost + size, kNoWay);
  // The attributes that show each cell, and those an erase can use, with the erase's mode.
  int renders_n[kColumns + 1];
  for (int c = from_col; c <= last; ++c) {
    renders_n[c] = 0;
    for (int pj = 0; pj < np; ++pj)
      if (Renders(pens[pj], want[c])) renders_at[(c - from_col) * np + renders_n[c]++] = pj;
  }
  int erasers[kMaxPens], eraser_bg[kMaxPens];
  int ne = 0;
  for (int pj = 0; pj < np; ++pj) {
    if (pens[pj] < 0) continue;
    const int b = static_cast<int>(std::find(bgs, bgs + nb, Background(pens[pj])) - bgs);
    if (b < nb) erasers[ne] = pj, eraser_bg[ne++] = b;
  }
  auto relax = [&](int to, int c, int p, std::uint8_t o) {
    if (c < cost[to]) {
      cost[to] = c;
      pred[to] = p;
      op[to] = o;
    }
  };
  // Far from a wrong cell, writing cells that are right costs more than moving past them,
  // and an erase is best begun nearer: the search only does either within a few columns of
  // a wrong cell.
  auto wrong = [wrong_at](int m) { return wrong_at + m * (kColumns + 2); };
  // (Past the last wrong cell every cell is right: mode 0 needs no look there.)
  wrong(0)[last + 1] = cols + 1;
  for (int m = 0; m < nm; ++m) {
    if (m > 0) wrong(m)[cols + 1] = cols + 1;
    for (int c = m == 0 ? last : cols; c >= from_col; --c) {
      const bool ok =
          m == 0 ? right[c] : want[c].ch == ' ' && Background(want[c].attr) == bgs[(m - 1) / 2];
      wrong(m)[c] = ok ? wrong(m)[c + 1] : c;
    }
  }
  // The row's first write or erase, at a column before which every cell looks right; its
  // predecessor is -1 - column.
  for (int c = from_col; c <= cols; ++c) {
    if (wrong(0)[c] - c > kEraseReach) continue;
    const int mv = costs.FirstMove(c);
    for (int w = 0; w < renders_n[c]; ++w) {
      const int pj = renders_at[(c - from_col) * np + w];
      relax(index(c + 1, pj, 0, 0), mv + sgr[pj] + glyph[c], -1 - c, kWrite);
    }
    for (int e = 0; e < ne; ++e) {
      const int pj = erasers[e], b = eraser_bg[e];
      const int change = sgr[pj];
      if (el) relax(index(c, pj, 1 + 2 * b, 0), mv + change + kEraseLineCost, -1 - c, kEraseRow);
      relax(index(c, pj, 2 + 2 * b, 0), mv + change + kEraseCellsCost, -1 - c, kEraseFew);
    }
    if (!right[c]) break;
  }
  // The search proper. (Written with plain indexes: it runs for every changed row.)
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
          if (cost[col_base + st] < kNoWay) live |= std::uint64_t{1} << st;
      }
      // A few-cell erase may end before any column.
      for (int pi = 0; pi < np && nb_ > 0; ++pi) {
        const int pen_base = col_base + pi * nm_ * 2;
        for (int b = 0; b < nb_; ++b) {
          for (int f = 0; f < 2; ++f) {
            const int from = pen_base + (2 + 2 * b) * 2 + f, to = pen_base + f;
            if (cost[from] < cost[to]) {
              cost[to] = cost[from];
              pred[to] = from;
              op[to] = kEndFew;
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
          const int here = cost[from];
          if (here >= kNoWay) continue;
          const int mv = f == 0 ? 0 : behind_c;
          for (int e = 0; e < ne_; ++e) {
            const int pj = erasers[e], b = eraser_bg[e];
            const int base = here + mv + sgr[pi * np + pj];
            const int pen_base = col_base + pj * nm_ * 2;
            const int to_row = pen_base + (1 + 2 * b) * 2, to_few = pen_base + (2 + 2 * b) * 2;
            if (el && base + kEraseLineCost < cost[to_row]) {
              cost[to_row] = base + kEraseLineCost;
              pred[to_row] = from;
              op[to_row] = kEraseRow;
            }
            if (base + kEraseCellsCost < cost[to_few]) {
              cost[to_few] = base + kEraseCellsCost;
              pred[to_few] = from;
              op[to_few] = kEraseFew;
            }
          }
        }
      }
      // Step over the cell or write it.
      bool step_ok[1 + 2 * kBackgrounds];
      step_ok[0] = right[c];
      for (int b = 0; b < nb_; ++b) {
        step_ok[1 + 2 * b] = step_ok[2 + 2 * b] =
            want[c].ch == ' ' && Background(want[c].attr) == bgs[b];
      }
      const int* const writers = renders_at + (c - from_col) * np;
      const int nw = renders_n[c];
      const int next_base = col_base + per_col;
      std::uint64_t next = 0;  // the states of the next column given a cost (by_set)
      auto visit = [&](int pi, int m, int f) {
        const int from = col_base + (pi * nm_ + m) * 2 + f;
        const int here = cost[from];
        if (here >= kNoWay) return;
        if (step_ok[m]) {
          const int to = next_base + (pi * nm_ + m) * 2 + 1;
          if (here < cost[to]) {
            cost[to] = here;
            pred[to] = from;
            op[to] = kStep;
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
          const int total = base + sgr[pi * np + pj];
          if (total < cost[to]) {
            cost[to] = total;
            pred[to] = from;
            op[to] = kWrite;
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
        if (cost[at] < kNoWay && (best < 0 || cost[at] < cost[best])) best = at;
      }

  // The plan, from its first step on, as the steps that write or erase.
  int n_plan = 0;
  for (int at = best; at >= 0; at = pred[at]) plan[n_plan++] = at;
  std::reverse(plan, plan + n_plan);
  auto col_of = [&](int state) { return from_col + state / per_col; };
  auto pen_of = [&](int state) { return pens[(state % per_col) / (nm * 2)]; };
  RowStep* const steps = ws_.steps.Fit(static_cast<std::size_t>(n_plan));
  int n_steps = 0;
  for (int i = 0; i < n_plan; ++i) {
    const int state = plan[i];
    const std::uint8_t how = op[state];
    if (how == kStep || how == kEndFew) continue;
    RowStep step;
    step.attr = static_cast<std::uint8_t>(pen_of(state));
    if (how == kWrite) {
      step.op = RowStep::kWrite;
      step.col = col_of(state) - 1;
      step.end = step.col + 1;
      // The cell after the last written in the same attribute: one run.
      RowStep* const before = n_steps > 0 ? &steps[n_steps - 1] : nullptr;
      if (before != nullptr && before->op == RowStep::kWrite && before->attr == step.attr &&
          before->end == step.col) {
        before->end = step.end;
        continue;
      }
    } else {
      step.col = col_of(state);
      step.end = cols + 1;
      if (how == kEraseRow) {
        step.op = RowStep::kEraseToEnd;
      } else {
        step.op = RowStep::kEraseCells;
        for (int j = i + 1; j < n_plan; ++j) {
          if (op[plan[j]] == kEndFew) {
            step.end = col_of(plan[j]);
            break;
          }
        }
      }
    }
    steps[n_steps++] = step;
  }
  return {steps, static_cast<std::size_t>(n_steps)};
}

}  // namespace duskmire
