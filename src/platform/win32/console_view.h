// Where the 80x25 screen lands in a Win32 console that cannot show all of it: the pure
// arithmetic of the view, apart from the console calls.
#pragma once

namespace duskmire {

// The first screen row (1-based) shown in a window of `height` rows (1..25) while the cursor
// is on `cursor_row`: rows 1..height while the cursor is among them, otherwise the `height`
// rows that end at the cursor's row, so the row being typed on is always in sight.
int ViewTopRow(int cursor_row, int height);

// The percentage of the cell that the console's cursor fills for the BIOS shape `shape`
// (high byte the first scan line, low byte the last, in a cell of 8 scan lines), or 0 when
// the shape hides the cursor (bit 5 of the first line set, or the first line below the
// last).
unsigned CursorPercent(unsigned shape);

}  // namespace duskmire
