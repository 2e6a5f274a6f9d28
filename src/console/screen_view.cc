/*
 * Picks the first screen row a short window shows, and builds a copy of the screen shifted so that
 * this row comes first.
 */
#include "console/screen_view.h"

namespace duskmire {

int ViewTopRow(int cursor_row, int rows) {
  if (rows < 1) rows = 1;
  // With 24 rows, cursor row 24 still gives top row 1, and cursor row 25 gives 25 - 24 + 1 = 2.
  if (cursor_row <= rows) return 1;
  return cursor_row - rows + 1;
}

void MoveRowsToTop(const Screen& screen, int top, Screen& view) {
  view = screen;
  for (int row = 1; row <= kRows; ++row) {
    const int from = row + top - 1;
    for (int col = 1; col <= kColumns; ++col) {
      view.at(col, row) = from <= kRows ? screen.at(col, from) : Cell{};
    }
  }
  view.cursor_row = screen.cursor_row - top + 1;
}

}  // namespace duskmire
