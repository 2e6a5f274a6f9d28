// The console device on a POSIX terminal. The 80x25 model is presented in the top-left of
// the normal screen (TerminalPresenter: diffed, one write per moment), the terminal's bytes
// become PC keys (KeyDecoder), Ctrl-C and SIGINT, SIGTERM and SIGHUP arrive as Ctrl-Break.
//
// The PC behaviour kept, and where the host differs:
// - Output is buffered between waits: whatever was presented (and every bell) reaches the
//   terminal in one write just before the program waits for a key, sleeps or ends.
// - The keyboard: waiting for a key blocks in poll() on the terminal and a self-pipe that
//   the signal handlers write to, so an idle program costs no CPU.
// - The speaker is the terminal's bell: once per tone, at its start.
// - SIGWINCH and SIGCONT repaint the whole screen; a terminal smaller than 80x25 shows what
//   fits. SIGTSTP from outside gives the terminal back and stops; SIGCONT takes it again.
// - The terminal is given back (termios as found, colours reset, autowrap on, the
//   terminal's own cursor shape, cursor shown) by one idempotent routine, reached from
//   Restore, the destructor, atexit and the handlers of SIGTSTP and the crash signals
//   (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT), which then re-raise. After SIGHUP
//   or an end of input the terminal is gone and nothing more is written to it.
// Only one TerminalDevice may exist at a time: the signal handlers share its state.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/console_device.h"
#include "console/screen.h"
#include "platform/posix/terminal_keys.h"
#include "platform/posix/terminal_presenter.h"

namespace duskmire {

class TerminalDevice : public ConsoleDevice {
 public:
  // Takes over the terminal on `in_fd` / `out_fd`: raw input, autowrap off, signal handlers.
  // TERM, COLORTERM and ESCDELAY are read here. When `in_fd` is no terminal nothing is
  // switched, and keys still come from it.
  TerminalDevice(int in_fd, int out_fd);
  // Restores the terminal and the signal dispositions found at start.
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Sends what is still buffered, then gives the terminal back as it was found. Idempotent.
  void Restore() noexcept;
  // Writes bytes straight to the terminal, bypassing the model (the run-time error report,
  // after Restore).
  void WriteDirect(std::string_view bytes) noexcept;

  void Present(const Screen& screen) override;
  void Bell() override;
  void ToneOn(unsigned hz) override;
  void ToneOff() override;
  void Sleep(unsigned ms) override;
  bool KeyAvailable() override;
  void WaitForKey() override;
  Key TakeKey() override;
  bool TakeBreak() override;

 private:
  // Reads what the terminal and the signals have delivered, waiting at most `timeout_ms`
  // (-1: until something arrives), and decodes it.
  void Pump(int timeout_ms, bool wake_on_input = true);
  void HandleNotes();
  void Repaint();
  void FlushOutput();
  bool BreakPending() const;

  int in_fd_;
  int out_fd_;
  TerminalPresenter presenter_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::string out_;  // presented but not yet written
  bool have_screen_ = false;
  Screen last_screen_;  // the last presented model, for repaints
  unsigned long signal_breaks_taken_ = 0;
  unsigned key_breaks_ = 0;         // Ctrl-C typed, not yet taken
  std::int64_t last_look_ms_ = -1;  // when the terminal's input was last looked at
};

}  // namespace duskmire
