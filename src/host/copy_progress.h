// How far a long copy has come, shown behind its status text.
//
// A copy that is over within half a second shows nothing. A longer one shows "  NN%" (in the
// current text attribute) right behind the cursor, where the status text ended, and leaves
// the cursor where it was; Erase puts back the cells it covered, so that the screen is
// exactly as it would have been without it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "console/console.h"
#include "console/screen.h"

namespace duskmire {

class CopyProgress {
 public:
  // How long a copy runs before its progress is shown.
  static constexpr std::chrono::milliseconds kQuietFor{500};

  // Starts the clock; `total` is the number of bytes the copy is expected to read.
  CopyProgress(Console& con, std::uint64_t total);
  // Shows `done` of the expected bytes, when the copy has run long enough and the figure
  // changed; each change is put on the screen at once (Console::Flush).
  void Show(std::uint64_t done);
  // Puts back what the figure covered, if it was ever shown; the cursor stays where it is.
  // Idempotent.
  void Erase();

 private:
  static constexpr int kWidth = 5;  // "  NN%", "100%" padded

  // Writes cells[from, kWidth) at their places, leaving the cursor where it was.
  void Put(const Cell* cells, int from);

  Console& con_;
  std::uint64_t total_;
  std::chrono::steady_clock::time_point start_;
  int shown_ = -1;  // the percentage on the screen, -1 for none
  int col_ = 0;
  int row_ = 0;
  std::array<Cell, kWidth> under_{};  // the cells the figure covers
};

}  // namespace duskmire
