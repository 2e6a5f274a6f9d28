// The console device on a Win32 console, the PC console's own descendant: a cell holds a
// character and the PC attribute byte, the keyboard reports the PC's scan codes.
//
// The PC behaviour kept, and where the host differs:
// - The screen: the model's changed cells go to the console buffer with WriteConsoleOutputW,
//   attribute bytes as they are (bit 7 is the bright background there, as on a PC with
//   blinking switched off) and code page 437 glyphs as their Unicode characters. The buffer
//   and window are set to 80x25 where the console allows it; a window that stays smaller
//   shows a cursor-following view (screen_view.h) of the columns that fit.
// - The keyboard: ReadConsoleInputW key events become PC keys (ConsoleKeyTranslator), which
//   wait in the PC's keyboard buffer by the rules of KeyboardDevice (its bound, the bell for
//   keys dropped, the 20 ms look for a break). Waits block on the console input handle and
//   the break event, with no polling.
// - Ctrl-C and Ctrl-Break reach the console's control handler and arrive as Ctrl-Break, even
//   for a program that inherited the ignoring of Ctrl-C; so do the closing of the console
//   window, the end of the session and the shutdown, after which nothing more is drawn.
// - QuickEdit and the console's insert mode are off while the program runs (a click would
//   otherwise hold its output until the selection ends).
// - The cursor shape is the BIOS shape as a percentage of the cell (cursor_shape.h,
//   SetConsoleCursorInfo).
// - The speaker is Beep: a tone lasts as long as the waits made while it is on. Character 7's
//   bell (800 Hz, 200 ms) sounds on a thread of its own and never holds the program up;
//   bells asked for while one sounds give one more.
// - The console is given back (input and output modes, cursor size and visibility, the
//   text attribute, buffer and window size) by one idempotent routine, reached from
//   Restore, the destructor, atexit and an unhandled exception. The last screen stays, with
//   the cursor where the program left it.
// Only one Win32ConsoleDevice may exist at a time: the control handler shares its state.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/keyboard_device.h"
#include "console/screen.h"
#include "platform/win32/console_keys.h"
#include "platform/win32/windows_api.h"

namespace duskmire {

class Win32ConsoleDevice : public KeyboardDevice {
 public:
  // Takes over the console of `in` and `out` (console handles): input modes for single key
  // events, the control handler, the 80x25 size where possible.
  Win32ConsoleDevice(HANDLE in, HANDLE out);
  ~Win32ConsoleDevice() override;
  Win32ConsoleDevice(const Win32ConsoleDevice&) = delete;
  Win32ConsoleDevice& operator=(const Win32ConsoleDevice&) = delete;

  // Gives the console back as it was found. Idempotent.
  void Restore() noexcept;
  // Writes bytes (code page 437) at the console's cursor through its own processing, past
  // the model (the run-time error report, after Restore).
  void WriteDirect(std::string_view bytes) noexcept;
  // The BIOS wait of Sleep for work below the console (the file services' tries of a
  // refused replace): false when a break waits, which the console takes at its next look.
  bool PauseUnlessBreak(unsigned ms);

  // The console cells the screen is drawn into and how many rows and columns of it show.
  struct View {
    int left = 0, top = 0;  // buffer position of the model's first shown cell
    int columns = kColumns, rows = kRows;
  };
  const View& view() const { return view_; }

  void Present(const Screen& screen) override;
  // The frame of a break's "^C", then the console given back before the program unwinds.
  void PresentLast(const Screen& screen) override;
  void Bell() override;
  void ToneOn(unsigned hz) override;
  void ToneOff() override;
  void Sleep(unsigned ms) override;

 private:
  // Reads every input event waiting, without blocking, and decodes the keys.
  void Pump();
  // Appends what the events waiting give, and repaints after a change of size.
  void ReadEvents(std::vector<KeyInput>& read);
  void LookAtInput() override { Pump(); }
  void WaitForInput() override;
  unsigned long BreaksFromOutside() const override;
  std::int64_t LookClockMs() const override;
  // Finds where the screen goes in the console as it now is.
  void Measure();
  void Draw(const Screen& screen);

  HANDLE in_;
  HANDLE out_;
  View view_;
  int view_top_row_ = 1;     // the model row shown in the view's first row
  std::vector<Cell> shown_;  // what the view's cells hold; empty: unknown, draw all
  bool have_screen_ = false;
  Screen last_screen_;  // the last presented model, for a redraw after a resize
  std::uint16_t shown_shape_ = 0xFFFF;
  int shown_col_ = -1, shown_row_ = -1;
  unsigned tone_hz_ = 0;  // 0: no tone
  ConsoleKeyTranslator translator_;
};

}  // namespace duskmire
