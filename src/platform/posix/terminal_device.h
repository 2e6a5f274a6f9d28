// The console device on a POSIX terminal. The 80x25 model is presented on the normal screen
// (TerminalPresenter: diffed, one write per frame), the terminal's bytes become PC keys
// (KeyDecoder), Ctrl-C and every signal whose default would end the process arrive as
// Ctrl-Break.
//
// The PC behaviour kept, and where the host differs:
// - Output: each frame goes out in one write when it is presented, that is when the console
//   is flushed (before every wait for a key, every sleep, every long file operation, and at
//   the end), so a status text is on the screen while its work runs. Bells go out at once;
//   while the terminal takes no output, one bell waits for it, however many are rung.
//   Nothing at all is written before the first frame: a stop before it leaves the terminal
//   as the shell left it (no clear, no modes), and the report stands under the prompt.
// - Writes never block for good: output goes through a descriptor of the terminal's own in
//   non-blocking mode (the shell's stays as it is), and while the terminal takes no more
//   the device waits for it in poll() together with the keyboard and the signals, so a
//   Ctrl-C still ends the program; what was not yet written is then dropped. At the end
//   (the last frame, the restoring bytes, a report) it waits two seconds at most; after a
//   break the frame of its "^C" and the restoring bytes wait 1.5 s in all, so that one
//   Ctrl-C or one terminating signal ends the program within 2 s whatever the terminal does.
//   The terminal is given back right after the "^C", before the program unwinds.
// - The keyboard: the keys wait in the PC's keyboard buffer by the rules of KeyboardDevice
//   (its bound, the bell for keys dropped, the 20 ms look for a break). Waiting for a key
//   blocks in poll() on the terminal and on what tells of signals (the signalfds, or the
//   self-pipe the signal handlers write to), so an idle program costs no CPU. Every look at
//   the input (a key test, a sleep, the break check before each write, the wait for the
//   terminal to take output) reads all the terminal has delivered and decodes it: a Ctrl-C
//   is seen within a few milliseconds, however many keys come before it.
// - The speaker is the terminal's bell: once per tone, at its start.
// - A terminal with fewer than 25 rows shows the rows of the 80x25 screen around the cursor
//   (screen_view.h). Fewer than 80 columns show the left part.
// - SIGWINCH and SIGCONT repaint the whole screen. SIGTSTP from outside gives the terminal
//   back and stops; SIGCONT takes it again, also when it comes while the terminal is being
//   given back (a `kill -TSTP` and a `kill -CONT` close together never leave the program
//   stopped). On Linux SIGTSTP is kept blocked and the main loop, woken by a signalfd,
//   makes the stop (so it comes at the next look at the keyboard, at most 20 ms into a
//   long piece of work that looks for Ctrl-C); elsewhere a handler makes it.
// - The terminal is given back (termios as found, colours reset, autowrap on, the
//   terminal's own cursor shape, cursor shown; the byte part only once a frame was drawn)
//   by one idempotent routine, reached from Restore, the destructor, atexit and the
//   handlers of SIGTSTP and of the crash signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL,
//   SIGQUIT, SIGSYS, SIGTRAP), which run on an alternate signal stack (a stack overflow
//   still restores) and then re-raise. One of those sent by kill(1) or sigqueue(3) is no
//   crash: it ends the program as SIGTERM does (exit 255). The termios part never waits
//   for output to drain.
//   After SIGHUP or an end of input the terminal may be gone: no more frames are drawn and
//   the restoring bytes get one attempt that does not block.
// - SIGXFSZ is ignored, so a write past the file size limit fails with EFBIG and stops the
//   program as a full disk (101) instead of killing it.
// Only one TerminalDevice may exist at a time: the signal handlers share its state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard_device.h"
#include "console/screen.h"
#include "platform/posix/terminal_keys.h"
#include "platform/posix/terminal_presenter.h"

struct termios;

namespace duskmire {

class TerminalDevice : public KeyboardDevice {
 public:
  // Takes over the terminal on `in_fd` / `out_fd`: raw input and signal handlers; the
  // screen modes follow with the first frame. TERM, COLORTERM and ESCDELAY are read here.
  // When `in_fd` is no terminal nothing is switched, and keys still come from it.
  // `in_modes`: the settings of `in_fd` when the caller has just read them (one call less),
  // else null.
  TerminalDevice(int in_fd, int out_fd, const struct termios* in_modes = nullptr);
  // Restores the terminal and the signal dispositions found at start; after a hang-up
  // SIGHUP stays ignored (the kernel's SIGHUP for it may still be on its way).
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Sends what is still buffered, then `report` (the run-time error report, at the cursor
  // where the program left it, after the bytes that give the screen's modes back), then
  // gives the terminal's settings back as they were found. The report goes out while
  // output processing is still off, so that its CR LF reaches the terminal as it is (with
  // ONLCR already back the terminal would get CR CR LF). Idempotent: once the terminal is
  // given back, only `report` goes out.
  void Restore(std::string_view report = {}) noexcept;

  void Present(const Screen& screen) override;
  // The frame of a break's "^C", then the terminal given back (Restore) before the program
  // unwinds. From here on every wait for the terminal to take output shares one bound.
  void PresentLast(const Screen& screen) override;
  void Bell() override;
  void ToneOn(unsigned /*hz*/) override { Bell(); }
  void ToneOff() override {}
  void Sleep(unsigned ms) override;

 private:
  void LookAtInput() override;
  void WaitForInput() override;
  unsigned long BreaksFromOutside() const override;
  std::int64_t LookClockMs() const override;

  // Waits at most `timeout_ms` (-1: until something arrives) for the terminal or a signal,
  // then reads and decodes everything that has arrived.
  void Pump(int timeout_ms);
  // Reads what the terminal has delivered, without waiting, and decodes it.
  void ReadInput();
  // Puts decoded keys and breaks into the keyboard buffer, and acts on the rest.
  void Queue(const std::vector<KeyEvent>& events);
  void HandleNotes();
  // Acts on the signals the signalfd holds (Linux), as the handlers and HandleNotes do
  // elsewhere: counts the breaks, repaints after SIGWINCH, takes the terminal again after
  // SIGCONT. `after_stop`: StopNow, which takes it again and repaints, only empties it.
  void TakeSignals(bool after_stop = false);
  // A SIGTSTP is pending: gives the terminal back, stops, takes it again.
  void StopNow();
  void Repaint();
  // The rows of `screen` the terminal has room for, moved to its top (see above).
  const Screen& View(const Screen& screen);
  void FlushOutput();
  // A bell for out_: one is enough while one waits there unwritten, however many keys a
  // full keyboard buffer refuses or fields beep for while the terminal takes no output.
  void QueueBell();
  // Writes `bytes`, waiting while the terminal takes no more (at most `wait_ms`, -1 for no
  // bound), unless a break is pending or the terminal is gone (one attempt then). False
  // when not everything went out.
  bool WriteOut(std::string_view bytes, int wait_ms = -1) noexcept;

  int in_fd_;
  int out_fd_;
  TerminalPresenter presenter_;
  KeyDecoder decoder_;
  std::string out_;            // presented but not yet written
  bool bell_waiting_ = false;  // out_ holds a bell
  // Once a break ends the run: when every wait for the terminal to take output ends; -1
  // before.
  std::int64_t end_deadline_ms_ = -1;
  bool have_screen_ = false;
  Screen last_screen_;            // the last presented model, for repaints
  std::unique_ptr<Screen> view_;  // View's rows on a terminal of fewer rows than the screen
  int term_rows_ = kRows;
  bool input_ended_ = false;  // the terminal hung up: poll it no more
};

}  // namespace duskmire
