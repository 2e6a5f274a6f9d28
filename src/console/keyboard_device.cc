/*
 * Serves keys and breaks from the buffer, refilling it from the device's input.
 */
#include "console/keyboard_device.h"

namespace duskmire {

bool KeyboardDevice::KeyAvailable() {
  if (keys_.empty()) LookAtInput();
  return !keys_.empty();
}

void KeyboardDevice::WaitForKey() {
  while (keys_.empty() && !BreakPending()) WaitForInput();
}

Key KeyboardDevice::TakeKey() {
  WaitForKey();
  return keys_.Take();
}

bool KeyboardDevice::TakeBreak() {
  // The console asks this on every write, so looks at the input are spaced at least kBreakLookMs
  // apart once last_look_ms_ is not negative.
  if (last_look_ms_ < 0 || LookClockMs() - last_look_ms_ >= kBreakLookMs) LookAtInput();
  return keys_.TakeBreak(BreaksFromOutside());
}

}  // namespace duskmire
