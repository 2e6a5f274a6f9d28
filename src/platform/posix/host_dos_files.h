// The DOS file services on the host (POSIX) file system.
//
// DOS paths are split at "\" and "/"; each part is looked up case-insensitively in its host
// directory (an existing entry is used under its host name, a new file takes the name as
// given). "X:" is the host directory named by DUSKMIRE_DRIVE_X; a leading "\" starts at the
// root of the current drive. Host errors become DOS error codes through one table
// (dos_errno.h); the path rules are in dos_path.h.
//
// DOS behaviour kept, and where the host differs:
// - Read-only is the DOS attribute: a file with no write permission bit at all. Opening it
//   for writing, creating (emptying) it and replacing it are access denied (5), also for
//   root, whom the host would let through.
// - A directory cannot be opened as a file (5), though the host would open it for reading.
// - Each handle keeps its own file position, as a DOS handle does; transfers use pread and
//   pwrite at that position, so seeking past the end is allowed and only a transfer fails.
// - Reads and writes move exactly the bytes asked or fail (100, 101); a write the kernel cuts
//   short is continued. Nothing is buffered here: a Write has reached the kernel on return.
//
// The failure reports carry the operation (DosOp) and the host errno, 0 where the host
// reported none (a short read or write, a drive letter that is not mapped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_files.h"
#include "platform/posix/unique_fd.h"

namespace duskmire {

// The host calls of this layer, as the fault hook sees them.
enum class HostCall { kOpen, kStat, kRead, kWrite, kTruncate, kFsync, kRename, kUnlink, kClose };

// What the fault hook does to one host call: fail it with `error` (an errno; 0 lets it run),
// or, for a read or write, let it move at most `limit` bytes.
struct HostFault {
  int error = 0;
  std::size_t limit = static_cast<std::size_t>(-1);
};

struct DosHostConfig {
  std::string current_dir = ".";       // host directory that DOS calls current
  std::map<char, std::string> drives;  // 'C' -> "/srv/bbs/c"
  std::string executable;              // host path of the running program
  // Consulted before every host call when set: the way tests reach the faults that no
  // permission bit or resource limit gives (EIO, EROFS, a failing fsync or rename). Real
  // runs leave it empty.
  std::function<HostFault(HostCall)> fault;
  // Reads DUSKMIRE_DRIVE_A..Z, the working directory and the executable's path.
  static DosHostConfig FromEnvironment();
};

class HostDosFiles : public DosFiles {
 public:
  explicit HostDosFiles(DosHostConfig config);
  ~HostDosFiles() override;  // closes what is still open; removes unfinished replace files
  HostDosFiles(const HostDosFiles&) = delete;
  HostDosFiles& operator=(const HostDosFiles&) = delete;

  std::string ExecutablePath() override;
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
  // `temp_name` is a bare file name. A failure of any operation on the returned handle
  // (a write on a full disk, say) removes the temporary file before it stops the program,
  // and the handle is then gone.
  bool TryLock(DosHandle h) override;
  bool StillNames(DosHandle h, std::string_view path) override;
  DosHandle BeginReplace(DosHandle original, std::string_view target,
                         std::string_view temp_name) override;
  void CommitReplace(DosHandle h) override;
  void AbortReplace(DosHandle h) noexcept override;

 private:
  struct OpenFile {
    UniqueFd fd;
    std::uint64_t pos = 0;
    bool readable = false;
    bool writable = false;
    bool append = false;  // writes go to the end of the file (O_APPEND), in one call
    // Set for a crash-safe replace: the directory, the temporary file's and the target's
    // host names in it.
    UniqueFd dir_fd;
    std::string temp_name;
    std::string target_name;
    bool replace() const { return dir_fd.valid(); }
  };

  int Inject(HostCall call, std::size_t* limit = nullptr);
  OpenFile& Get(DosHandle h, DosOp op);
  DosHandle Keep(OpenFile f);
  OpenFile Take(DosHandle h);
  // Throws {code for err, op, err}; a replace handle loses its temporary file first.
  [[noreturn]] void Fail(DosHandle h, std::uint16_t code, DosOp op, int err);
  static void RemoveTemp(OpenFile& f) noexcept;

  DosHostConfig config_;
  std::vector<std::optional<OpenFile>> open_;  // indexed by DosHandle::id
};

}  // namespace duskmire
