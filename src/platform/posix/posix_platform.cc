// The POSIX backend: the terminal on standard input and output, and the DOS file services on
// the POSIX file system, with the drive map from the command line, the environment and DOSBox's
// configuration, and the working directory.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_dos_files.h"
#include "platform/posix/quiet_device.h"
#include "platform/posix/terminal_device.h"

namespace duskmire {
namespace {

class PosixPlatform : public Platform {
 public:
  PosixPlatform(const struct termios& in_modes, const PlatformOptions& options)
      : terminal_(STDIN_FILENO, STDOUT_FILENO, &in_modes),
        files_(PosixDosConfig::FromEnvironment(options)) {}

  ConsoleDevice& Device() override { return terminal_; }
  DosFiles& Files() override { return files_; }
  void GiveBack(std::string_view report) noexcept override { terminal_.Restore(report); }

 private:
  TerminalDevice terminal_;
  PosixDosFiles files_;
};

}  // namespace

std::unique_ptr<DosFiles> StartFiles(const PlatformOptions& options) {
  return std::make_unique<PosixDosFiles>(PosixDosConfig::FromEnvironment(options));
}

std::unique_ptr<ConsoleDevice> StartQuietDevice() {
  return std::make_unique<QuietDevice>();
}

DosError EnterDirectory(const std::string& dir) {
  if (chdir(dir.c_str()) == 0) return DosError{};
  const int err = errno;
  DosError e{err == EACCES                    ? dos_code::kAccessDenied
             : err == EMFILE || err == ENFILE ? dos_code::kTooManyOpenFiles
                                              : dos_code::kPathNotFound,
             DosOp::kOpen, static_cast<std::uint16_t>(err)};
  e.reason = std::strerror(err);
  return e;
}

bool ErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

std::unique_ptr<Platform> StartPlatform(const PlatformOptions& options, std::string& why) {
  // Whether standard input is a terminal, asked as isatty asks it; the device takes the
  // settings read so from here.
  struct termios in_modes {};
  if (tcgetattr(STDIN_FILENO, &in_modes) != 0 || !isatty(STDOUT_FILENO)) {
    why = "standard input and output must be a terminal";
    return nullptr;
  }
  // A terminal that says it understands no control sequence cannot show the screen: the
  // same as no terminal, before anything is switched or any file is touched.
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) {
    why = "the terminal (TERM=dumb) cannot show a screen; run it in one that can";
    return nullptr;
  }
  return std::make_unique<PosixPlatform>(in_modes, options);
}

}  // namespace duskmire
