// The PC text screen as data: 80x25 cells of a code-page-437 character and an attribute,
// the hardware cursor and its BIOS shape. This model is the truth; a device only shows it.
#pragma once

#include <array>
#include <cstdint>

namespace duskmire {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::array<Cell, kColumns * kRows> cells{};
  int cursor_col = 1;  // 1..80
  int cursor_row = 1;  // 1..25
  // BIOS cursor shape (interrupt 10h function 01h, CX): high byte first scan line, low byte
  // last. Bit 5 of the first scan line hides the cursor.
  std::uint16_t cursor_shape = 0x0607;

  // 1-based column and row, both on the screen.
  Cell& at(int col, int row) { return cells[(row - 1) * kColumns + (col - 1)]; }
  const Cell& at(int col, int row) const { return cells[(row - 1) * kColumns + (col - 1)]; }
};

}  // namespace duskmire
