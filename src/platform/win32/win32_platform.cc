// The Win32 backend: the console of standard input and output, and the DOS file services on
// the Windows file system, whose paths are DOS paths already (or DOSBox's drives, when the
// command line or a named DOSBox configuration maps them).
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/console_device.h"
#include "platform/win32/quiet_device.h"
#include "platform/win32/win32_dos_files.h"
#include "platform/win32/windows_api.h"

namespace duskmire {
namespace {

// The files of a run on the console: a refused replace is tried again while the console
// waits, and Ctrl-C ends the tries.
Win32DosConfig FilesConfig(Win32ConsoleDevice& console, const PlatformOptions& options) {
  Win32DosConfig config = Win32DosConfig::FromProcess(options);
  config.pause = [&console](unsigned ms) { return console.PauseUnlessBreak(ms); };
  return config;
}

class Win32Platform : public Platform {
 public:
  Win32Platform(HANDLE in, HANDLE out, const PlatformOptions& options)
      : console_(in, out), files_(FilesConfig(console_, options)) {}

  ConsoleDevice& Device() override { return console_; }
  DosFiles& Files() override { return files_; }
  // The console has no output processing to add a CR: the report follows the give-back.
  void GiveBack(std::string_view report) noexcept override {
    console_.Restore();
    if (!report.empty()) console_.WriteDirect(report);
  }

 private:
  Win32ConsoleDevice console_;
  Win32DosFiles files_;
};

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

}  // namespace

std::unique_ptr<DosFiles> StartFiles(const PlatformOptions& options) {
  return std::make_unique<Win32DosFiles>(Win32DosConfig::FromProcess(options));
}

std::unique_ptr<ConsoleDevice> StartQuietDevice() {
  return std::make_unique<Win32QuietDevice>();
}

bool ErrorIsTerminal() {
  DWORD mode = 0;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  return err != nullptr && err != INVALID_HANDLE_VALUE && GetConsoleMode(err, &mode) != 0;
}

std::unique_ptr<Platform> StartPlatform(const PlatformOptions& options, std::string& why) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(in) || !IsConsole(out)) {
    why = "standard input and output must be a console";
    return nullptr;
  }
  return std::make_unique<Win32Platform>(in, out, options);
}

}  // namespace duskmire
