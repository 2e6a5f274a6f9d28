#include "host/shared_file.h"

#include "dos/scoped_handle.h"

namespace duskmire {

DosError OpenLocked(const WorkWatch& watch, DosFiles& files, std::string_view path,
                    DosAccess access, DosHandle& out) {
  for (;;) {
    DosHandle h;
    if (DosError e = files.TryOpen(path, access, h); e.code != 0) return e;
    ScopedHandle file(files, h);
    while (!files.TryLock(h)) {
      watch.Wait(kLockRetryMs);
      watch.CheckBreak();
    }
    if (files.StillNames(h, path)) {
      out = file.Release();
      return DosError{};
    }
    // A removal renamed its new list over the name while this one waited: start again on
    // the file that the name holds now.
  }
}

}  // namespace duskmire
