/*
 * Builds a table of Windows calls whose entries first ask the active faults whether to fail, and
 * otherwise pass the call to the real function. The constructor at the end gives the faults, the
 * backend's table and this replacement to ScopedCallFaults. The entries are lambdas that capture
 * nothing, so they reach the faults and the real table through Faults::Active(), and count on a
 * fault scope being active whenever they run.
 */
#include "support/win32/system_call_faults.h"

#include <utility>

namespace duskmire::testing {
namespace {

using Faults = ScopedCallFaults<SystemCall, std::uint32_t, Win32SystemCalls>;

// A failed call as Windows reports one: FALSE, and the error for GetLastError.
BOOL Failed(std::uint32_t err) {
  SetLastError(err);
  return FALSE;
}

// The entries the faults put in; the calls they aim at nothing are left as they were.
Win32SystemCalls Failing() {
  Win32SystemCalls t = win32_system_calls;
  t.CreateFileW = [](LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                     DWORD disposition, DWORD flags, HANDLE templ) -> HANDLE {
    // Strike returns the Windows error to report, or 0 to let the call through.
    if (std::uint32_t err = Faults::Active().Strike(SystemCall::kOpen)) {
      // Called only to set the last error: CreateFileW reports failure by INVALID_HANDLE_VALUE,
      // not by FALSE.
      Failed(err);
      return INVALID_HANDLE_VALUE;
    }
    return Faults::Active().real().CreateFileW(name, access, share, security, disposition, flags,
                                               templ);
  };
  t.GetFileInformationByHandle = [](HANDLE h, LPBY_HANDLE_FILE_INFORMATION info) -> BOOL {
    if (std::uint32_t err = Faults::Active().Strike(SystemCall::kInfo)) return Failed(err);
    return Faults::Active().real().GetFileInformationByHandle(h, info);
  };
  t.GetFileSizeEx = [](HANDLE h, PLARGE_INTEGER size) -> BOOL {
    // Shares kInfo with GetFileInformationByHandle, so a fault aimed at that kind meets calls of
    // both functions.
    if (std::uint32_t err = Faults::Active().Strike(SystemCall::kInfo)) return Failed(err);
    return Faults::Active().real().GetFileSizeEx(h, size);
  };
  t.ReadFile = [](HANDLE h, LPVOID buf, DWORD n, LPDWORD got, LPOVERLAPPED at) -> BOOL {
    // Strike gets the address of n so that it can shorten the transfer. If it cut 512 to 100, the
    // real ReadFile would be asked for 100 bytes and would report its count through `got`.
    if (std::uint32_t err = Faults::Active().Strike(SystemCall::kRead, &n)) return Failed(err);
    return Faults::Active().real().ReadFile(h, buf, n, got, at);
  };
  t.WriteFile = [](HANDLE h, LPCVOID buf, DWORD n, LPDWORD put, LPOVERLAPPED at) -> BOOL {
    // A shortened write is a real one: the bytes that remain in n do go to the file.
    if (std::uint32_t err = Faults::Active().Strike(SystemCall::kWrite, &n)) return Failed(err);
    return Faults::Active().real().WriteFile(h, buf, n, put, at);
  };
  // The backend sets two classes of information: the end of a file, and a new name.
  t.SetFileInformationByHandle = [](HANDLE h, FILE_INFO_BY_HANDLE_CLASS what, LPVOID info,
                                    DWORD size) -> BOOL {
    // The class of information decides the kind, and any class but these two counts as kMove.
    const SystemCall kind = what == FileEndOfFileInfo     ? SystemCall::kTruncate
                            : what == FileDispositionInfo ? SystemCall::kDispose
                                                          : SystemCall::kMove;
    if (std::uint32_t err = Faults::Active().Strike(kind)) return Failed(err);
    return Faults::Active().real().SetFileInformationByHandle(h, what, info, size);
  };
  t.FlushFileBuffers = [](HANDLE h) -> BOOL {
    if (std::uint32_t err = Faults::Active().Strike(SystemCall::kFlush)) return Failed(err);
    return Faults::Active().real().FlushFileBuffers(h);
  };
  t.MoveFileExW = [](LPCWSTR from, LPCWSTR to, DWORD flags) -> BOOL {
    // Counts as kMove like a rename through an open handle, so a fault meets either way of moving.
    if (std::uint32_t err = Faults::Active().Strike(SystemCall::kMove)) return Failed(err);
    return Faults::Active().real().MoveFileExW(from, to, flags);
  };
  t.DeleteFileW = [](LPCWSTR name) -> BOOL {
    // When struck, the real call is not made and the file stays.
    if (std::uint32_t err = Faults::Active().Strike(SystemCall::kDelete)) return Failed(err);
    return Faults::Active().real().DeleteFileW(name);
  };
  // A failing close still closes: the handle is gone whatever CloseHandle reports.
  t.CloseHandle = [](HANDLE h) -> BOOL {
    const std::uint32_t err = Faults::Active().Strike(SystemCall::kClose);
    const BOOL closed = Faults::Active().real().CloseHandle(h);
    // The error is set after the real CloseHandle, which could otherwise overwrite the last error.
    return err != 0 ? Failed(err) : closed;
  };
  t.LockFileEx = [](HANDLE h, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                    LPOVERLAPPED at) -> BOOL {
    // A struck call never reaches LockFileEx, so no lock is taken.
    if (std::uint32_t err = Faults::Active().Strike(SystemCall::kLock)) return Failed(err);
    return Faults::Active().real().LockFileEx(h, flags, reserved, low, high, at);
  };
  return t;
}

}  // namespace

// Failing() is evaluated before the base constructor runs, so it copies the table as it stood
// before these faults.
ScopedSystemCallFaults::ScopedSystemCallFaults(std::vector<SystemCallFault> faults)
    : ScopedCallFaults(std::move(faults), win32_system_calls, Failing()) {}

}  // namespace duskmire::testing
