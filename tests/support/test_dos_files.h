// The DOS file services the core's tests run on, from whichever backend the build has: the
// tests of install, removal and the configuration file use the same real files on every
// platform.
#pragma once

#include <memory>
#include <string>

#include "dos/dos_files.h"
#include "support/forwarding_dos_files.h"
#include "support/temp_dir.h"

namespace duskmire::testing {

// DOS file services whose current directory is the directory `dir`; no drive
// letter is mapped, and the program's own path is empty.
std::unique_ptr<DosFiles> MakeTestDosFiles(const std::string& dir);

// MakeTestDosFiles on a temporary directory, as an object a test holds by value.
class TestDosFiles : public ForwardingDosFiles {
 public:
  explicit TestDosFiles(const TempDir& dir) : TestDosFiles(MakeTestDosFiles(dir.path())) {}

 private:
  explicit TestDosFiles(std::unique_ptr<DosFiles> owned)
      : ForwardingDosFiles(*owned), owned_(std::move(owned)) {}
  std::unique_ptr<DosFiles> owned_;
};

}  // namespace duskmire::testing
