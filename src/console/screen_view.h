// The rows of the 80x25 screen that a terminal or console window of fewer rows shows (80x24
// is the default of xterm, PuTTY and macOS Terminal): rows 1 to H while the cursor is among
// them, otherwise the H rows that end at the cursor's row, following it as it moves, so the
// row being typed on is always in sight.
#pragma once

#include "console/screen.h"

namespace duskmire {

// The first screen row (1-based) shown in a window of `rows` rows while the cursor is on
// `cursor_row`; a window of 25 rows or more shows from row 1, one of less than 1 row counts
// as one.
int ViewTopRow(int cursor_row, int rows);

// Copies `screen` into `view` with row `top` moved to row 1 (and each row below it with it;
// the rows beyond the screen's end blank), the cursor moved with its row.
void MoveRowsToTop(const Screen& screen, int top, Screen& view);

}  // namespace duskmire
