// Console and keyboard services of the PC: writing text at the cursor, clearing, cursor
// movement and shape, the keyboard buffer with its pending scan code, the speaker and the
// BIOS wait, over an in-memory 80x25 screen (the truth) shown by a ConsoleDevice.
//
// Writing: a character is stored at the cursor in `TextAttr` and the cursor moves right,
// from column 80 to column 1 of the next row. 8 moves left (nothing in column 1), 13 goes
// to column 1, 10 one row down in the same column, and moving down from row 25 scrolls the
// screen up one row with a bottom row blanked in `TextAttr`. 7 rings the bell. Every other
// code is shown as its glyph.
//
// Ctrl-Break: at the next write, key test or key read, the waiting keys are discarded, "^C"
// and a new line are written, the screen is shown as the device's last frame
// (ConsoleDevice::PresentLast), and CtrlBreak is thrown (the program then ends with code
// 255).
// What a piece of work shows only while it runs (a copy's progress figure) is taken off the
// screen first (SetBeforeBreak), so that the "^C" follows the text before it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "base/screen_position.h"
#include "console/console_device.h"
#include "console/screen.h"

namespace duskmire {

// Thrown by the console after Ctrl-Break; main ends the program with exit code 255.
struct CtrlBreak {};

class Console {
 public:
  explicit Console(ConsoleDevice& device);

  // The current text attribute. Callers set it by plain assignment; it colours every
  // character written and every cell blanked.
  std::uint8_t TextAttr = 0x07;

  void ClearScreen();
  // Moves the cursor to (col, row), both 1-based; a position off the screen is ignored.
  void MoveCursor(ScreenColumn col, ScreenRow row);
  void Write(char c);
  void Write(std::string_view s);
  // Character 13, then character 10.
  void NewLine();
  // True while a key or a pending scan code waits; returns at once, removes nothing.
  bool KeyWaiting();
  // Waits for a key and gives its character, or 0 for an extended key whose scan code the
  // next call gives.
  std::uint8_t ReadKey();
  // The blocking form of "repeat the key test until a key waits": returns once a key waits,
  // without reading it, and costs nothing while nobody types.
  void WaitKey();
  void ToneOn(unsigned hz);
  void ToneOff();
  // BIOS interrupt 10h function 01h: CX = shape.
  void SetCursorShape(std::uint16_t shape);
  // BIOS interrupt 15h function 86h: waits `ms` milliseconds.
  void Wait(unsigned ms);

  // Shows everything written so far: it is on the user's screen when Flush returns. The
  // console calls it before every wait; the program calls it before a file operation that
  // can take long (so its status text is seen meanwhile) and at the end. Until the first
  // write, clear or cursor change there is nothing to show and the device is left alone.
  void Flush();

  // Ends the program as Ctrl-Break does if one has arrived; cheap; for long loops.
  void CheckBreak();
  // `before` (empty: nothing) runs when a Ctrl-Break is acted on, after the keys are
  // discarded and before the "^C" is written; what it writes sees no break. It must not
  // throw. Replaces the one set before.
  void SetBeforeBreak(std::function<void()> before) { before_break_ = std::move(before); }

  const Screen& screen() const { return screen_; }
  Screen& screen() { return screen_; }  // for tests, which set up a screen to start from

 private:
  void Put(char c);
  void LineFeed();

  ConsoleDevice& device_;
  Screen screen_;
  // Invariant: holds the scan code of an extended key whose 0 has been read.
  std::optional<std::uint8_t> pending_scan_;
  // Something changed since the last Flush.
  bool dirty_ = false;
  std::function<void()> before_break_;
  // Invariant: true only while before_break_ runs, whose writes must not act on a break.
  bool breaking_ = false;
};

}  // namespace duskmire
