// The one seam between the program and the machine it runs on: the console device and the
// DOS file services of that machine, the checks made before the program may start, and the
// give-back of the console at the end. main() is its only caller; each backend (POSIX
// terminal and files, Win32 console and files) provides StartPlatform in a folder of its own,
// and the build links exactly one of them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console_device.h"
#include "dos/dos_files.h"

namespace duskmire {

class Platform {
 public:
  // Gives the console back if GiveBack has not yet done it.
  virtual ~Platform() = default;

  virtual ConsoleDevice& Device() = 0;
  virtual DosFiles& Files() = 0;

  // Sends what the device still holds, then gives the console back as it was found (modes,
  // colours, cursor) with `report` (the run-time error report, or nothing) written straight
  // to it, past the screen model, at the cursor where the program left it: after the
  // colours and the cursor are back, and before the terminal's own processing of output
  // is, which would add a CR to its CR LF. Idempotent (a second call writes only the
  // report); safe after the console has gone away.
  virtual void GiveBack(std::string_view report) noexcept = 0;
};

// What the command line says about the machine's side of a run: where DOS drives lie. The
// same for the menu and for the commands that need no console.
struct PlatformOptions {
  // --drive X=DIR, in the order given: drive X is directory DIR (X upper case).
  std::vector<std::pair<char, std::string>> drives;
  // --dosbox-conf FILE, in the order given: DOSBox configurations whose mount lines map
  // drives, later ones adding to earlier ones.
  std::vector<std::string> dosbox_confs;
  // --no-dosbox: no DOSBox configuration is read at all.
  bool no_dosbox = false;
};

// Makes the checks a run needs (standard input and output a console the program can drive)
// and takes the console over. On failure nothing has been changed or touched: it returns
// null and sets `why` to a one-line reason for standard error.
std::unique_ptr<Platform> StartPlatform(const PlatformOptions& options, std::string& why);

// The DOS file services alone, for work without a console (the commands for scripts).
std::unique_ptr<DosFiles> StartFiles(const PlatformOptions& options);

// The console device of a command for scripts, which runs without a terminal: it shows
// nothing, sounds nothing, has no keys and never reads standard input. Ctrl-C and every
// signal (console event) that would end the program arrive as Ctrl-Break, so that a command
// ends as the menu does on a break, with nothing half done: a lock wait or a copy sees the
// break at its next look, and a sleep ends early. A write past the file size limit fails
// (101) instead of ending the program, and so does a write into a closed pipe. Only one may
// exist at a time; the signals' dispositions are put back when it goes.
std::unique_ptr<ConsoleDevice> StartQuietDevice();

// -C DIR: makes `dir` (UTF-8; relative to the current directory) the current directory, so
// that it is the current directory for every rule that follows. Code 0, or the DOS code of
// the failure (3 no such directory, 5 access denied, 4 too many open files) with the
// system's words in `reason`.
DosError EnterDirectory(const std::string& dir);

// Whether standard error is a terminal (a console): a command's status lines go there only
// then, so that a script's log holds its errors alone.
bool ErrorIsTerminal();

}  // namespace duskmire
