/*
 * Keeps keys and breaks in one queue, so a break is seen only once everything queued before it has
 * been taken. TakeKey removes a key and TakeBreak a break mark, each only from the front.
 */
#include "console/scripted_device.h"

namespace duskmire {

void ScriptedDevice::Type(std::string_view keys) {
  for (char c : keys) keys_.push_back(Key{static_cast<std::uint8_t>(c), 0});
}

void ScriptedDevice::Extended(std::uint8_t scan) { keys_.push_back(Key{0, scan}); }

void ScriptedDevice::Break() { keys_.push_back(kBreakMark); }

int ScriptedDevice::CountTones() const {
  int n = 0;
  for (const Event& e : events_) n += e.kind == Event::kToneOn;
  return n;
}

bool ScriptedDevice::KeyAvailable() { return !keys_.empty() && !(keys_.front() == kBreakMark); }

// A break mark at the front ends the wait too, though KeyAvailable is false then. TakeBreak has to
// come before TakeKey, which throws on a mark.
void ScriptedDevice::WaitForKey() {
  if (keys_.empty()) throw ScriptExhausted{};
}

Key ScriptedDevice::TakeKey() {
  if (keys_.empty() || keys_.front() == kBreakMark) throw ScriptExhausted{};
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

bool ScriptedDevice::TakeBreak() {
  if (keys_.empty() || !(keys_.front() == kBreakMark)) return false;
  keys_.pop_front();
  return true;
}

}  // namespace duskmire
