/*
 * Turns a failure that TryOpen returns into a throw, so callers get only opened handles.
 */
#include "dos/dos_files.h"

namespace duskmire {

DosHandle DosFiles::Open(std::string_view path, DosAccess access) {
  DosHandle h;
  if (DosError e = TryOpen(path, access, h); e.code != 0) throw e;
  return h;
}

}  // namespace duskmire
