#include "support/test_dos_files.h"

#include <filesystem>

#include "platform/win32/win32_dos_files.h"

namespace duskmire::testing {

std::unique_ptr<DosFiles> MakeTestDosFiles(const std::string& dir) {
  Win32DosConfig config;
  config.current_dir = std::filesystem::path(dir).wstring();
  // No program path: the core's tests expect an empty one.
  config.executable = L"";
  return std::make_unique<Win32DosFiles>(config);
}

}  // namespace duskmire::testing
