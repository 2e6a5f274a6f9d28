// System calls of the POSIX DOS file services that fail on purpose. While a
// ScopedSystemCallFaults is alive, it has put its own entries into the backend's table of
// system calls (platform/posix/system_calls.h): the calls it aims at fail, or move fewer
// bytes, as it says, and every other call goes on to the real one. They reach what no
// permission bit or resource limit gives: EIO on one read, a failing fsync or rename inside
// CommitReplace. Only the backend's own calls are touched; the test's are not.
#pragma once

#include <vector>

#include "platform/posix/system_calls.h"
#include "support/call_faults.h"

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

using SystemCallFault = CallFault<SystemCall, int>;

// Arms `faults` for its lifetime and counts the calls of each kind meanwhile. One at a time.
class ScopedSystemCallFaults : public ScopedCallFaults<SystemCall, int, PosixSystemCalls> {
 public:
  explicit ScopedSystemCallFaults(std::vector<SystemCallFault> faults);
};

}  // namespace duskmire::testing
