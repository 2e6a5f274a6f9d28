// How runs of this program take turns with each other on Windows, and how a replace meets
// the other programs that hold the file open: the rules as data and pure functions, which
// Win32DosFiles applies.
//
// The lock. A writer of a shared file (3RDPARTY.DAT, LOGNOW.TXT) holds an exclusive
// LockFileEx on byte 0 of a lock file beside it, named after it with the extension .LCK
// (3RDPARTY.LCK), created when missing and never removed: the held lock is what counts, not
// the file's existence, so a run that is killed leaves nothing stale behind. It is another
// file's lock because the shared file is replaced by a removal while writers wait for it,
// and where Windows cannot rename over an open file (FAT32, exFAT, many SMB servers, Windows
// before 10 1709, wine) any handle of it makes the replace fail: a waiting writer holds the
// lock file only. Inside that lock a writer also takes the lock of earlier releases, the byte
// at 2^62 of the shared file itself, for the tools that follow that rule.
//
// A lock the file system does not support (some redirectors and the shared folders of
// virtual machines refuse LockFileEx) means working alone, as on POSIX.
//
// The replace. The new list takes the old one's name by the POSIX rename of its handle,
// which leaves the old file open for those who have it, where Windows has that; elsewhere
// the old list is renamed aside (to <name>.OL$) while open, which only needs its openers to
// share deleting, the new one takes its name, and the old one is deleted, living on until
// its last handle closes. A replace refused because another program has the list open
// without that sharing (a DOS emulator, an antivirus, an indexer, a backup) is tried again.
#pragma once

#include <cstdint>
#include <string>

namespace duskmire {

// The lock file of `file_path` (a Windows path): beside it, its name up to the last dot,
// upper-cased, with ".LCK". "C:\LORD\3rdparty.dat" gives "C:\LORD\3RDPARTY.LCK".
std::wstring LockFilePath(const std::wstring& file_path);
// Where a replace puts the old file aside: beside it, "<name>.OL$".
std::wstring AsidePath(const std::wstring& file_path);

// What a refused LockFileEx (with LOCKFILE_FAIL_IMMEDIATELY) means.
enum class LockRefusal {
  kTaken,        // another handle holds it: wait and try again
  kUnsupported,  // the file system has no such locks: work alone
  kFailed,       // anything else: stop with the error
};
LockRefusal ClassifyLockRefusal(std::uint32_t err);

// What a refused rename of a replace means.
enum class RenameRefusal {
  kBusy,         // another program has the file open without the sharing it needs: try again
  kUnsupported,  // this volume or Windows has no POSIX rename: rename the old file aside
  kFailed,       // anything else: stop with the error
};
RenameRefusal ClassifyRenameRefusal(std::uint32_t err);

// How long a refused replace is tried again, and the pause between two tries.
inline constexpr unsigned kReplaceTriesMs = 2000;
inline constexpr unsigned kReplacePauseMs = 20;

}  // namespace duskmire
