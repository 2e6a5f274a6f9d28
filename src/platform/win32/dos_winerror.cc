/*
 * Turns a Windows error into a DOS code without keeping state: one run of errors is shifted by a
 * fixed distance, and a switch groups the rest.
 */
#include "platform/win32/dos_winerror.h"

#include "platform/win32/windows_api.h"

namespace duskmire {

std::uint16_t DosCodeForWinError(std::uint32_t err, DosOp op) {
  using namespace dos_code;
  if (err >= ERROR_WRITE_PROTECT && err <= ERROR_GEN_FAILURE) {
    // Both runs keep the same order, so the offset carries over: ERROR_NOT_READY (21) is 2 past 19
    // and gives 150 + 2 = 152.
    return static_cast<std::uint16_t>(kWriteProtected + (err - ERROR_WRITE_PROTECT));
  }
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
      return kAccessDenied;
    case ERROR_INVALID_HANDLE:
      return kInvalidHandle;
    case ERROR_HANDLE_EOF:
      return kDiskRead;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return kDiskWrite;
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
      return kDriveNotReady;
    case ERROR_IO_DEVICE:
      // Only here does the operation, not the error alone, decide the code.
      return DeviceFault(op);
    default:
      // Zero lands here too, so call this only after a failure: ERROR_SUCCESS would come out as
      // 162.
      return kGeneralFailure;
  }
}

}  // namespace duskmire
