#include "support/test_dos_files.h"

#include "platform/posix/host_dos_files.h"

namespace duskmire::testing {

std::unique_ptr<DosFiles> MakeTestDosFiles(const std::string& host_dir) {
  DosHostConfig config;
  config.current_dir = host_dir;
  return std::make_unique<HostDosFiles>(config);
}

}  // namespace duskmire::testing
