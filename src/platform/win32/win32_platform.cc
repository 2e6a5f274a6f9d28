// The Win32 backend: the console of standard input and output, and the DOS file services on
// the Windows file system, whose paths are DOS paths already (or DOSBox's drives, when the
// command line or a named DOSBox configuration maps them).
#include <memory>
#include <optional>
#include <string>

#include "base/utf8.h"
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

DosError EnterDirectory(const std::string& dir) {
  std::wstring wide;
  bool valid = true;
  for (std::size_t at = 0; at < dir.size() && valid;) {
    const std::optional<char32_t> c = DecodeUtf8(dir, at);
    if (!c) {
      valid = false;
    } else if (*c < 0x10000) {
      wide += static_cast<wchar_t>(*c);
    } else {
      wide += static_cast<wchar_t>(0xD800 + ((*c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
    }
  }
  if (valid && SetCurrentDirectoryW(wide.c_str())) return DosError{};
  const DWORD err = valid ? GetLastError() : ERROR_INVALID_NAME;
  DosError e{err == ERROR_ACCESS_DENIED         ? dos_code::kAccessDenied
             : err == ERROR_TOO_MANY_OPEN_FILES ? dos_code::kTooManyOpenFiles
                                                : dos_code::kPathNotFound,
             DosOp::kOpen, static_cast<std::uint16_t>(err)};
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  if (n > 0 && text != nullptr) e.reason.assign(text, n);
  if (text != nullptr) LocalFree(text);
  while (!e.reason.empty() &&
         (e.reason.back() == '\n' || e.reason.back() == '\r' || e.reason.back() == ' ')) {
    e.reason.pop_back();
  }
  return e;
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
