#include "support/win32/system_call_faults.h"

#include <gtest/gtest.h>

#include <utility>

namespace duskmire::testing {
namespace {

ScopedSystemCallFaults* armed = nullptr;

// A failed call as Windows reports one: FALSE, and the error for GetLastError.
BOOL Failed(std::uint32_t err) {
  SetLastError(err);
  return FALSE;
}

}  // namespace

std::uint32_t ScopedSystemCallFaults::Strike(SystemCall kind, DWORD* n) {
  const int count = ++armed->calls_[static_cast<std::size_t>(kind)];
  for (const SystemCallFault& f : armed->faults_) {
    if (f.call != kind || (f.nth != 0 && f.nth != count)) continue;
    if (n != nullptr && f.limit < *n) *n = static_cast<DWORD>(f.limit);
    return f.error;
  }
  return 0;
}

ScopedSystemCallFaults::ScopedSystemCallFaults(std::vector<SystemCallFault> faults)
    : faults_(std::move(faults)), real_(win32_system_calls) {
  EXPECT_EQ(armed, nullptr) << "one ScopedSystemCallFaults at a time";
  armed = this;
  Win32SystemCalls& table = win32_system_calls;
  table.CreateFileW = [](LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE templ) -> HANDLE {
    if (std::uint32_t err = Strike(SystemCall::kOpen)) {
      Failed(err);
      return INVALID_HANDLE_VALUE;
    }
    return armed->real_.CreateFileW(name, access, share, security, disposition, flags, templ);
  };
  table.GetFileInformationByHandle = [](HANDLE h, LPBY_HANDLE_FILE_INFORMATION info) -> BOOL {
    if (std::uint32_t err = Strike(SystemCall::kInfo)) return Failed(err);
    return armed->real_.GetFileInformationByHandle(h, info);
  };
  table.GetFileSizeEx = [](HANDLE h, PLARGE_INTEGER size) -> BOOL {
    if (std::uint32_t err = Strike(SystemCall::kInfo)) return Failed(err);
    return armed->real_.GetFileSizeEx(h, size);
  };
  table.ReadFile = [](HANDLE h, LPVOID buf, DWORD n, LPDWORD got, LPOVERLAPPED at) -> BOOL {
    if (std::uint32_t err = Strike(SystemCall::kRead, &n)) return Failed(err);
    return armed->real_.ReadFile(h, buf, n, got, at);
  };
  table.WriteFile = [](HANDLE h, LPCVOID buf, DWORD n, LPDWORD put, LPOVERLAPPED at) -> BOOL {
    if (std::uint32_t err = Strike(SystemCall::kWrite, &n)) return Failed(err);
    return armed->real_.WriteFile(h, buf, n, put, at);
  };
  // The backend sets two classes of information: the end of a file, and a new name.
  table.SetFileInformationByHandle = [](HANDLE h, FILE_INFO_BY_HANDLE_CLASS what, LPVOID info,
                                        DWORD size) -> BOOL {
    const SystemCall kind = what == FileEndOfFileInfo ? SystemCall::kTruncate : SystemCall::kMove;
    if (std::uint32_t err = Strike(kind)) return Failed(err);
    return armed->real_.SetFileInformationByHandle(h, what, info, size);
  };
  table.FlushFileBuffers = [](HANDLE h) -> BOOL {
    if (std::uint32_t err = Strike(SystemCall::kFlush)) return Failed(err);
    return armed->real_.FlushFileBuffers(h);
  };
  table.MoveFileExW = [](LPCWSTR from, LPCWSTR to, DWORD flags) -> BOOL {
    if (std::uint32_t err = Strike(SystemCall::kMove)) return Failed(err);
    return armed->real_.MoveFileExW(from, to, flags);
  };
  table.DeleteFileW = [](LPCWSTR name) -> BOOL {
    if (std::uint32_t err = Strike(SystemCall::kDelete)) return Failed(err);
    return armed->real_.DeleteFileW(name);
  };
  // A failing close still closes: the handle is gone whatever CloseHandle reports.
  table.CloseHandle = [](HANDLE h) -> BOOL {
    const std::uint32_t err = Strike(SystemCall::kClose);
    const BOOL closed = armed->real_.CloseHandle(h);
    return err != 0 ? Failed(err) : closed;
  };
  table.LockFileEx = [](HANDLE h, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                        LPOVERLAPPED at) -> BOOL {
    if (std::uint32_t err = Strike(SystemCall::kLock)) return Failed(err);
    return armed->real_.LockFileEx(h, flags, reserved, low, high, at);
  };
}

ScopedSystemCallFaults::~ScopedSystemCallFaults() {
  win32_system_calls = real_;
  armed = nullptr;
}

}  // namespace duskmire::testing
