// The pieces of the control sequences the presenter writes (terminal_presenter.h lists them
// all), and the lengths of the cursor moves, for the presenter that writes them and for the
// row search that counts their bytes: one text for both, so the counts cannot drift from
// what goes out.
#pragma once

#include <string_view>

#include "console/screen.h"

namespace duskmire {

inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kEraseLine = "\x1b[K";     // CSI K: to the end of the row
inline constexpr std::string_view kClearScreen = "\x1b[2J";  // CSI 2J: all of it (ED 2)
inline constexpr std::string_view kCursorHome = "\x1b[H";    // CSI H: row 1, column 1
inline constexpr char kEraseCellsFinal = 'X';                // CSI n X: n cells from the cursor
inline constexpr char kCursorPositionFinal = 'H';            // CSI r;cH
inline constexpr char kCursorColumnFinal = 'G';              // CSI cG
inline constexpr char kCarriageReturn = '\r';

// The decimal digits of a screen number (1 to 999).
constexpr int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// CSI r;cH, without the 1s that are its defaults (CSI rH, CSI ;cH, CSI H).
constexpr int CursorPositionLength(int col, int row) {
  return static_cast<int>(kCsi.size()) + (row != 1 ? Digits(row) : 0) +
         (col != 1 ? 1 + Digits(col) : 0) + 1;
}

// A move within the row the cursor is in: CR to column 1, else CSI cG.
constexpr int CursorColumnLength(int col) {
  return col == 1 ? 1 : static_cast<int>(kCsi.size()) + Digits(col) + 1;
}

// The longest move within a row of the screen: CSI 80G.
inline constexpr int kLongestMoveInRow = CursorColumnLength(kColumns);
static_assert(kLongestMoveInRow == 5);

}  // namespace duskmire
