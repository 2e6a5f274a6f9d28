// The console device of the commands for scripts, on Windows: no console work at all.
//
// PC behaviour kept, and where the system differs:
// - Nothing is shown and nothing sounds; the screen model never leaves the process. Standard
//   input is never read: a command has no keys (a wait for one lasts until a break).
// - Ctrl-C, Ctrl-Break and the console's close, log-off and shut-down events count as
//   Ctrl-Break, so a command stops at its next look for a break (a lock wait, each step of
//   a removal's copy) with nothing half done, and exits with 255. For a close the handler
//   holds the process a few seconds, as the console device's does, so that the break's way
//   out (a removal's temporary list removed) runs before Windows ends it.
// - The BIOS wait is a wait on the break's event, which a break cuts short.
// Only one may exist at a time; the control handler goes with it.
#pragma once

#include "console/headless_device.h"

namespace duskmire {

class Win32QuietDevice : public HeadlessDevice {
 public:
  Win32QuietDevice();
  ~Win32QuietDevice() override;

  void Sleep(unsigned ms) override;

 private:
  // Blocks until a break comes.
  void WaitForInput() override;
  unsigned long BreaksFromOutside() const override;
};

}  // namespace duskmire
