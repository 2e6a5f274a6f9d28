/*
 * Turns an errno value into a DOS code in one stateless switch; only ENOENT and EIO need a further
 * argument to decide.
 */
#include "platform/posix/dos_errno.h"

#include <cerrno>

namespace duskmire {

std::uint16_t DosCodeForErrno(int err, DosOp op, bool parent_exists) {
  using namespace dos_code;
  switch (err) {
    case ENOENT:
      return parent_exists ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    // A write past the file size limit is reported like a full disk.
    case EFBIG:
      return kDiskWrite;
    case EROFS:
      return kWriteProtected;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    // Not a POSIX name, so systems without it must still compile.
    case ENOMEDIUM:
#endif
      return kDriveNotReady;
    case EIO:
      return DeviceFault(op);
    default:
      return kGeneralFailure;
  }
}

}  // namespace duskmire
