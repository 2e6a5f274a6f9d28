#include "platform/win32/system_calls.h"

namespace duskmire {

// Constant-initialized: the table holds the real calls before any constructor runs.
constinit Win32SystemCalls win32_system_calls = {
    .CreateFileW = ::CreateFileW,
    .GetFileInformationByHandle = ::GetFileInformationByHandle,
    .GetFileSizeEx = ::GetFileSizeEx,
    .ReadFile = ::ReadFile,
    .WriteFile = ::WriteFile,
    .SetFileInformationByHandle = ::SetFileInformationByHandle,
    .FlushFileBuffers = ::FlushFileBuffers,
    .MoveFileExW = ::MoveFileExW,
    .DeleteFileW = ::DeleteFileW,
    .CloseHandle = ::CloseHandle,
    .LockFileEx = ::LockFileEx,
    .GetSecurityInfo = ::GetSecurityInfo,
    .Beep = ::Beep,
};

}  // namespace duskmire
