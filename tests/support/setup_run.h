// One run of the whole setup program inside the test: a console over a scripted device, the
// DOS file services on a temporary directory (also its drive C), and the run-wide state.
#pragma once

#include <string>
#include <utility>

#include "console/console.h"
#include "platform/posix/posix_dos_files.h"
#include "shell/setup.h"
#include "support/scripted_device.h"
#include "support/temp_dir.h"

namespace duskmire::testing {

// `Device` is ScriptedDevice or one built on it (TypingDevice).
template <class Device>
struct SetupRunOn {
  explicit SetupRunOn(const TempDir& dir, std::string executable = "/nowhere/duskmire-setup")
      : files(Config(dir, std::move(executable))), ctx{con, files} {}

  static PosixDosConfig Config(const TempDir& dir, std::string executable) {
    PosixDosConfig c;
    c.current_dir = dir.path();
    c.drives.Map('C', dir.path());
    c.executable = std::move(executable);
    return c;
  }

  // Runs until Q or Esc; false when the script ran dry first.
  bool Go() {
    try {
      RunSetup(ctx);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  Device device;
  Console con{device};
  PosixDosFiles files;
  SetupContext ctx;
};

}  // namespace duskmire::testing
