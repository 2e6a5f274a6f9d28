// A console device for work without a console (the commands for scripts): nothing is shown
// and nothing sounds, the screen model never leaves the process, and no key ever arrives,
// so a wait for one lasts until a break. A backend supplies the breaks (signals, a control
// handler), the BIOS wait that a break cuts short, and the wait for a break.
#pragma once

#include <cstdint>

#include "console/keyboard_device.h"

namespace duskmire {

class HeadlessDevice : public KeyboardDevice {
 public:
  // Each holds the process's breaks (signal dispositions, a control handler): not copied.
  HeadlessDevice() = default;
  HeadlessDevice(const HeadlessDevice&) = delete;
  HeadlessDevice& operator=(const HeadlessDevice&) = delete;

  void Present(const Screen& /*screen*/) override {}
  void Bell() override {}
  void ToneOn(unsigned /*hz*/) override {}
  void ToneOff() override {}

 private:
  void LookAtInput() override {}
  std::int64_t LookClockMs() const override { return 0; }
};

}  // namespace duskmire
