#include "support/test_dos_files.h"

#include "platform/posix/posix_dos_files.h"

namespace duskmire::testing {

// Gives a test the POSIX backend with `dir` as its current directory and the other settings at
// their defaults.
std::unique_ptr<DosFiles> MakeTestDosFiles(const std::string& dir) {
  PosixDosConfig config;
  config.current_dir = dir;
  return std::make_unique<PosixDosFiles>(config);
}

}  // namespace duskmire::testing
