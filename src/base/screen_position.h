// 1-based screen coordinates as two types, column 1..80 and row 1..25: a column given where a
// row is expected, or a bare number where either is, does not compile.
#pragma once

#include <cstddef>

namespace duskmire {

struct ScreenColumn {
  constexpr explicit ScreenColumn(int column) : value(column) {}
  // The column `cells` to the right (no check against the screen's edge).
  constexpr ScreenColumn operator+(std::size_t cells) const {
    return ScreenColumn(value + static_cast<int>(cells));
  }
  friend constexpr bool operator==(ScreenColumn, ScreenColumn) = default;

  int value;
};

struct ScreenRow {
  constexpr explicit ScreenRow(int row) : value(row) {}
  friend constexpr bool operator==(ScreenRow, ScreenRow) = default;

  int value;
};

}  // namespace duskmire
