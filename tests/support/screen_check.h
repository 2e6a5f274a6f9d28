// Screen checks as data: rows of text and attributes read off the console model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace duskmire::testing {

// The 80 characters of `row`, trailing blanks removed.
std::string RowText(const Screen& s, int row);

// One run of cells: `text` starting at (col, row), every cell in `attr`.
struct Span {
  int col;
  int row;
  std::string_view text;
  std::uint8_t attr;
};

// Empty when the screen holds the span exactly; otherwise a description of the first cell
// that differs.
std::string CheckSpan(const Screen& s, const Span& span);

}  // namespace duskmire::testing
