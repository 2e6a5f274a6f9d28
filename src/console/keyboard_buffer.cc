/*
 * A ring of waiting keys with break counts kept beside it, so a full ring never costs a break.
 */
#include "console/keyboard_buffer.h"

namespace duskmire {

void KeyboardBuffer::Put(Key key) {
  if (count_ == kCapacity) {
    dropped_ = true;
    return;
  }
  // The free slot follows the last key and wraps: head 268 with 3 keys gives 271 % 270 = 1.
  keys_[(head_ + count_++) % kCapacity] = key;
}

bool KeyboardBuffer::EndRead() {
  const bool bell = dropped_;
  dropped_ = false;
  return bell;
}

int KeyboardBuffer::PutRead(std::span<const KeyInput> read) {
  int bells = 0;
  for (const KeyInput& in : read) {
    switch (in.kind) {
      case KeyInput::kKey:
        Put(in.key);
        break;
      case KeyInput::kBreak:
        PutBreak();
        break;
      case KeyInput::kBell:
        ++bells;
        break;
    }
  }
  // Two kBell inputs and five dropped keys give 2 + 1 = 3.
  return bells + (EndRead() ? 1 : 0);
}

Key KeyboardBuffer::Take() {
  if (count_ == 0) return kBreakCameInstead;
  const Key key = keys_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return key;
}

bool KeyboardBuffer::TakeBreak(unsigned long outside) {
  // `outside` is a total, never reset here, so the taken count climbs towards it: 3 against 1
  // yields two more breaks.
  if (outside > outside_taken_) {
    ++outside_taken_;
    return true;
  }
  if (typed_breaks_ > 0) {
    --typed_breaks_;
    return true;
  }
  return false;
}

}  // namespace duskmire
