// Real system calls that fail on purpose: this test program puts its own definitions of a
// few C library calls (open, openat, pread, write, pwrite, ftruncate, fsync, renameat, close)
// in front of the library's, and while a ScopedSystemCallFaults is alive they fail, or move
// fewer bytes, as it says; otherwise they hand straight on. They reach what no permission bit or
// resource limit gives: EIO on one read, a failing fsync or rename inside CommitReplace.
#pragma once

#include <cstddef>
#include <vector>

namespace duskmire::testing {

enum class SystemCall { kOpen, kRead, kWrite, kTruncate, kFsync, kRename, kClose, kCount };

struct SystemCallFault {
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
  SystemCall call = SystemCall::kOpen;
  int nth = 0;    // the Nth call of that kind (from 1) fails; 0 for every call of the kind
  int error = 0;  // the errno it fails with; 0 with a limit: a short transfer instead
  std::size_t limit = kNoLimit;  // for reads and writes: at most this many bytes move
};

// Arms `faults` for its lifetime and counts the calls of each kind meanwhile. One at a time.
class ScopedSystemCallFaults {
 public:
  explicit ScopedSystemCallFaults(std::vector<SystemCallFault> faults);
  ~ScopedSystemCallFaults();
  ScopedSystemCallFaults(const ScopedSystemCallFaults&) = delete;
  ScopedSystemCallFaults& operator=(const ScopedSystemCallFaults&) = delete;

  // Calls of `kind` made while armed, the failed ones included.
  int calls(SystemCall kind) const;
};

}  // namespace duskmire::testing
