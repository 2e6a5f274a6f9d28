#include "support/test_dos_files.h"

#include <filesystem>

#include "platform/win32/win32_dos_files.h"

namespace duskmire::testing {

std::unique_ptr<DosFiles> MakeTestDosFiles(const std::string& dir) {
  Win32DosConfig config;
  config.current_dir = std::filesystem::path(dir).wstring();
  // No program path: the core's tests expect an empty one.
  config.executable = L"";
  // No drive letter is mapped, as on POSIX: a DOS drive is no Windows drive here, and the
  // current directory lies on none.
  config.drives = DriveMap();
  config.drives.drive_variables = false;
  return std::make_unique<Win32DosFiles>(config);
}

}  // namespace duskmire::testing
