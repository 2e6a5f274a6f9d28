#include "platform/win32/console_view.h"

namespace duskmire {

int ViewTopRow(int cursor_row, int height) {
  if (height < 1) height = 1;
  if (cursor_row <= height) return 1;
  return cursor_row - height + 1;
}

unsigned CursorPercent(unsigned shape) {
  const unsigned first = (shape >> 8) & 0xFF;
  const unsigned last = shape & 0xFF;
  if ((first & 0x20) != 0) return 0;
  const unsigned top = first & 0x1F;
  const unsigned bottom = last & 0x1F;
  if (top > bottom) return 0;
  // Lines past the cell's eighth are the bottom line (a VGA cell taller than the CGA one
  // the program's shapes are drawn for).
  const unsigned lines = (bottom > 7 ? 7 : bottom) - (top > 7 ? 7 : top) + 1;
  return (lines * 100 + 4) / 8;
}

}  // namespace duskmire
