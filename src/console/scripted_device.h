// A console device for tests: keys come from a script, and tones, waits, bells and
// presentations are recorded. When the script runs dry the run cannot go on, so a key
// read then throws ScriptExhausted instead of blocking forever.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_device.h"

namespace duskmire {

struct ScriptExhausted {};

class ScriptedDevice : public ConsoleDevice {
 public:
  // What the device was asked to do, in order.
  struct Event {
    enum Kind { kToneOn, kToneOff, kSleep, kBell } kind;
    unsigned value = 0;  // Hz for kToneOn, ms for kSleep
    friend bool operator==(const Event&, const Event&) = default;
  };

  ScriptedDevice() = default;

  // Queues plain keys, one per character of `keys`.
  void Type(std::string_view keys);
  // Queues one extended key: code 0 and `scan`.
  void Extended(std::uint8_t scan);
  void Push(Key key) { keys_.push_back(key); }
  // A Ctrl-Break that arrives when the script reaches this point (after the keys queued so
  // far have been read).
  void Break();
  std::size_t keys_left() const { return keys_.size(); }

  const std::vector<Event>& events() const { return events_; }
  int presents() const { return presents_; }
  // Beeps as the field editor sounds them: a tone followed by its tone off.
  int CountTones() const;

  void Present(const Screen&) override { ++presents_; }
  void Bell() override { events_.push_back({Event::kBell}); }
  void ToneOn(unsigned hz) override { events_.push_back({Event::kToneOn, hz}); }
  void ToneOff() override { events_.push_back({Event::kToneOff}); }
  void Sleep(unsigned ms) override { events_.push_back({Event::kSleep, ms}); }
  bool KeyAvailable() override;
  void WaitForKey() override;
  Key TakeKey() override;
  bool TakeBreak() override;

 private:
  // A Key with code 0 and scan 0xFF in the queue marks a break.
  static constexpr Key kBreakMark{0, 0xFF};
  std::deque<Key> keys_;
  std::vector<Event> events_;
  int presents_ = 0;
};

}  // namespace duskmire
