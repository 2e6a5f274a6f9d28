// System calls of the POSIX DOS file services that fail on purpose. While a
// ScopedSystemCallFaults is alive, it has put its own entries into the backend's table of
// system calls (platform/posix/system_calls.h): the calls it aims at fail, or move fewer
// bytes, as it says, and every other call goes on to the real one. They reach what no
// permission bit or resource limit gives: EIO on one read, a failing fsync or rename inside
// CommitReplace. Only the backend's own calls are touched; the test's are not.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/posix/system_calls.h"

namespace duskmire::testing {

// The kinds of call a fault can be aimed at.
enum class SystemCall {
  kOpen,   // open and openat
  kRead,   // pread
  kWrite,  // pwrite and write
  kTruncate,
  kFsync,
  kRename,
  kClose,
  kCount,
};

struct SystemCallFault {
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
  SystemCall call = SystemCall::kOpen;
  int nth = 0;    // the Nth call of that kind (from 1) fails; 0 for every call of the kind
  int error = 0;  // the errno it fails with; 0 with a limit: a short transfer instead
  std::size_t limit = kNoLimit;  // for reads and writes: at most this many bytes move
};

// Arms `faults` for its lifetime and counts the calls of each kind meanwhile; the table is
// as it was once it ends. One at a time.
class ScopedSystemCallFaults {
 public:
  explicit ScopedSystemCallFaults(std::vector<SystemCallFault> faults);
  ~ScopedSystemCallFaults();
  ScopedSystemCallFaults(const ScopedSystemCallFaults&) = delete;
  ScopedSystemCallFaults& operator=(const ScopedSystemCallFaults&) = delete;

  // Calls of `kind` made while armed, the failed ones included.
  int calls(SystemCall kind) const { return calls_[static_cast<std::size_t>(kind)]; }

 private:
  // The errno for this call of `kind` (0: let it run), counting it; lowers `*n`, the bytes
  // to move, for a short transfer.
  static int Strike(SystemCall kind, std::size_t* n = nullptr);

  std::vector<SystemCallFault> faults_;
  std::array<int, static_cast<std::size_t>(SystemCall::kCount)> calls_{};
  PosixSystemCalls real_;  // the table as it was
};

}  // namespace duskmire::testing
