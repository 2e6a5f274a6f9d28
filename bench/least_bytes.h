// The least bytes that take a terminal from one screen to another, found by a search over the
// ways a terminal can be told to change its cells and move its cursor:
//
//   characters       in UTF-8, in the pen in force; a cell already right may be written again
//                    when that is cheaper than moving past it
//   SGR              CSI ... m: the changed parts of the pen (30-37, 90-97, 38;5;n, 39, the
//                    same for the background, 1/22, 5/25, 7/27), or 0 and what differs from
//                    the default, whichever is shorter; CSI m for the default pen
//   cursor moves     CSI r;cH and its short forms CSI rH (column 1), CSI ;cH (row 1) and CSI H;
//                    CSI cG (column in the row); CR; BS, once per column back
//   erasing          CSI n X (n cells from the cursor, which stays), CSI K (to the end of the
//                    row), CSI 2J (the screen), all in the pen's background
//   scrolling        once, before anything else: CSI n S and CSI n T (the whole screen up or
//                    down), CSI n M and CSI n L after a cursor move to a row (the rows from
//                    there up or down)
//   the cursor       CSI ?25l / CSI ?25h, CSI n SP q for its shape
//
// The rows are written from the top, each from the left (a search over every order would
// cost far more than the few bytes it could find), and an erase of a few cells is not laid
// over another still in progress. Within that, the search is exhaustive: it returns the
// bytes themselves, which the driver sends to a second emulator to check that they give the
// same screen.
#pragma once

#include <string>

#include "shot.h"

namespace bench {

struct Least {
  std::string bytes;  // what a terminal showing `before` can be sent to show `after`
  int changed = 0;    // cells that differ between the two screens
};

// `pen` is the terminal's pen when `before` is shown (ch is not used).
Least LeastBytes(const Shot& before, const Shot& after, const Cell& pen);

}  // namespace bench
