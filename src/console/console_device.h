// The device seam under the console: what shows the screen model and what feeds keys. Each
// backend has one for real runs (TerminalDevice, Win32ConsoleDevice), the tests have
// ScriptedDevice; those keep their keys in the PC's keyboard buffer by the rules of
// KeyboardDevice.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace duskmire {

// A key as the PC keyboard delivers it: a character code, or code 0 and a scan code for an
// extended key (cursor and function keys).
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// What TakeKey gives when a break ended the wait for a key: an extended key whose scan code
// no PC key has (the terminal's key decoder gives it for keys the PC lacks). The console
// never passes it on: it stops on the break first.
inline constexpr Key kBreakCameInstead{0, 0xFE};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Brings what the user sees up to date with `screen` before it returns. Called when the
  // console is flushed: before every wait (for a key or a sleep), before work that can take
  // long, and when the program ends; never per character.
  virtual void Present(const Screen& screen) = 0;
  // A Ctrl-Break ends the program: `screen`, with its "^C", is the last frame. Shows it and
  // may give the console back at once, so that the user has it while the program unwinds
  // (a removal deletes its temporary list on the way, which takes a while on a big one);
  // a console that takes no output is waited for a bounded time only. Nothing is presented
  // after it.
  virtual void PresentLast(const Screen& screen) { Present(screen); }
  // Character 7 was written: ring the bell now (after what was presented before).
  virtual void Bell() = 0;
  virtual void ToneOn(unsigned hz) = 0;
  virtual void ToneOff() = 0;
  // The BIOS wait: sleeps `ms` milliseconds, or less when a break arrives meanwhile. Keys
  // typed meanwhile are taken in as if the program had looked for them.
  virtual void Sleep(unsigned ms) = 0;

  // True while a decoded key waits; returns at once and removes nothing.
  virtual bool KeyAvailable() = 0;
  // Blocks until a key waits or a break arrives; removes nothing.
  virtual void WaitForKey() = 0;
  // Blocks until a key or a break waits; removes and gives the first key, or gives
  // kBreakCameInstead when a break came first.
  virtual Key TakeKey() = 0;
  // True once for every Ctrl-Break (Ctrl-C, or a terminating signal) that arrived.
  virtual bool TakeBreak() = 0;
};

}  // namespace duskmire
