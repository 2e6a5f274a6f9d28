#include "host/shared_file.h"

#include "dos/scoped_handle.h"

namespace duskmire {

DosError OpenLocked(Console& con, DosFiles& files, std::string_view path, DosAccess access,
                    DosHandle& out) {
  for (;;) {
    DosHandle h;
    if (DosError e = files.TryOpen(path, access, h); e.code != 0) return e;
    ScopedHandle file(files, h);
    while (!files.TryLock(h)) {
      con.Wait(kLockRetryMs);
      // The key test reads what the keyboard sent meanwhile, so that a typed Ctrl-Break is
      // seen by the break check as well as a signal is; keys stay waiting as they would.
      con.KeyWaiting();
      con.CheckBreak();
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
