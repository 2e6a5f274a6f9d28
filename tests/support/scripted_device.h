// A console device for tests: keys come from a script, and tones, waits, bells and
// presentations are recorded.
//
// The script is a list of batches. A batch is what the user types while the program is busy:
// it arrives all at once the next time the program blocks waiting for a key, so keys of an
// earlier batch are never discarded by a FlushKeys that ran before the program waited. Type
// and Extended each start a new batch; Also and AlsoExtended add to the last one (keys typed
// ahead). The keys wait in the PC's keyboard buffer as on the real devices (KeyboardDevice):
// a batch longer than it holds drops the rest and rings the bell. When the script runs dry a
// blocking wait throws ScriptExhausted instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "console/keyboard_device.h"

namespace duskmire {

struct ScriptExhausted {};

class ScriptedDevice : public KeyboardDevice {
 public:
  // What the device was asked to do, in order.
  struct Event {
    enum Kind { kToneOn, kToneOff, kSleep, kBell } kind;
    unsigned value = 0;  // Hz for kToneOn, ms for kSleep
    friend bool operator==(const Event&, const Event&) = default;
  };

  ScriptedDevice() = default;

  // A new batch holding the plain keys of `keys`, one per character.
  void Type(std::string_view keys);
  // One batch per character: each key typed when the program waits for it.
  void TypeEach(std::string_view keys);
  // A new batch holding one extended key: code 0 and `scan`.
  void Extended(std::uint8_t scan);
  // Keys added to the last batch (typed ahead together with it).
  void Also(std::string_view keys);
  void AlsoExtended(std::uint8_t scan);
  // A new batch holding a Ctrl-Break.
  void Break();
  // A Ctrl-Break that has arrived already, seen at the next look at the keyboard.
  void BreakNow();

  // Keys and breaks not yet taken, in all batches.
  std::size_t keys_left() const;

  const std::vector<Event>& events() const { return events_; }
  int presents() const { return presents_; }
  // Beeps as the field editor sounds them: each tone on counts once.
  int CountTones() const;

  void Present(const Screen&) override { ++presents_; }
  void Bell() override { events_.push_back({Event::kBell}); }
  void ToneOn(unsigned hz) override { events_.push_back({Event::kToneOn, hz}); }
  void ToneOff() override { events_.push_back({Event::kToneOff}); }
  void Sleep(unsigned ms) override { events_.push_back({Event::kSleep, ms}); }

 protected:
  // The program blocks with no key and no break waiting: the next batch arrives.
  void WaitForInput() override;

 private:
  // Keys arrive only when the program blocks, and the script's clock stands still.
  void LookAtInput() override {}
  std::int64_t LookClockMs() const override { return 0; }

  // In a batch, kBreakCameInstead stands for a Ctrl-Break typed there.
  std::deque<std::deque<Key>> batches_;
  std::vector<Event> events_;
  int presents_ = 0;
};

}  // namespace duskmire
