// The console device on a POSIX terminal: presents the 80x25 model with ECMA-48 sequences,
// diffed against what the terminal already shows, and decodes the terminal's bytes into PC
// key codes. Ctrl-C and the terminating signals arrive as Ctrl-Break.
#pragma once

#include <string_view>

#include "console/console_device.h"

namespace duskmire {

class TerminalDevice : public ConsoleDevice {
 public:
  // Takes over the terminal on `in_fd` / `out_fd`: raw input, autowrap off, signal handlers.
  TerminalDevice(int in_fd, int out_fd);
  // Restores the terminal.
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Gives the terminal back as it was found (termios, colours, autowrap, cursor). Idempotent;
  // also reached from the signal handlers and atexit.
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
};

}  // namespace duskmire
