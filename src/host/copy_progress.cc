#include "host/copy_progress.h"

#include <algorithm>
#include <cstdio>

namespace duskmire {

CopyProgress::CopyProgress(Console& con, std::uint64_t total)
    : con_(con), total_(total), start_(std::chrono::steady_clock::now()) {}

void CopyProgress::Put(const Cell* cells, int from) {
  // The figure keeps the current attribute and the cursor for the text that follows, even
  // when a break ends the writing halfway.
  struct Keep {
    Console& con;
    std::uint8_t attr;
    int col;
    int row;
    ~Keep() {
      con.TextAttr = attr;
      con.MoveCursor(ScreenColumn(col), ScreenRow(row));
    }
  } keep{con_, con_.TextAttr, con_.screen().cursor_col, con_.screen().cursor_row};
  con_.MoveCursor(ScreenColumn(col_ + from), ScreenRow(row_));
  for (int i = from; i < kWidth; ++i) {
    con_.TextAttr = cells[i].attr;
    con_.Write(static_cast<char>(cells[i].ch));
  }
}

void CopyProgress::Show(std::uint64_t done) {
  if (std::chrono::steady_clock::now() - start_ < kQuietFor) return;
  // The list may grow while it is copied; the figure never passes 99 before the end.
  const std::uint64_t whole = std::max<std::uint64_t>(total_, 1);
  const int percent = static_cast<int>(std::min<std::uint64_t>(done * 100 / whole, 99));
  if (percent == shown_) return;
  const Screen& s = con_.screen();
  if (shown_ < 0) {
    col_ = s.cursor_col;
    row_ = s.cursor_row;
    // Only where the whole figure fits on the row, so that writing it never scrolls.
    if (col_ + kWidth > kColumns) return;
    for (int i = 0; i < kWidth; ++i) under_[i] = s.at(col_ + i, row_);
  }
  char text[kWidth + 1];
  std::snprintf(text, sizeof text, "%4d%%", percent);
  std::array<Cell, kWidth> cells;
  for (int i = 0; i < kWidth; ++i) {
    cells[i] = Cell{static_cast<std::uint8_t>(text[i]), con_.TextAttr};
  }
  Put(cells.data(), 0);
  shown_ = percent;
  con_.Flush();
}

void CopyProgress::Erase() {
  if (shown_ < 0) return;
  Put(under_.data(), 0);
  shown_ = -1;
}

}  // namespace duskmire
