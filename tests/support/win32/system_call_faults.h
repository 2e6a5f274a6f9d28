// Windows calls of the Win32 DOS file services that fail on purpose. While a
// ScopedSystemCallFaults is alive, it has put its own entries into the backend's table of
// Windows calls (platform/win32/system_calls.h): the calls it aims at fail with the Windows
// error it gives, or move fewer bytes, and every other call goes on to the real one. They
// reach what no attribute or file system gives on demand: a failing flush or move, a device
// that is not ready, a full disk. Only the backend's own calls are touched.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/system_calls.h"
#include "support/call_faults.h"

namespace duskmire::testing {

// The kinds of call a fault can be aimed at.
enum class SystemCall {
  kOpen,      // CreateFileW
  kInfo,      // GetFileInformationByHandle, GetFileSizeEx
  kRead,      // ReadFile
  kWrite,     // WriteFile
  kTruncate,  // SetFileInformationByHandle with FileEndOfFileInfo
  kFlush,     // FlushFileBuffers
  kMove,      // MoveFileExW, and SetFileInformationByHandle renaming an open file
  kDispose,   // SetFileInformationByHandle marking a file for deletion, or clearing that
  kDelete,    // DeleteFileW
  kClose,     // CloseHandle
  kLock,      // LockFileEx
  kCount,
};

using SystemCallFault = CallFault<SystemCall, std::uint32_t>;

// Arms `faults` for its lifetime and counts the calls of each kind meanwhile. One at a time.
class ScopedSystemCallFaults
    : public ScopedCallFaults<SystemCall, std::uint32_t, Win32SystemCalls> {
 public:
  explicit ScopedSystemCallFaults(std::vector<SystemCallFault> faults);
};

}  // namespace duskmire::testing
