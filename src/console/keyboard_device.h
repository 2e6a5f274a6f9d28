// A console device whose keys wait in the PC's keyboard buffer (keyboard_buffer.h), with the
// rules for looking at them written once for every device:
// - A key test looks at the input only while no key waits: a waiting key is answered from
//   the buffer.
// - A wait for a key returns as soon as a key or a break waits; while neither does, the
//   device blocks on its input (and whatever else can bring a break), costing no CPU.
// - A break is looked for before every character written (TakeBreak). A Ctrl-C can only be
//   seen by looking at the input, which costs a system call, so TakeBreak looks at most every
//   kBreakLookMs: that finds it as soon as a person would notice, without a look per
//   character of a frame. Every look at the input, whatever asked for it, counts as one.
// A backend supplies the looks at its input and its clock; what it reads goes to keys_.
#pragma once

#include <cstdint>

#include "console/console_device.h"
#include "console/keyboard_buffer.h"

namespace duskmire {

class KeyboardDevice : public ConsoleDevice {
 public:
  static constexpr std::int64_t kBreakLookMs = 20;

  bool KeyAvailable() final;
  void WaitForKey() final;
  Key TakeKey() final;
  bool TakeBreak() final;

 protected:
  // Reads what the input holds now, without waiting, into keys_; calls NoteLook.
  virtual void LookAtInput() = 0;
  // Called while no key and no break waits: blocks until the input or a break brings
  // something (or the device has other news, such as a signal) and reads it into keys_;
  // calls NoteLook. May return with nothing new: WaitForKey then calls it again.
  virtual void WaitForInput() = 0;
  // The running total of the breaks from outside the keyboard (signals, a control
  // handler); it only grows.
  virtual unsigned long BreaksFromOutside() const { return 0; }
  // Milliseconds by the clock TakeBreak counts kBreakLookMs on.
  virtual std::int64_t LookClockMs() const = 0;

  // The input was looked at, at `now_ms` (LookClockMs, or a finer clock of the same epoch).
  void NoteLook(std::int64_t now_ms) { last_look_ms_ = now_ms; }
  // When the input was last looked at; -1 before the first look.
  std::int64_t last_look_ms() const { return last_look_ms_; }
  bool BreakPending() const { return keys_.BreakPending(BreaksFromOutside()); }

  KeyboardBuffer keys_;

 private:
  std::int64_t last_look_ms_ = -1;
};

}  // namespace duskmire
