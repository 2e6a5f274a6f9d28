/*
 * Keeps the screen in memory and hands it to the device only when flushed. Text passes from Write,
 * which looks for a break, to Put, which changes the cells and marks the screen dirty, so one
 * Flush shows many changes. Whatever blocks flushes first, so the user sees the text before the
 * program waits.
 */
#include "console/console.h"

#include <algorithm>

namespace duskmire {

Console::Console(ConsoleDevice& device) : device_(device) {}

void Console::CheckBreak() {
  // Testing breaking_ first leaves a further break untaken while the hook writes, so the hook
  // cannot be entered again from within itself.
  if (breaking_ || !device_.TakeBreak()) return;
  // The PC discards the keyboard buffer, echoes ^C and ends the program.
  pending_scan_.reset();
  while (device_.KeyAvailable()) device_.TakeKey();
  if (before_break_) {
    breaking_ = true;
    before_break_();
    breaking_ = false;
  }
  // Put instead of Write, which would look for a break again and could start all this over before
  // the throw.
  Put('^');
  Put('C');
  Put('\r');
  Put('\n');
  dirty_ = false;
  device_.PresentLast(screen_);
  throw CtrlBreak{};
}

void Console::ClearScreen() {
  screen_.cells.fill(Cell{' ', TextAttr});
  screen_.cursor_col = 1;
  screen_.cursor_row = 1;
  dirty_ = true;
}

void Console::MoveCursor(ScreenColumn col, ScreenRow row) {
  if (col.value < 1 || col.value > kColumns || row.value < 1 || row.value > kRows) return;
  screen_.cursor_col = col.value;
  screen_.cursor_row = row.value;
  dirty_ = true;
}

void Console::LineFeed() {
  if (screen_.cursor_row < kRows) {
    ++screen_.cursor_row;
    return;
  }
  // Rows 2 to 25 move up over row 1; a forward copy is right for this overlap because the
  // destination begins before the source.
  std::copy(screen_.cells.begin() + kColumns, screen_.cells.end(), screen_.cells.begin());
  std::fill(screen_.cells.end() - kColumns, screen_.cells.end(), Cell{' ', TextAttr});
}

void Console::Put(char c) {
  dirty_ = true;
  switch (static_cast<std::uint8_t>(c)) {
    case 7:
      // dirty_ was set above, so this always presents: text written before the bell is shown
      // before it sounds.
      Flush();
      device_.Bell();
      return;
    case 8:
      if (screen_.cursor_col > 1) --screen_.cursor_col;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      screen_.cursor_col = 1;
      return;
    default:
      screen_.at(screen_.cursor_col, screen_.cursor_row) =
          Cell{static_cast<std::uint8_t>(c), TextAttr};
      // The wrap is immediate: a character put at column 80 of row 25 scrolls the screen at once,
      // without waiting for the next one.
      if (++screen_.cursor_col > kColumns) {
        screen_.cursor_col = 1;
        LineFeed();
      }
  }
}

void Console::Write(char c) {
  CheckBreak();
  Put(c);
}

void Console::Write(std::string_view s) {
  CheckBreak();
  for (char c : s) Put(c);
}

void Console::NewLine() {
  Write("\r\n");
}

bool Console::KeyWaiting() {
  CheckBreak();
  return pending_scan_.has_value() || device_.KeyAvailable();
}

std::uint8_t Console::ReadKey() {
  CheckBreak();
  if (pending_scan_) {
    std::uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  // Only a read that has to wait shows the screen first: a key already waiting (the one
  // that ended a pause, discarded before the next frame) costs no frame of its own.
  if (!device_.KeyAvailable()) {
    Flush();
    device_.WaitForKey();
    // A break ends the wait too; acting on it here keeps TakeKey from giving kBreakCameInstead as
    // a key.
    CheckBreak();
  }
  Key key = device_.TakeKey();
  if (key.code == 0) pending_scan_ = key.scan;
  return key.code;
}

void Console::WaitKey() {
  // KeyWaiting checks for a break each round, so a wait ended by one throws instead of looping.
  while (!KeyWaiting()) {
    Flush();
    device_.WaitForKey();
  }
}

void Console::ToneOn(unsigned hz) {
  Flush();
  device_.ToneOn(hz);
}

void Console::ToneOff() {
  device_.ToneOff();
}

void Console::SetCursorShape(std::uint16_t shape) {
  screen_.cursor_shape = shape;
  dirty_ = true;
}

void Console::Wait(unsigned ms) {
  Flush();
  device_.Sleep(ms);
}

void Console::Flush() {
  if (!dirty_) return;
  dirty_ = false;
  device_.Present(screen_);
}

}  // namespace duskmire
