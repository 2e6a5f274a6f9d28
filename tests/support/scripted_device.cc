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
  if (batches_.empty()) batches_.emplace_back();
  for (char c : keys) batches_.back().push_back(Key{static_cast<std::uint8_t>(c), 0});
}

void ScriptedDevice::AlsoExtended(std::uint8_t scan) {
  if (batches_.empty()) batches_.emplace_back();
  batches_.back().push_back(Key{0, scan});
}

void ScriptedDevice::Break() {
  batches_.push_back({kBreakMark});
}

void ScriptedDevice::BreakNow() {
  arrived_.push_front(kBreakMark);
}

std::size_t ScriptedDevice::keys_left() const {
  std::size_t n = arrived_.size();
  for (const auto& b : batches_) n += b.size();
  return n;
}

int ScriptedDevice::CountTones() const {
  int n = 0;
  for (const Event& e : events_) n += e.kind == Event::kToneOn;
  return n;
}

bool ScriptedDevice::KeyAvailable() {
  return !arrived_.empty() && !(arrived_.front() == kBreakMark);
}

void ScriptedDevice::WaitForKey() {
  if (!arrived_.empty()) return;
  if (batches_.empty()) throw ScriptExhausted{};
  arrived_ = std::move(batches_.front());
  batches_.pop_front();
}

Key ScriptedDevice::TakeKey() {
  WaitForKey();
  if (arrived_.front() == kBreakMark) throw ScriptExhausted{};
  Key k = arrived_.front();
  arrived_.pop_front();
  return k;
}

bool ScriptedDevice::TakeBreak() {
  if (arrived_.empty() || !(arrived_.front() == kBreakMark)) return false;
  arrived_.pop_front();
  return true;
}

}  // namespace duskmire
