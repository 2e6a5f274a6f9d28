// The PC's keyboard buffer as the console devices keep it: the keys that have arrived and
// wait for the program, and the Ctrl-Breaks that wait apart from them.
//
// The PC's BIOS held 15 keys typed ahead. This buffer holds 255 more, so that a paste as long
// as the longest text (255 characters) arrives whole behind a full PC buffer of keys typed
// ahead: a paste reaches the buffer in one read of the device's input, before the field
// editor has taken any of it, which is why the bound must cover it whole. Keys beyond the
// bound are dropped, and the bell is due once per read that dropped any (the PC beeped per
// key; a flood of thousands would be thousands of bells). Such a flood is what the program
// cannot take anyway: each key a field refuses costs its 30 ms beep.
//
// A Ctrl-Break (Ctrl-C typed, or a break from outside the keyboard: a signal, the console's
// control handler) is never dropped: it is counted apart from the keys.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "base/text.h"
#include "console/console_device.h"

namespace duskmire {

// What a device's key decoder makes of its input: a key, a Ctrl-C (a break), or the bell
// for something no PC key types.
struct KeyInput {
  enum Kind : std::uint8_t { kKey, kBreak, kBell } kind = kKey;
  Key key{};  // kKey only
  friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

class KeyboardBuffer {
 public:
  static constexpr std::size_t kTypedAhead = 15;  // what the PC's buffer held
  static constexpr std::size_t kCapacity = Text::kCapacity + kTypedAhead;

  // A key that arrived: put at the end, or dropped (and noted for EndRead) when the buffer
  // is full.
  void Put(Key key);
  // A Ctrl-C typed: counted, never dropped.
  void PutBreak() { ++typed_breaks_; }
  // Ends one read of the device's input: true when that read dropped keys, and the bell is
  // then due (once for the read, however many it dropped).
  bool EndRead();
  // One whole read: its keys and breaks put, then ended. Gives how often the bell is due:
  // once for each kBell, and once more when keys were dropped.
  int PutRead(std::span<const KeyInput> read);

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  // Removes and gives the first key; kBreakCameInstead when none waits.
  Key Take();

  // The breaks are those typed here and those the device counts from outside the keyboard:
  // `outside` is the device's running total of those (a count that only grows).
  bool BreakPending(unsigned long outside) const {
    return typed_breaks_ > 0 || outside > outside_taken_;
  }
  // Takes one break if any is pending, those from outside first.
  bool TakeBreak(unsigned long outside);
  // Breaks typed and not yet taken.
  unsigned typed_breaks() const { return typed_breaks_; }

 private:
  // Invariant: the keys waiting are keys_[(head_ + i) % kCapacity] for i < count_.
  std::array<Key, kCapacity> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool dropped_ = false;  // since the last EndRead
  unsigned typed_breaks_ = 0;
  unsigned long outside_taken_ = 0;
};

}  // namespace duskmire
