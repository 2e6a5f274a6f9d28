// The MS-DOS file services the program uses, as one narrow seam. Paths are DOS paths
// ("C:\LORD\3RDPARTY.DAT", "DUSKMIRE.DAT"); how they reach a file is the backend's business
// (PosixDosFiles maps them onto a POSIX file system).
//
// Every operation that fails throws DosError with the DOS error code, except TryOpen, which
// reports its code instead. There are no buffers of the layer's own: a Write has reached the
// operating system when it returns.
//
// Rules every backend keeps, for every path it is given:
// - A path that holds NUL or any other character below 32 is path not found (3), refused
//   before the system is asked anything (no DOS name holds one; the system would cut the
//   path at a NUL and reach another file).
// - Only regular files are opened, created or replaced. Anything else (a directory, a FIFO,
//   a device, a socket; a link to one) is access denied (5), found out without blocking and
//   before anything is created, emptied or changed.
//
// LORD's files are shared with LORD's nodes and with other runs of this program. Writers that
// cooperate hold the file's advisory lock (TryLock) for each change; the backend's README
// section says how other tools take part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/drive_map.h"

namespace duskmire {

// An open file of a DosFiles; -1 is no file.
struct DosHandle {
  int id = -1;
  bool valid() const { return id >= 0; }
  friend bool operator==(const DosHandle&, const DosHandle&) = default;
};

// kAppend: reading and writing, and every Write goes to the end of the file as it stands at
// that instant, in one piece, whatever the handle's position: writers that append at the
// same time never overwrite each other, and a block written by one call is never split by
// another writer's bytes. Seek, reads and Truncate work as for kReadWrite.
// kReplace: reading and writing, as kReadWrite, for a file that is to be replaced
// (BeginReplace). Where the path leads through a symbolic link, the link is followed once,
// at the open: from then on the handle's name is the file's own, in the directory that
// holds it, and StillNames and the replace look there, whatever the link names later.
enum class DosAccess { kRead, kWrite, kReadWrite, kAppend, kReplace };

class DosFiles {
 public:
  virtual ~DosFiles() = default;

  // ---- Paths, opening and closing (DOS functions 3Ch, 3Dh, 3Eh).
  // A handle is the caller's until Close; handles are independent of each other (each has
  // its own position, and the lock below is a handle's own). A call on a handle that is not
  // open is invalid handle (6), AbortReplace aside.

  // The full DOS path of the running executable ("C:\BBS\DUSKMIRE\DUSKMI~1", a long name as
  // DOSBox names it), upper case; empty when it has none (outside every mapped drive, say).
  // Never fails.
  virtual std::string ExecutablePath() = 0;
  // The DOS path of the current directory ("C:\BBS\DUSKMIRE", "C:\" at a drive's root),
  // upper case; empty when it lies on no mapped drive. Never fails.
  virtual std::string CurrentDirectory() = 0;
  // The drive letters these services know, with where each came from (for the words after
  // an error, error_words.h, and for reports on the drives).
  virtual const DriveMap& Drives() const = 0;
  // Where `path` lands on the system, for a report: the file or directory it names (an
  // existing entry under its own name, a missing one as given), whether or not it exists,
  // as the system spells it (POSIX: its bytes; Windows: the full path in UTF-8); empty when
  // it lands nowhere (a drive mapped nowhere, a control character). Never fails.
  virtual std::string NativePathOf(std::string_view path) = 0;

  // Opens an existing regular file at offset 0. Returns an error with code 0 and sets `out`,
  // or returns the failure (code 2 no file, 3 no directory, 4 too many files, 5 access
  // denied or not a regular file, ...), leaves `out` alone and never stops. Opening a
  // read-only file for anything but kRead is access denied.
  virtual DosError TryOpen(std::string_view path, DosAccess access, DosHandle& out) = 0;
  // TryOpen that stops on failure.
  DosHandle Open(std::string_view path, DosAccess access);
  // Creates the file, or empties an existing regular one, and opens it for reading and
  // writing at offset 0. An existing file that is read-only or not regular is access
  // denied (5) and stays as it is: nothing is emptied before both are checked.
  virtual DosHandle Create(std::string_view path) = 0;
  // Closes the file; a lock it holds goes with it. The handle is gone even when the close
  // fails (a late write error of a network file system), which then stops the program.
  // Closing a replace handle (below) abandons the replace, as AbortReplace does.
  virtual void Close(DosHandle h) = 0;

  // ---- Transfers (DOS functions 3Fh, 40h, 42h).
  // Each moves bytes at the handle's own position and advances it by what moved. Reading
  // a handle not opened for reading, or writing or truncating one not opened for writing,
  // is access denied (5).

  // The file's length in bytes now (another writer may lengthen it at any time).
  virtual std::uint64_t Size(DosHandle h) = 0;
  // Moves the handle's position, and nothing else: any offset is taken, past the end too.
  virtual void Seek(DosHandle h, std::uint64_t offset) = 0;
  // Reads exactly `buf.size()` bytes; fewer is error 100.
  virtual void ReadExact(DosHandle h, std::span<std::uint8_t> buf) = 0;
  // Reads what there is, up to `buf.size()` bytes; 0 at or past the end of the file.
  virtual std::size_t ReadSome(DosHandle h, std::span<std::uint8_t> buf) = 0;
  // Writes all of `buf` (a write the system cuts short is continued); a write that makes no
  // progress is error 101, a full disk too. It has reached the operating system on return.
  virtual void Write(DosHandle h, std::span<const std::uint8_t> buf) = 0;
  void Write(DosHandle h, std::string_view s) {
    Write(h, std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  }
  // Sets the file's length to the current position: cuts what lies beyond it.
  virtual void Truncate(DosHandle h) = 0;
  // DOS function 68h (commit file): what was written through any handle of the file is on
  // the disk when it returns. A failure is 101, as a write's; on a replace handle it
  // removes the temporary file, as every failure there does.
  virtual void Flush(DosHandle h) = 0;

  // ---- Sharing: a lock that cooperating writers hold for each change of a shared file.

  // Tries once, without waiting, to take the exclusive advisory lock of the open file `h`:
  // true when it is now held (it stays held until `h` is closed), false when another open
  // file holds it. The lock belongs to this open file, not to the process, so two handles
  // of one program exclude each other too. It covers no data: readers, and writers that
  // take no lock, go on. Callers wait by trying again, looking for a break in between.
  // Pre: `h` is open for writing (kWrite, kReadWrite or kAppend).
  virtual bool TryLock(DosHandle h) = 0;
  // Whether `path` still names the file open as `h`: false once another file has been
  // renamed over the name, or the name removed. A writer that has just taken the lock asks
  // this, and opens the name again when the answer is no. A failure to look (a directory
  // that cannot be listed, no handle left) stops (DosError) rather than answer either way.
  virtual bool StillNames(DosHandle h, std::string_view path) = 0;

  // ---- Crash-safe replace.
  // The file is the old one or the new one, whenever the machine stops: the new one is
  // written beside it and takes its name in one rename, once it is on the disk. A failure
  // of any operation on a replace handle removes the temporary file before it stops the
  // program, and the handle is then gone.

  // Opens a new temporary file named `temp_name` in the directory of the existing file
  // `target`, open as `current` (the handle that was read), for reading and writing. The
  // temporary file is created exclusively and never through a link (a stale file or link
  // of that name is removed first; a stale read-only file is access denied, 5), with the
  // permission bits and owner, or attributes, of `current`. When `target` is a symbolic
  // link the file it leads to is replaced, beside it, and the link stays. Other hard links
  // of the target keep the old file. A read-only target is access denied (5) before
  // anything is created; a `temp_name` that is not a bare file name is path not found (3).
  // For a `current` opened with kReplace the file is the one it was opened as (the link
  // followed then), and `target` is the path it was opened by.
  // An invalid handle, with nothing created, when the name no longer names the file open as
  // `current` (another file has been renamed over it, or it has been removed, since the
  // open): the caller starts again on what the name holds now.
  virtual DosHandle BeginReplace(DosHandle current, std::string_view target,
                                 std::string_view temp_name) = 0;
  // Flushes the temporary file to disk and, just before the rename, checks that the target's
  // name still names the file that was read (`current`):
  //  - true: the temporary file has been renamed over the target and the directory flushed.
  //    The handle stays open, now an ordinary handle of the file under the target's name
  //    that appends as kAppend does (others may be appending to it already); a lock it
  //    holds stays held. The caller closes it.
  //  - false: another file has taken the name, or it has been removed, since the open.
  //    Nothing is renamed, the temporary file is removed and the handle is gone; the caller
  //    starts again on what the name holds now.
  // On a failure before the rename the temporary file is removed and the target is left as
  // it was; then the error stops the program. A failure after the rename (the directory's
  // flush, say) stops it too, with the target replaced and the handle an ordinary one.
  // `current` stays a valid handle, to be closed by the caller.
  [[nodiscard]] virtual bool CommitReplace(DosHandle h) = 0;
  // Closes and removes the temporary file; the target stays. Never fails; a handle that is
  // not open is ignored, so cleanup paths can call it whatever happened before.
  virtual void AbortReplace(DosHandle h) noexcept = 0;
};

}  // namespace duskmire
