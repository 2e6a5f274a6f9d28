// The Windows calls of the Win32 DOS file services, and the speaker's of the console device,
// called through one table of function pointers that start as the real calls. Tests put
// failing ones in (tests/support/win32/system_call_faults.h) to reach what no attribute or
// file system gives on demand: a failing flush or move, a device that is not ready; or a
// speaker that takes its time. Nothing else changes the table; a call through it costs one
// indirect call, as a call into a DLL does anyway.
//
// Each entry behaves exactly as the call it is named after (its result, and GetLastError).
#pragma once

#include "platform/win32/windows_api.h"
// After windows.h.
#include <aclapi.h>

namespace duskmire {

struct Win32SystemCalls {
  decltype(&::CreateFileW) CreateFileW;
  decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
  decltype(&::GetFileSizeEx) GetFileSizeEx;
  decltype(&::ReadFile) ReadFile;
  decltype(&::WriteFile) WriteFile;
  // Ends a file (FileEndOfFileInfo) and renames an open one (FileRenameInfoEx).
  decltype(&::SetFileInformationByHandle) SetFileInformationByHandle;
  decltype(&::FlushFileBuffers) FlushFileBuffers;
  decltype(&::MoveFileExW) MoveFileExW;
  decltype(&::DeleteFileW) DeleteFileW;
  decltype(&::CloseHandle) CloseHandle;
  decltype(&::LockFileEx) LockFileEx;
  // A file's permissions and owner, read to be given to its replacement.
  decltype(&::GetSecurityInfo) GetSecurityInfo;
  // The console device's speaker; it blocks for the tone's length.
  decltype(&::Beep) Beep;
};

// The table Win32DosFiles calls through.
extern Win32SystemCalls win32_system_calls;

}  // namespace duskmire
