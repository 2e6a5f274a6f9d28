#include "platform/win32/win32_file_sharing.h"

#include "platform/win32/windows_api.h"

namespace duskmire {
namespace {

// The path up to the extension of its last part: "C:\LORD\3RDPARTY" of
// "C:\LORD\3RDPARTY.DAT", the whole of a name without one.
std::wstring WithoutExtension(const std::wstring& path) {
  const std::size_t part = path.find_last_of(L"\\/:");
  const std::size_t start = part == std::wstring::npos ? 0 : part + 1;
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || dot < start) return path;
  return path.substr(0, dot);
}

}  // namespace

std::wstring LockFilePath(const std::wstring& file_path) {
  std::wstring path = WithoutExtension(file_path);
  const std::size_t part = path.find_last_of(L"\\/:");
  for (std::size_t i = part == std::wstring::npos ? 0 : part + 1; i < path.size(); ++i) {
    if (path[i] >= L'a' && path[i] <= L'z') path[i] = static_cast<wchar_t>(path[i] - L'a' + L'A');
  }
  return path + L".LCK";
}

std::wstring AsidePath(const std::wstring& file_path) {
  return WithoutExtension(file_path) + L".OL$";
}

LockRefusal ClassifyLockRefusal(std::uint32_t err) {
  switch (err) {
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:  // a handle opened for overlapped use reports the wait so
      return LockRefusal::kTaken;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
      return LockRefusal::kUnsupported;
    default:
      return LockRefusal::kFailed;
  }
}

RenameRefusal ClassifyRenameRefusal(std::uint32_t err) {
  switch (err) {
    // An open handle of the old file without FILE_SHARE_DELETE, or (without the POSIX
    // rename) any open handle of the file renamed over.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
      return RenameRefusal::kBusy;
    // FileRenameInfoEx unknown to the system or the file system.
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return RenameRefusal::kUnsupported;
    default:
      return RenameRefusal::kFailed;
  }
}

}  // namespace duskmire
