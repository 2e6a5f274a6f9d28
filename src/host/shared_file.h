// Taking turns with the other writers of LORD's shared files.
//
// LORD's other nodes and other runs of this program change 3RDPARTY.DAT and LOGNOW.TXT too.
// Every change made here (an append, a whole removal from its first read to its rename)
// holds the file's advisory lock (DosFiles::TryLock) while it runs. A removal puts a new file
// in the list's place, so a writer that waited for the lock of the old one would change a
// file nobody reads any more: once the lock is held, the name is checked to still name the
// locked file, and the name is opened again when it does not.
#pragma once

#include <string_view>

#include "dos/dos_files.h"
#include "host/work_watch.h"

namespace duskmire {

// How long a wait for the lock sleeps between two tries; a break is looked for after each.
inline constexpr unsigned kLockRetryMs = 20;

// Opens the existing file `path` with `access` (which must allow writing) and takes its lock,
// waiting as long as another writer holds it. Returns code 0 and sets `out` with the lock
// held, or returns the open's failure without stopping (as TryOpen does). A break during the
// wait (WorkWatch::CheckBreak; on the console Ctrl-Break or a terminating signal, CtrlBreak)
// leaves with the file closed. A failure of the lock itself stops the program (DosError).
DosError OpenLocked(const WorkWatch& watch, DosFiles& files, std::string_view path,
                    DosAccess access, DosHandle& out);

}  // namespace duskmire
