// The DOS file services on the Windows file system. Windows paths are DOS paths: drive
// letters, "\" and "/" as separators, names that ignore letter case and the current
// directory are the file system's own, so a DOS path goes to CreateFileW as it stands (its
// bytes read as code page 437). Windows errors become DOS error codes through one table
// (dos_winerror.h).
//
// Where LORD runs under DOSBox on Windows, DOSBox's drives are not Windows' own: once a
// drive map is in force (--drive X=DIR, or a DOSBox configuration named by --dosbox-conf or
// DUSKMIRE_DOSBOX_CONF; drive_map.h), "X:" is the directory the map gives drive X, a letter
// it does not give is path not found (3), and ".." stops at the drive's root by the path's
// text, as under DOS. Relative paths and a leading "\" start from the current directory and
// its drive when that lies on a mapped drive, and go to Windows as they are otherwise.
//
// DOS behaviour kept, and where Windows differs:
// - A path with a character below 32 is refused with 3 (path not found), as DOS refuses
//   it; Windows would take some of them.
// - Read-only is the FILE_ATTRIBUTE_READONLY attribute, DOS's own. Opening such a file for
//   writing, creating (emptying) it and replacing it are access denied (5); the attribute
//   is checked on the opened handle as well, so the rule holds on a file system that would
//   let an administrator through.
// - Only regular files (FILE_TYPE_DISK, no directory) are opened, created or replaced; a
//   device name (NUL, CON, COM1) or a directory is access denied (5).
// - Files are opened sharing reading, writing and deleting with others, as DOS's
//   compatibility mode shares them; LORD's other nodes keep working meanwhile, and a list
//   can be replaced while it is open.
// - kAppend writes go to the end of the file as it stands at that instant (a write at
//   FILE_WRITE_TO_END_OF_FILE, which the file system makes atomic); the handle can still
//   be truncated, as DOS's can.
// - The advisory lock is the lock file's beside the file (win32_file_sharing.h): an
//   exclusive LockFileEx on byte 0 of NAME.LCK, created when missing, never removed. While
//   TryLock finds it taken the handle lets its file go, so a waiting writer holds nothing of
//   the file open (a removal could not replace it otherwise), and it opens the name again
//   when it gets the lock. Inside it the handle also locks the byte at kLockOffset of the
//   file itself, far beyond any data (Windows locks are mandatory for the bytes they cover,
//   so a lock on the data would stop LORD's readers), as earlier releases did alone. A lock
//   the file system does not support is working alone; a lock file that cannot be made or
//   opened (a directory this user may not add to) leaves the byte's lock alone.
// - Each handle keeps its own file position, as a DOS handle does; transfers are positioned
//   reads and writes at it, so seeking past the end is allowed and only a transfer fails.
// - Reads and writes move exactly the bytes asked or fail (100, 101); a write the system
//   cuts short is continued. Nothing is buffered here: a Write has reached the system on
//   return.
// - The program's path is GetModuleFileNameW's, as a short (8.3) path where the volume has
//   short names, upper-cased: a DOS program (LORD under an emulator) can use it as it is.
//
// The failure reports carry the operation (DosOp) and the Windows error (GetLastError), 0
// where the system reported none (a short read or write). The Windows calls go through the
// table of system_calls.h, where tests put failing ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_files.h"
#include "dos/dos_handle_table.h"
#include "dos/drive_map.h"
#include "platform/platform.h"
#include "platform/win32/unique_handle.h"

namespace duskmire {

// The byte of a shared file that its writers lock inside the lock file's lock, as earlier
// releases did: 2^62, far past any file's end.
inline constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 62;

// A drive map under which every letter is Windows' own drive.
DriveMap WindowsDriveLetters();

struct Win32DosConfig {
  // The directory that relative paths start from ("C:\BBS\LORD"); empty: the process's
  // current directory, as DOS has it.
  std::wstring current_dir;
  // The running program's path; none: GetModuleFileNameW's; empty: the program has none.
  std::optional<std::wstring> executable;
  // Windows' own letters, unless the command line or a named DOSBox configuration maps
  // drives.
  DriveMap drives = WindowsDriveLetters();
  // Between two tries of a replace that another program's open handle refuses: waits about
  // `ms` milliseconds and says whether to go on, false when the user broke off (Ctrl-C on
  // the console), which ends the tries at once. Empty: a plain Sleep, never broken off.
  std::function<bool(unsigned ms)> pause;
  // The drive map from the command line's `options` and DUSKMIRE_DOSBOX_CONF; the rest as
  // the process has it.
  static Win32DosConfig FromProcess(const PlatformOptions& options = {});
};

class Win32DosFiles : public DosFiles {
 public:
  explicit Win32DosFiles(Win32DosConfig config);
  ~Win32DosFiles() override;  // closes what is still open; removes unfinished replace files
  Win32DosFiles(const Win32DosFiles&) = delete;
  Win32DosFiles& operator=(const Win32DosFiles&) = delete;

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
  // FlushFileBuffers.
  void Flush(DosHandle h) override;
  // Closing a replace handle abandons the replace, as AbortReplace does.
  void Close(DosHandle h) override;
  // After false the handle's file is let go until a TryLock gives true, which opens the
  // name again: meanwhile the handle serves TryLock and Close only. The temporary file of a
  // replace shares the lock of the file it replaces: true while that one holds it.
  bool TryLock(DosHandle h) override;
  // Compares the volume and file index of the open file with those of the file the name
  // leads to.
  bool StillNames(DosHandle h, std::string_view path) override;
  // `temp_name` is a bare file name. The target is the file `current` is open on, by its
  // final path (a link's target; the link stays). The temporary file gets the target's
  // attributes and security descriptor (its permissions; its owner where this user may set
  // it) and is marked for deletion, so that Windows removes it if the process dies before
  // the commit. A failure of any operation on the returned handle removes the temporary
  // file before it stops the program, and the handle is then gone.
  DosHandle BeginReplace(DosHandle current, std::string_view target,
                         std::string_view temp_name) override;
  // FlushFileBuffers, the mark for deletion cleared, then the rename: the POSIX rename of
  // the handle over the target where Windows has it; elsewhere the target is renamed aside
  // (<name>.OL$), the temporary file takes its name and the old file is deleted (see
  // win32_file_sharing.h). Either way `current` still reads the old file, and other
  // programs' handles of it stay good. A rename refused by another program's open handle is
  // tried again every 20 ms for up to 2 s (config `pause`), then access denied (5). Just
  // before the rename the target's name must still lead to the file `current` is open on
  // (volume and file index compared), else false. Afterwards the handle appends to the new
  // file, and the lock stays with the lock file that `current` holds.
  bool CommitReplace(DosHandle h) override;
  void AbortReplace(DosHandle h) noexcept override;

  // The Windows path that DOS path `path` names: its bytes as code page 437, a relative
  // path joined to the configured current directory; through the drive map when one is in
  // force. Nothing for a path with a character below 32 or on a drive mapped nowhere.
  std::optional<std::wstring> WidePath(std::string_view path) const;

 private:
  struct OpenFile {
    // Invalid while a wait for the lock has let the file go.
    UniqueHandle handle;
    std::uint64_t pos = 0;
    DosAccess access = DosAccess::kRead;
    bool readable = false;
    bool writable = false;
    bool append = false;
    std::string dos_path;    // as opened, for the words after an error
    std::wstring wide_path;  // also to open the name again after a wait for the lock
    // The lock: the lock file's handle while this handle holds or waits for it.
    UniqueHandle lock_file;
    bool locked = false;  // holds the lock (or works alone where there is none)
    // Set for a crash-safe replace: the temporary file's and the target's paths.
    std::wstring temp_path;
    std::wstring target_path;
    std::uint64_t serial = 0;    // unique among the files this layer ever opened
    std::uint64_t replaces = 0;  // the serial of the file that was read (BeginReplace)
    bool replace() const { return !temp_path.empty(); }
  };

  // The Windows path of `path`, or the error of a path that reaches no file (a control
  // character, a drive mapped nowhere).
  DosError Resolve(std::string_view path, DosOp op, std::wstring& wide) const;
  // The current directory's full Windows path.
  std::wstring CurrentWindowsDirectory() const;
  // The mapped drive whose directory holds the Windows path `path`, or 0; `below` gets the
  // names of `path` under that directory.
  char DriveHolding(const std::wstring& path, std::vector<std::wstring>* below) const;
  // The DOS path of the Windows path `path` under the drive map, or empty.
  std::string MappedDosPath(const std::wstring& path) const;
  // DOS open of an existing regular file, by its Windows path: the handle, or the failure.
  DosError OpenExisting(std::string_view path, const std::wstring& wide, DosAccess access,
                        UniqueHandle& out);
  // The lock file's lock for `f`: true when held (or there is none to take).
  bool TakeLockFile(DosHandle h, OpenFile& f);
  // Tries the rename of a commit once: 0 when done, else the Windows error.
  std::uint32_t TryRename(OpenFile& f, bool& posix_rename_works);
  bool PauseBetweenTries(unsigned ms);
  OpenFile* FindSerial(std::uint64_t serial);
  OpenFile& Get(DosHandle h, DosOp op);
  DosHandle Keep(OpenFile f);
  OpenFile Take(DosHandle h);
  // Throws {code for err, op, err}; a replace handle loses its temporary file first.
  [[noreturn]] void Fail(DosHandle h, std::uint16_t code, DosOp op, std::uint32_t err);
  static void RemoveTemp(OpenFile& f) noexcept;

  Win32DosConfig config_;
  DosHandleTable<OpenFile> open_;
  std::uint64_t next_serial_ = 1;
};

}  // namespace duskmire
