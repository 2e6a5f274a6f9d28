/*
 * Queues scripted keys in batches_ and moves one whole batch into the keyboard buffer keys_ each
 * time the program blocks for input. BreakNow bypasses the queue and puts its break into keys_ at
 * once.
 */
#include "support/scripted_device.h"

namespace duskmire {

void ScriptedDevice::Type(std::string_view keys) {
  batches_.emplace_back();
  Also(keys);
}

void ScriptedDevice::TypeEach(std::string_view keys) {
  for (char c : keys) Type(std::string_view(&c, 1));
}

void ScriptedDevice::Extended(std::uint8_t scan) {
  batches_.emplace_back();
  AlsoExtended(scan);
}

void ScriptedDevice::Also(std::string_view keys) {
  // Without an earlier batch the keys start one, since back() on an empty deque is undefined.
  if (batches_.empty()) batches_.emplace_back();
  for (char c : keys) batches_.back().push_back(Key{static_cast<std::uint8_t>(c), 0});
}

void ScriptedDevice::AlsoExtended(std::uint8_t scan) {
  if (batches_.empty()) batches_.emplace_back();
  batches_.back().push_back(Key{0, scan});
}

void ScriptedDevice::Break() {
  batches_.push_back({kBreakCameInstead});
}

void ScriptedDevice::BreakNow() {
  keys_.PutBreak();
}

std::size_t ScriptedDevice::keys_left() const {
  std::size_t n = keys_.size() + keys_.typed_breaks();
  for (const auto& b : batches_) n += b.size();
  return n;
}

int ScriptedDevice::CountTones() const {
  int n = 0;
  for (const Event& e : events_) n += e.kind == Event::kToneOn;
  return n;
}

void ScriptedDevice::WaitForInput() {
  if (batches_.empty()) throw ScriptExhausted{};
  for (const Key& k : batches_.front()) {
    if (k == kBreakCameInstead) {
      keys_.PutBreak();
    } else {
      keys_.Put(k);
    }
  }
  batches_.pop_front();
  // Asked once after the whole batch, so an overfull buffer rings the bell once and not for each
  // dropped key.
  if (keys_.EndRead()) Bell();
}

}  // namespace duskmire
