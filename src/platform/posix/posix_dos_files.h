// The DOS file services on a POSIX file system.
//
// DOS paths are split at "\" and "/"; each part is looked up case-insensitively in its
// directory (an existing entry is used under its own name, a new file takes the name as
// given). "X:" is the directory the drive map gives drive X (drive_map.h: --drive,
// DUSKMIRE_DRIVE_X, DOSBox's configuration); a leading "\" starts at the root of the
// current drive. System errors (errno) become DOS error codes through one table
// (dos_errno.h); the path rules are in dos_path.h.
//
// DOS behaviour kept, and where POSIX differs:
// - Only regular files are files. A directory, a FIFO, a device or a socket (or a link to
//   one) is access denied (5): opened without blocking, looked at, and let go, before
//   anything is created or emptied. A path with a control character is path not found (3).
// - Read-only is the DOS attribute: a file with no write permission bit at all. Opening it
//   for writing, creating (emptying) it and replacing it are access denied (5), also for
//   root, whom POSIX would let through.
// - A directory cannot be opened as a file (5), though POSIX would open it for reading.
// - Each handle keeps its own file position, as a DOS handle does; transfers use pread and
//   pwrite at that position, so seeking past the end is allowed and only a transfer fails.
// - Reads and writes move exactly the bytes asked or fail (100, 101); a write the kernel cuts
//   short is continued. Nothing is buffered here: a Write has reached the kernel on return.
//
// - Shared files: TryLock takes an open-file-description write lock (fcntl F_OFD_SETLK) on
//   the whole file, which conflicts with classic fcntl locks of other programs too; where
//   the system has none, flock. A symbolic link as the target of a replace is replaced at the
//   file it leads to, and stays a link.
//
// The failure reports carry the operation (DosOp) and the errno, 0 where the system
// reported none (a short read or write, a drive letter that is not mapped, a file that is
// not regular), and for the words after the report the DOS path, the path on the file
// system and the system's words for what failed. The system calls that open, look at, read,
// write, flush, rename and close files go through the table of system_calls.h, where tests
// put failing ones.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_files.h"
#include "dos/dos_handle_table.h"
#include "dos/drive_map.h"
#include "platform/platform.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/unique_fd.h"

namespace duskmire {

struct PosixDosConfig {
  std::string current_dir = ".";  // directory that DOS calls current
  DriveMap drives;                // 'C' -> "/srv/bbs/c", with where each letter came from
  // Path of the running program; when not given, asked of the system (RunningProgram)
  // the first time it is needed, which is only when DUSKMIRE.DAT is made.
  std::optional<std::string> executable;
  // The drive map from the command line's `options`, DUSKMIRE_DRIVE_A..Z and DOSBox's
  // configuration (DUSKMIRE_DOSBOX_CONF, else $HOME/.dosbox/dosbox-0.74-3.conf), and the
  // working directory.
  static PosixDosConfig FromEnvironment(const PlatformOptions& options = {});
  // The running program's path: /proc where the system has it (Linux, then the BSDs),
  // otherwise the path the shell started it by, which POSIX shells put in "_"; empty when
  // none of them tells.
  static std::string RunningProgram();
};

class PosixDosFiles : public DosFiles {
 public:
  explicit PosixDosFiles(PosixDosConfig config);
  ~PosixDosFiles() override;  // closes what is still open; removes unfinished replace files
  PosixDosFiles(const PosixDosFiles&) = delete;
  PosixDosFiles& operator=(const PosixDosFiles&) = delete;

  std::string ExecutablePath() override;
  std::string CurrentDirectory() override;
  const DriveMap& Drives() const override { return config_.drives; }
  std::string NativePathOf(std::string_view path) override;
  DosError TryOpen(std::string_view path, DosAccess access, DosHandle& out) override;
  DosHandle Create(std::string_view path) override;
  std::uint64_t Size(DosHandle h) override;
  void Seek(DosHandle h, std::uint64_t offset) override;
  void ReadExact(DosHandle h, std::span<std::uint8_t> buf) override;
  std::size_t ReadSome(DosHandle h, std::span<std::uint8_t> buf) override;
  void Write(DosHandle h, std::span<const std::uint8_t> buf) override;
  using DosFiles::Write;
  void Truncate(DosHandle h) override;
  // Closing a replace handle abandons the replace, as AbortReplace does.
  void Close(DosHandle h) override;
  void Flush(DosHandle h) override;
  bool TryLock(DosHandle h) override;
  // For a handle opened with kReplace the name looked at is the file's own, in the
  // directory that held it at the open (`path` is not resolved again).
  bool StillNames(DosHandle h, std::string_view path) override;
  // `temp_name` is a bare file name. A failure of any operation on the returned handle
  // (a write on a full disk, say) removes the temporary file before it stops the program,
  // and the handle is then gone. Everything happens in the directory that holds the file
  // open as `current` (opened once, by descriptor): the stale temporary file's removal, the
  // new file, the check of the name and the rename.
  DosHandle BeginReplace(DosHandle current, std::string_view target,
                         std::string_view temp_name) override;
  bool CommitReplace(DosHandle h) override;
  void AbortReplace(DosHandle h) noexcept override;

 private:
  struct OpenFile {
    UniqueFd fd;
    std::uint64_t pos = 0;
    bool readable = false;
    bool writable = false;
    bool append = false;   // writes go to the end of the file (O_APPEND), in one call
    std::string dos_path;  // as opened, for the words after an error
    std::string native_path;
    std::uint64_t flushed_to = 0;  // a replace: writeback has been started up to here
    // Opened with kReplace: the directory that holds the file (a link followed once, at the
    // open), its path, and the file's name in it.
    UniqueFd home_fd;
    std::string home_dir;
    std::string home_name;
    // Set for a crash-safe replace: the directory, the temporary file's and the target's
    // names in it, and the file that was read (its device and inode).
    UniqueFd dir_fd;
    std::string temp_name;
    std::string target_name;
    dev_t replaces_dev = 0;
    ino_t replaces_ino = 0;
    bool replace() const { return dir_fd.valid(); }
  };

  // TryOpen with kReplace.
  DosError OpenToReplace(std::string_view path, const NativePath& np, DosHandle& out);

  // Where `path` lies on the file system, or the DOS error for a path that reaches no file (no
  // drive, a directory that cannot be listed, no name).
  DosError Resolve(std::string_view path, DosOp op, NativePath& np) const;
  OpenFile& Get(DosHandle h, DosOp op);
  DosHandle Keep(OpenFile f);
  OpenFile Take(DosHandle h);
  // `e` with the DOS path, the path on the file system and the system's words filled in.
  static DosError Described(DosError e, std::string_view dos_path, const NativePath& np);
  static DosError Described(DosError e, const OpenFile& f);
  // Throws {code, op, err}, with the code for system error `err` when `code` is 0; a replace
  // handle loses its temporary file first.
  [[noreturn]] void Fail(DosHandle h, DosOp op, int err, std::uint16_t code = 0);
  static void RemoveTemp(OpenFile& f) noexcept;
  static void StartWriteback(OpenFile& f) noexcept;

  PosixDosConfig config_;
  DosHandleTable<OpenFile> open_;
};

}  // namespace duskmire
