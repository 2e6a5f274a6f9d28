// The console device of the commands for scripts, on POSIX: no terminal at all.
//
// PC behaviour kept, and where the host differs:
// - Nothing is shown and nothing sounds; the screen model is kept by the console as always,
//   and simply never leaves the process. Standard input is never read: a command has no
//   keys (a wait for one lasts until a break).
// - Ctrl-C (SIGINT) and every other signal whose default would end the process
//   (break_signals.h) count as Ctrl-Break, so a command stops at its next look for a break
//   (a lock wait, each step of a removal's copy) with nothing half done, and exits with 255.
//   A signal that was ignored when the program started (nohup's SIGHUP, SIGINT of a
//   background job) stays ignored. The crash signals (SIGQUIT, SIGSEGV, ...) sent by
//   another process are breaks too; raised for a fault of the program's own they take
//   their default course.
// - The BIOS wait is nanosleep, which a break signal cuts short.
// - SIGPIPE is ignored, so that output into a closed pipe fails as a write (exit status 1)
//   instead of ending the program; SIGXFSZ too, so a write past the file size limit fails
//   as a full disk (101).
// The dispositions found are put back when the device goes. Only one may exist at a time.
#pragma once

#include <signal.h>

#include "console/headless_device.h"

namespace duskmire {

class QuietDevice : public HeadlessDevice {
 public:
  QuietDevice();
  ~QuietDevice() override;

  void Sleep(unsigned ms) override;

 private:
  // Blocks until a break comes.
  void WaitForInput() override;
  unsigned long BreaksFromOutside() const override;

  struct sigaction old_actions_[NSIG] = {};
  bool changed_[NSIG] = {};
};

}  // namespace duskmire
