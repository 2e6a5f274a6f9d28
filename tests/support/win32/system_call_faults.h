// Windows calls of the Win32 DOS file services that fail on purpose. While a
// ScopedSystemCallFaults is alive, it has put its own entries into the backend's table of
// Windows calls (platform/win32/system_calls.h): the calls it aims at fail with the Windows
// error it gives, or move fewer bytes, and every other call goes on to the real one. They
// reach what no attribute or file system gives on demand: a failing flush or move, a device
// that is not ready, a full disk. Only the backend's own calls are touched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/system_calls.h"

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
  kDelete,    // DeleteFileW
  kClose,     // CloseHandle
  kLock,      // LockFileEx
  kCount,
};

struct SystemCallFault {
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
  SystemCall call = SystemCall::kOpen;
  int nth = 0;  // the Nth call of that kind (from 1) fails; 0 for every call of the kind
  std::uint32_t error = 0;  // the Windows error it fails with; 0 with a limit: a short transfer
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
  // The Windows error for this call of `kind` (0: let it run), counting it; lowers `*n`, the
  // bytes to move, for a short transfer.
  static std::uint32_t Strike(SystemCall kind, DWORD* n = nullptr);

  std::vector<SystemCallFault> faults_;
  std::array<int, static_cast<std::size_t>(SystemCall::kCount)> calls_{};
  Win32SystemCalls real_;  // the table as it was
};

}  // namespace duskmire::testing
