// The search for the fewest bytes that bring one row of the terminal from what it shows to
// what the model holds. Pure: it only plans; the presenter writes the plan out.
//
// The choices, made from the left: for each cell, step over it when it already looks right,
// or write it (right or not: a short run of right cells costs less to write again than a
// move past it); before any cell, erase from there to the end of the row (CSI K) or a few
// cells (CSI n X) in the background of an attribute, then go on over the erased cells. A move
// is paid where the cursor is not at the cell written: from where the frame found it for the
// row's first write or erase, and with CR, CSI nG or CSI r;cH after cells stepped over. The
// attribute is changed where a cell or an erase needs another. The costs are the lengths of
// the sequences as the presenter writes them (terminal_sequences.h), exact except an erase
// of a few cells, counted as CSI nnX.
//
// The states of the search: a column, the pen (attribute) in force, the erase going on (none,
// to the end of the row in a background, or a few cells in one) and whether the cursor stands
// at the column. Each holds the fewest bytes that reach it and the step it was reached by.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "console/screen.h"

namespace duskmire {

// One row as the search is given it.
struct RowToDraw {
  int row = 1;
  int cols = kColumns;  // the columns the terminal shows, 1..80
  // want[c] and right[c] for c = 1..cols (index 0 unused): the cell as the terminal is to
  // show it (a blank as a space), and whether the terminal shows it so already.
  const Cell* want = nullptr;
  const bool* right = nullptr;
  int first = 0, last = 0;  // the first and the last column that is not right (first >= 1)
  int pen = -1;             // the attribute in force, -1 when not known
  bool erases = true;       // the terminal erases in the pen's background (CSI n X, CSI K)
  bool erase_line = true;   // and CSI K erases exactly the row's shown cells
};

// What the search asks of the presenter, which knows where the cursor is and how the
// terminal takes colours.
class RowCosts {
 public:
  // The bytes of the move to `col` of the row from where the cursor is before the row.
  virtual int FirstMove(int col) const = 0;
  // The bytes of the SGR from attribute `from` (-1: not known) to `to`.
  virtual int Sgr(int from, int to) const = 0;

 protected:
  ~RowCosts() = default;
};

// One step of a plan, in the order they are to go out. The cursor is to be moved to `col`
// first unless it is there, and the attribute set to `attr`.
struct RowStep {
  enum Op : std::uint8_t {
    kWrite,       // the cells from `col` to `end` - 1, one after the other
    kEraseToEnd,  // CSI K from `col` on
    kEraseCells,  // CSI n X over `col` to `end` - 1 (nothing when `end` is `col`)
  } op = kWrite;
  std::uint8_t attr = 0;
  int col = 1;
  int end = 1;
};

class RowSearch {
 public:
  // The cheapest plan for `row`; valid until the next call.
  std::span<const RowStep> Find(const RowToDraw& row, const RowCosts& costs);

 private:
  // Room for `n` values, inside the search for rows of a few colours (every row of the menu),
  // on the heap for more, grown seldom. Left as it was: a search sets what it reads.
  template <typename T, std::size_t kInside>
  class Room {
   public:
    T* Fit(std::size_t n) {
      if (n <= kInside) return inside_;
      if (heap_size_ < n) {
        heap_size_ = std::max(n, 2 * heap_size_);
        heap_ = std::make_unique<T[]>(heap_size_);  // (g++ 10 has no ..._for_overwrite)
      }
      return heap_.get();
    }

   private:
    T inside_[kInside];
    std::unique_ptr<T[]> heap_;
    std::size_t heap_size_ = 0;
  };

  // The working space, kept from row to row so that a frame allocates nothing.
  // A whole row of 4 pens with nothing to erase: two states a pen in each column searched.
  static constexpr std::size_t kStatesInside = (kColumns + 1) * 4 * 2;
  struct Workspace {
    // Per state: the fewest bytes that reach it (none yet: more than any row costs), the
    // state it is reached from (-1 - column for the row's first write or erase) and how.
    // Only the columns searched are held, from the row's first searched column to the one
    // after its last wrong cell. pred and op are read only where cost was set.
    Room<int, kStatesInside> cost;
    Room<int, kStatesInside> pred;
    Room<std::uint8_t, kStatesInside> op;
    // The states of the cheapest plan, first to last (a path: no state twice).
    Room<int, kStatesInside> plan;
    // The SGR's bytes from pen i to pen j at [i * pens + j].
    Room<int, 64> sgr;
    // Per column searched: the pens that show its cell, at [column * pens + k].
    Room<int, 8 * kColumns> renders;
    // Per erase mode m: at [m * (kColumns + 2) + c] the next column from c on (cols + 1:
    // none) that is wrong over what the mode leaves (over what is shown for mode 0, over
    // blanks of the mode's background for the others).
    Room<int, 3 * (kColumns + 2)> wrong;
    // The plan's steps that write or erase, for the presenter.
    Room<RowStep, 2 * (kColumns + 2)> steps;
  };
  Workspace ws_;
};

}  // namespace duskmire
