#include "platform/posix/posix_dos_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/posix/crash_removal.h"
#include "platform/posix/dos_errno.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/system_calls.h"

extern char** environ;  // POSIX: the environment, declared by no header everywhere

namespace duskmire {
namespace {

// DOS's own code for a handle that is not open (a caller's mistake, never a system fault).
constexpr std::uint16_t kInvalidHandle = dos_code::kInvalidHandle;

// Every descriptor of this layer: no inheritance by children, never a controlling terminal.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY;

// The DOS read-only attribute: no write permission bit for anyone.
bool ReadOnly(mode_t mode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

DosError Error(std::uint16_t code, DosOp op, int err) {
  return DosError{code, op, static_cast<std::uint16_t>(err)};
}

DosError SystemError(int err, DosOp op, bool parent_exists = true) {
  return Error(DosCodeForErrno(err, op, parent_exists), op, err);
}

// The system calls of this layer, through the table tests can replace (system_calls.h). Each
// is retried when a signal interrupts it and returns 0 or the errno it failed with, so that
// the caller's errno can never be one that a later call (a cleanup, say) left behind.

int SysOpen(const std::string& path, int flags, UniqueFd& out, mode_t mode = 0) {
  for (;;) {
    const int fd = posix_system_calls.open(path.c_str(), flags | kOpenFlags, mode);
    if (fd >= 0) {
      out = UniqueFd(fd);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int SysOpenAt(int dir, const std::string& name, int flags, UniqueFd& out, mode_t mode = 0) {
  for (;;) {
    const int fd = posix_system_calls.openat(dir, name.c_str(), flags | kOpenFlags, mode);
    if (fd >= 0) {
      out = UniqueFd(fd);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int SysFstat(int fd, struct stat& st) {
  return posix_system_calls.fstat(fd, &st) == 0 ? 0 : errno;
}

int SysStat(const std::string& path, struct stat& st) {
  return posix_system_calls.stat(path.c_str(), &st) == 0 ? 0 : errno;
}

int SysLstat(const std::string& path, struct stat& st) {
  return posix_system_calls.lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

// One transfer, which may move fewer bytes than asked (`moved`).
int SysPread(int fd, std::span<std::uint8_t> buf, std::uint64_t at, std::size_t& moved) {
  for (;;) {
    const ssize_t n = posix_system_calls.pread(fd, buf.data(), buf.size(), static_cast<off_t>(at));
    if (n >= 0) {
      moved = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

// At `at`, or at the end of the file as it is at that instant for an O_APPEND descriptor
// (where pwrite would ignore the offset on Linux and honour it elsewhere).
int SysWrite(int fd, std::span<const std::uint8_t> buf, bool append, std::uint64_t at,
             std::size_t& moved) {
  for (;;) {
    const ssize_t n =
        append ? posix_system_calls.write(fd, buf.data(), buf.size())
               : posix_system_calls.pwrite(fd, buf.data(), buf.size(), static_cast<off_t>(at));
    if (n >= 0) {
      moved = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int SysFtruncate(int fd, std::uint64_t length) {
  for (;;) {
    if (posix_system_calls.ftruncate(fd, static_cast<off_t>(length)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// A failed fsync may already have dropped the dirty pages; trying again could report
// success for data that never reached the disk, so even EINTR is final here.
int SysFsync(int fd) {
  return posix_system_calls.fsync(fd) == 0 ? 0 : errno;
}

int SysRenameAt(int dir, const std::string& from, const std::string& to) {
  return posix_system_calls.renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

int SysUnlinkAt(int dir, const std::string& name) {
  return posix_system_calls.unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
}

// The descriptor is gone whatever close says (EINTR included, which on Linux has closed
// it); its error, a late write-back failure on a network file system, is still reported.
int SysClose(UniqueFd& fd) {
  const int raw = fd.Release();
  if (posix_system_calls.close(raw) == 0 || errno == EINTR) return 0;
  return errno;
}

// Takes the exclusive lock of the whole file without waiting; `held` false when another
// open file holds it. Open-file-description locks where the system has them (they belong to
// the open file and conflict with classic fcntl locks), else flock.
int SysTryLock(int fd, bool& held) {
  for (;;) {
#ifdef F_OFD_SETLK
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const int r = ::fcntl(fd, F_OFD_SETLK, &lock);
#else
    const int r = ::flock(fd, LOCK_EX | LOCK_NB);
#endif
    if (r == 0) {
      held = true;
      return 0;
    }
    if (errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK) {
      held = false;
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

// The status of `name` in the directory `dir`, not following a link.
int SysStatAt(int dir, const std::string& name, struct stat& st) {
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Splits the path of a file into its directory and its name.
void SplitPath(const std::string& full, std::string& dir, std::string& name) {
  const std::size_t slash = full.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
  name = slash == std::string::npos ? full : full.substr(slash + 1);
}

int SysClearNonblock(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? 0 : errno;
}

// The checks of OpenRegular on a descriptor it has opened without blocking.
DosError KeepRegular(UniqueFd& fd, DosOp op, UniqueFd& out, struct stat& st) {
  if (int err = SysFstat(fd.get(), st); err != 0) return SystemError(err, op);
  if (S_ISDIR(st.st_mode)) return Error(dos_code::kAccessDenied, op, EISDIR);
  if (!S_ISREG(st.st_mode)) return Error(dos_code::kAccessDenied, op, 0);
  if (int err = SysClearNonblock(fd.get()); err != 0) return SystemError(err, op);
  out = std::move(fd);
  return DosError{};
}

// Opens the existing file `full` with `flags` without blocking (a FIFO without a writer, a
// device that waits for a carrier) and keeps it only if it is a regular file. `st` gets
// its status. Anything else is access denied, as a directory is.
DosError OpenRegular(const NativePath& np, int flags, DosOp op, UniqueFd& out, struct stat& st) {
  const std::string full = np.Full();
  UniqueFd fd;
  if (int err = SysOpen(full, flags | O_NONBLOCK, fd); err != 0) {
    // A FIFO opened for writing with no reader says ENXIO; it is no file either way.
    struct stat named;
    if (SysStat(full, named) == 0 && !S_ISREG(named.st_mode)) {
      return Error(dos_code::kAccessDenied, op, S_ISDIR(named.st_mode) ? EISDIR : err);
    }
    return SystemError(err, op, np.dir_exists);
  }
  return KeepRegular(fd, op, out, st);
}

}  // namespace

std::string PosixDosConfig::RunningProgram() {
  char buf[PATH_MAX];
  for (const char* link : {"/proc/self/exe", "/proc/curproc/file"}) {
    const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  }
  const char* started = std::getenv("_");
  if (started != nullptr && started[0] == '/' && ::realpath(started, buf) != nullptr) return buf;
  return "";
}

namespace {

// DOSBox's own place for the user's configuration (Debian's dosbox 0.74-3), below $HOME.
constexpr std::string_view kDosboxDefaultConf = "/.dosbox/dosbox-0.74-3.conf";
// More than any DOSBox configuration holds (Debian's default is 12 KB): a bigger file is no
// configuration, and is not read whole.
constexpr std::size_t kMaxDosboxConf = 1 << 20;

// A DOSBox configuration, read whole: only a regular file (a FIFO would block), opened
// without blocking.
bool ReadConfigFile(const std::string& path, std::string& text, std::string& error) {
  UniqueFd fd;
  if (int err = SysOpen(path, O_RDONLY | O_NONBLOCK, fd); err != 0) {
    error = std::strerror(err);
    return false;
  }
  struct stat st;
  if (int err = SysFstat(fd.get(), st); err != 0) {
    error = std::strerror(err);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxDosboxConf) {
    error = "too large for a DOSBox configuration";
    return false;
  }
  text.assign(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t n = 0;
    const std::span<std::uint8_t> rest(reinterpret_cast<std::uint8_t*>(text.data()) + done,
                                       text.size() - done);
    if (int err = SysPread(fd.get(), rest, done, n); err != 0) {
      error = std::strerror(err);
      return false;
    }
    if (n == 0) break;
    done += n;
  }
  text.resize(done);
  return true;
}

}  // namespace

PosixDosConfig PosixDosConfig::FromEnvironment(const PlatformOptions& options) {
  PosixDosConfig c;
  DriveSources sources;
  sources.options = options.drives;
  sources.dosbox_confs = options.dosbox_confs;
  sources.no_dosbox = options.no_dosbox;
  // One pass over the environment (rather than a look-up per letter).
  // A variable set twice counts as getenv would see it: the first time.
  constexpr std::string_view kPrefix = "DUSKMIRE_DRIVE_";
  constexpr std::string_view kConf = "DUSKMIRE_DOSBOX_CONF=";
  bool seen['Z' - 'A' + 1] = {};
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view var(*e);
    if (var.starts_with(kConf)) {
      if (!std::exchange(sources.dosbox_conf_variable_set, true)) {
        sources.dosbox_conf_variable = std::string(var.substr(kConf.size()));
      }
      continue;
    }
    if (var.size() < kPrefix.size() + 2 || var.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    const char letter = var[kPrefix.size()];
    if (letter < 'A' || letter > 'Z' || var[kPrefix.size() + 1] != '=') continue;
    if (std::exchange(seen[letter - 'A'], true)) continue;
    const std::string_view dir = var.substr(kPrefix.size() + 2);
    if (!dir.empty()) sources.variables.emplace_back(letter, std::string(dir));
  }
  // DOSBox takes "~" and its own configuration's place from $HOME.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    sources.paths.home = home;
    std::string conf = sources.paths.home;
    while (conf.size() > 1 && conf.back() == '/') conf.pop_back();
    sources.default_dosbox_conf = conf + std::string(kDosboxDefaultConf);
  }
  sources.read_file = ReadConfigFile;
  sources.is_directory = [](const std::string& path) {
    struct stat st;
    return SysStat(path, st) == 0 && S_ISDIR(st.st_mode);
  };
  c.drives = MakeDriveMap(sources);
  // A short buffer first: one of PATH_MAX would take a page of stack of its own.
  char buf[256];
  if (::getcwd(buf, sizeof buf) != nullptr) {
    c.current_dir = buf;
  } else if (errno == ERANGE) {
    std::string longer(PATH_MAX, '\0');
    if (::getcwd(longer.data(), longer.size()) != nullptr) c.current_dir = longer.c_str();
  }
  return c;
}

PosixDosFiles::PosixDosFiles(PosixDosConfig config) : config_(std::move(config)) {}

PosixDosFiles::~PosixDosFiles() {
  open_.ForEach([](OpenFile& f) {
    if (f.replace()) RemoveTemp(f);
  });
}

std::string PosixDosFiles::NativePathOf(std::string_view path) {
  const NativePath np = ResolveDosPath(path, config_.current_dir, config_.drives);
  if (np.error != 0) return {};
  return np.name.empty() ? np.dir : np.Full();
}

DosError PosixDosFiles::Resolve(std::string_view path, DosOp op, NativePath& np) const {
  np = ResolveDosPath(path, config_.current_dir, config_.drives);
  if (np.error != 0) {
    DosError e = Error(np.error, op, 0);
    e.dos_path = std::string(path);
    // An unmapped drive has no path on the file system; the words name what would map it.
    if (HasControlCharacter(path)) e.reason = "the path holds a control character";
    return e;
  }
  if (np.lookup_error != 0) return Described(SystemError(np.lookup_error, op), path, np);
  if (np.name.empty()) {
    DosError e = Described(SystemError(ENOENT, op, np.dir_exists), path, np);
    if (np.dir_exists) e.reason = "the path names a directory, not a file";
    return e;
  }
  return DosError{};
}

DosError PosixDosFiles::Described(DosError e, std::string_view dos_path, const NativePath& np) {
  if (e.dos_path.empty()) e.dos_path = std::string(dos_path);
  if (e.native_path.empty()) e.native_path = np.name.empty() ? np.dir : np.Full();
  if (!e.reason.empty()) return e;
  if (!np.dir_exists && e.code == dos_code::kPathNotFound && !np.dir.empty()) {
    struct stat st;
    const std::string& missing = np.missing.empty() ? np.dir : np.missing;
    e.reason = missing + (SysStat(missing, st) == 0 ? " is no directory" : " does not exist");
  } else if (e.code == dos_code::kAccessDenied && e.detail == EACCES) {
    // DOS's read-only attribute, which stops root too, or the system's own permissions.
    struct stat st;
    if (SysStat(e.native_path, st) == 0 && S_ISREG(st.st_mode) && ReadOnly(st.st_mode)) {
      e.reason = "the file is read-only (no write permission bit, DOS's read-only attribute)";
    } else {
      e.reason = std::strerror(EACCES);
    }
  } else if (e.code == dos_code::kAccessDenied && e.detail == 0) {
    e.reason = "not a regular file (a device, a FIFO or a socket)";
  } else if (e.detail == EISDIR) {
    e.reason = "a directory, not a file";
  } else if (e.detail != 0) {
    e.reason = std::strerror(e.detail);
  } else if (e.code == dos_code::kDiskRead) {
    e.reason = "the file ended before the bytes asked for";
  } else if (e.code == dos_code::kDiskWrite) {
    e.reason = "the system took no more bytes (the disk is full)";
  } else if (e.code == kInvalidHandle) {
    e.reason = "the handle is not open";
  }
  return e;
}

DosError PosixDosFiles::Described(DosError e, const OpenFile& f) {
  NativePath np;
  const std::size_t slash = f.native_path.rfind('/');
  np.dir = slash == std::string::npos ? "" : f.native_path.substr(0, slash);
  np.name = slash == std::string::npos ? f.native_path : f.native_path.substr(slash + 1);
  np.dir_exists = true;
  return Described(std::move(e), f.dos_path, np);
}

PosixDosFiles::OpenFile& PosixDosFiles::Get(DosHandle h, DosOp op) {
  if (OpenFile* f = open_.Find(h)) return *f;
  throw Error(kInvalidHandle, op, EBADF);
}

DosHandle PosixDosFiles::Keep(OpenFile f) {
  return open_.Keep(std::move(f));
}

PosixDosFiles::OpenFile PosixDosFiles::Take(DosHandle h) {
  Get(h, DosOp::kClose);  // stops on a handle that names no file
  return std::move(*open_.Take(h));
}

void PosixDosFiles::RemoveTemp(OpenFile& f) noexcept {
  f.fd.Reset();
  if (f.dir_fd.valid()) SysUnlinkAt(f.dir_fd.get(), f.temp_name);
  crash_removal::Disarm();
  f.dir_fd.Reset();
}

void PosixDosFiles::Fail(DosHandle h, DosOp op, int err, std::uint16_t code) {
  DosError e = Described(Error(code != 0 ? code : DosCodeForErrno(err, op), op, err), Get(h, op));
  if (Get(h, op).replace()) {
    OpenFile f = Take(h);
    RemoveTemp(f);
  }
  throw e;
}

std::string PosixDosFiles::ExecutablePath() {
  if (!config_.executable) config_.executable = PosixDosConfig::RunningProgram();
  return NativeToDosPath(*config_.executable, config_.drives);
}

std::string PosixDosFiles::CurrentDirectory() {
  return NativeToDosPath(config_.current_dir, config_.drives);
}

// DOS open (function 3Dh) of an existing file. POSIX would open a directory for reading,
// block on a FIFO and let root write to a read-only file; DOS refuses all of them with 5.
DosError PosixDosFiles::TryOpen(std::string_view path, DosAccess access, DosHandle& out) {
  constexpr DosOp op = DosOp::kOpen;
  NativePath np;
  if (DosError e = Resolve(path, op, np); e.code != 0) return e;
  if (access == DosAccess::kReplace) return OpenToReplace(path, np, out);
  const int flags = access == DosAccess::kRead     ? O_RDONLY
                    : access == DosAccess::kWrite  ? O_WRONLY
                    : access == DosAccess::kAppend ? O_RDWR | O_APPEND
                                                   : O_RDWR;
  OpenFile f;
  struct stat st;
  if (DosError e = OpenRegular(np, flags, op, f.fd, st); e.code != 0) {
    return Described(std::move(e), path, np);
  }
  if (access != DosAccess::kRead && ReadOnly(st.st_mode)) {
    return Described(Error(dos_code::kAccessDenied, op, EACCES), path, np);
  }
  f.dos_path = std::string(path);
  f.native_path = np.Full();
  f.readable = access != DosAccess::kWrite;
  f.writable = access != DosAccess::kRead;
  f.append = access == DosAccess::kAppend;
  out = Keep(std::move(f));
  return DosError{};
}

// The open of a file that is to be replaced: the link at its name, if any, is followed here
// and never again. The handle keeps the directory that holds the file, opened, and the
// file's name in it, and opens the file there, never through a link; StillNames and the
// replace then work in that directory, so the file that was read is the one replaced even
// when the link is pointed elsewhere meanwhile.
DosError PosixDosFiles::OpenToReplace(std::string_view path, const NativePath& np, DosHandle& out) {
  constexpr DosOp op = DosOp::kOpen;
  OpenFile f;
  SplitPath(np.Full(), f.home_dir, f.home_name);
  struct stat named;
  if (SysLstat(np.Full(), named) == 0 && S_ISLNK(named.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(np.Full().c_str(), real) == nullptr) {
      return Described(SystemError(errno, op, np.dir_exists), path, np);
    }
    SplitPath(real, f.home_dir, f.home_name);
  }
  if (int err = SysOpen(f.home_dir, O_RDONLY | O_DIRECTORY, f.home_fd); err != 0) {
    return Described(SystemError(err, op, false), path, np);
  }
  UniqueFd fd;
  if (int err = SysOpenAt(f.home_fd.get(), f.home_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK, fd);
      err != 0) {
    // No regular file: a directory, a FIFO without a reader (ENXIO), or a link that took the
    // name since the look above (ELOOP).
    if (SysStatAt(f.home_fd.get(), f.home_name, named) == 0 && !S_ISREG(named.st_mode)) {
      return Described(Error(dos_code::kAccessDenied, op, S_ISDIR(named.st_mode) ? EISDIR : err),
                       path, np);
    }
    return Described(SystemError(err, op, true), path, np);
  }
  struct stat st;
  if (DosError e = KeepRegular(fd, op, f.fd, st); e.code != 0) return Described(e, path, np);
  if (ReadOnly(st.st_mode)) return Described(Error(dos_code::kAccessDenied, op, EACCES), path, np);
  f.dos_path = std::string(path);
  f.native_path = f.home_dir + "/" + f.home_name;
  f.readable = true;
  f.writable = true;
  out = Keep(std::move(f));
  return DosError{};
}

// DOS create (function 3Ch): a new file, or an existing one emptied, open for reading and
// writing. An existing file is checked on its descriptor, before it is emptied, for being
// a regular file and for the read-only attribute, so neither a device nor a read-only file
// is ever touched, whoever runs the program.
DosHandle PosixDosFiles::Create(std::string_view path) {
  constexpr DosOp op = DosOp::kCreate;
  NativePath np;
  if (DosError e = Resolve(path, op, np); e.code != 0) throw e;
  OpenFile f;
  int err = SysOpen(np.Full(), O_RDWR | O_CREAT | O_EXCL, f.fd, 0666);
  if (err == EEXIST) {
    struct stat st;
    if (DosError e = OpenRegular(np, O_RDWR, op, f.fd, st); e.code != 0) {
      throw Described(std::move(e), path, np);
    }
    if (ReadOnly(st.st_mode)) throw Described(Error(dos_code::kAccessDenied, op, EACCES), path, np);
    err = SysFtruncate(f.fd.get(), 0);
    if (err != 0) throw Described(SystemError(err, op), path, np);
  } else if (err != 0) {
    throw Described(SystemError(err, op, np.dir_exists), path, np);
  }
  f.dos_path = std::string(path);
  f.native_path = np.Full();
  f.readable = true;
  f.writable = true;
  return Keep(std::move(f));
}

std::uint64_t PosixDosFiles::Size(DosHandle h) {
  OpenFile& f = Get(h, DosOp::kSize);
  struct stat st;
  if (int err = SysFstat(f.fd.get(), st); err != 0) Fail(h, DosOp::kSize, err);
  return static_cast<std::uint64_t>(st.st_size);
}

// DOS seek (function 42h) only moves the handle's position; it fails on no position.
void PosixDosFiles::Seek(DosHandle h, std::uint64_t offset) {
  Get(h, DosOp::kSeek).pos = offset;
}

void PosixDosFiles::ReadExact(DosHandle h, std::span<std::uint8_t> buf) {
  std::size_t done = 0;
  while (done < buf.size()) {
    const std::size_t n = ReadSome(h, buf.subspan(done));
    if (n == 0) Fail(h, DosOp::kRead, 0, dos_code::kDiskRead);
    done += n;
  }
}

std::size_t PosixDosFiles::ReadSome(DosHandle h, std::span<std::uint8_t> buf) {
  constexpr DosOp op = DosOp::kRead;
  OpenFile& f = Get(h, op);
  if (!f.readable) Fail(h, op, EBADF, dos_code::kAccessDenied);
  std::size_t n = 0;
  if (int err = SysPread(f.fd.get(), buf, f.pos, n); err != 0) Fail(h, op, err);
  f.pos += n;
  return n;
}

// DOS write (function 40h) reports the bytes written; the program takes fewer than asked as
// a full disk. Here a write the kernel cuts short is continued, and only a write that makes
// no progress or fails is the error.
void PosixDosFiles::Write(DosHandle h, std::span<const std::uint8_t> buf) {
  constexpr DosOp op = DosOp::kWrite;
  OpenFile& f = Get(h, op);
  if (!f.writable) Fail(h, op, EBADF, dos_code::kAccessDenied);
  std::size_t done = 0;
  while (done < buf.size()) {
    std::size_t n = 0;
    if (int err = SysWrite(f.fd.get(), buf.subspan(done), f.append, f.pos, n); err != 0) {
      Fail(h, op, err);
    }
    if (n == 0) Fail(h, op, 0, dos_code::kDiskWrite);
    done += n;
    f.pos += n;
  }
  if (f.replace()) StartWriteback(f);
}

// A big copy's final fsync would otherwise wait for all of it at once. Writeback of every
// few megabytes is started as the copy goes (asynchronously: this does not wait), so that
// the flush in CommitReplace has little left to do. Systems without sync_file_range skip it.
void PosixDosFiles::StartWriteback(OpenFile& f) noexcept {
  constexpr std::uint64_t kEvery = 8u << 20;
  if (f.pos < f.flushed_to + kEvery) return;
#ifdef SYNC_FILE_RANGE_WRITE
  (void)::sync_file_range(f.fd.get(), static_cast<off_t>(f.flushed_to),
                          static_cast<off_t>(f.pos - f.flushed_to), SYNC_FILE_RANGE_WRITE);
#endif
  f.flushed_to = f.pos;
}

void PosixDosFiles::Truncate(DosHandle h) {
  constexpr DosOp op = DosOp::kTruncate;
  OpenFile& f = Get(h, op);
  if (!f.writable) Fail(h, op, EBADF, dos_code::kAccessDenied);
  if (int err = SysFtruncate(f.fd.get(), f.pos); err != 0) Fail(h, op, err);
}

void PosixDosFiles::Flush(DosHandle h) {
  constexpr DosOp op = DosOp::kFlush;
  OpenFile& f = Get(h, op);
  if (int err = SysFsync(f.fd.get()); err != 0) Fail(h, op, err, dos_code::kDiskWrite);
}

void PosixDosFiles::Close(DosHandle h) {
  OpenFile f = Take(h);
  if (f.replace()) {
    RemoveTemp(f);
    return;
  }
  if (int err = SysClose(f.fd); err != 0) throw Described(SystemError(err, DosOp::kClose), f);
}

// A file system without advisory locks (some network ones) gives the lock at once: the
// program then works as it would alone, which is no worse than a system without locks.
bool PosixDosFiles::TryLock(DosHandle h) {
  constexpr DosOp op = DosOp::kLock;
  OpenFile& f = Get(h, op);
  if (!f.writable) Fail(h, op, EBADF, dos_code::kAccessDenied);
  bool held = false;
  const int err = SysTryLock(f.fd.get(), held);
  if (err == ENOLCK || err == EINVAL || err == EOPNOTSUPP) return true;
  if (err != 0) Fail(h, op, err);
  return held;
}

// A name that is gone, or names another file, is a no; a failure to look (a directory that
// cannot be listed, no descriptor left) stops the program rather than answer either way.
bool PosixDosFiles::StillNames(DosHandle h, std::string_view path) {
  constexpr DosOp op = DosOp::kOpen;
  OpenFile& f = Get(h, op);
  if (f.home_fd.valid()) {
    struct stat named, open;
    if (int err = SysStatAt(f.home_fd.get(), f.home_name, named); err != 0) {
      if (err == ENOENT) return false;
      throw SystemError(err, op);
    }
    if (int err = SysFstat(f.fd.get(), open); err != 0) throw SystemError(err, op);
    return SameFile(named, open);
  }
  NativePath np;
  if (DosError e = Resolve(path, op, np); e.code != 0) {
    if (e.detail == ENOENT) return false;
    throw e;
  }
  struct stat named, open;
  if (int err = SysStat(np.Full(), named); err != 0) {
    if (err == ENOENT || err == ENOTDIR) return false;
    throw SystemError(err, op);
  }
  if (int err = SysFstat(f.fd.get(), open); err != 0) throw SystemError(err, op);
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The replace that DOS programs do by hand (write a temporary file, delete the old file,
// rename) leaves no list at all if the machine stops between the delete and the rename. Here
// the temporary file takes the target's place in one rename, after it is on the disk.
DosHandle PosixDosFiles::BeginReplace(DosHandle current, std::string_view target,
                                      std::string_view temp_name) try {
  // Mode and owner come from the file that was read, not from whatever the name holds now.
  const OpenFile& cur = Get(current, DosOp::kOpen);
  struct stat st;
  if (int err = SysFstat(cur.fd.get(), st); err != 0) throw SystemError(err, DosOp::kOpen);
  if (!S_ISREG(st.st_mode)) throw Error(dos_code::kAccessDenied, DosOp::kOpen, 0);
  if (ReadOnly(st.st_mode)) throw Error(dos_code::kAccessDenied, DosOp::kReplace, EACCES);
  OpenFile f;
  std::string dir;
  if (cur.home_fd.valid()) {
    // Opened for the replace: its directory and name are known, and the link (if any) is
    // not looked at again.
    dir = cur.home_dir;
    f.target_name = cur.home_name;
    const int dup = ::fcntl(cur.home_fd.get(), F_DUPFD_CLOEXEC, 0);
    if (dup < 0) throw SystemError(errno, DosOp::kCreate);
    f.dir_fd = UniqueFd(dup);
  }
  if (temp_name.empty() || temp_name.find_first_of("\\/:") != std::string_view::npos ||
      HasControlCharacter(temp_name)) {
    throw SystemError(ENOENT, DosOp::kCreate, false);
  }
  if (!f.dir_fd.valid()) {
    NativePath np;
    if (DosError e = Resolve(target, DosOp::kOpen, np); e.code != 0) throw e;
    struct stat named;
    std::string full = np.Full();
    if (int err = SysLstat(full, named); err != 0) {
      throw SystemError(err, DosOp::kOpen, np.dir_exists);
    }
    f.target_name = np.name;
    dir = np.dir;
    if (S_ISLNK(named.st_mode)) {
      // A linked list is replaced where it really is, and the link stays a link to it.
      char real[PATH_MAX];
      if (::realpath(full.c_str(), real) == nullptr) throw SystemError(errno, DosOp::kOpen);
      SplitPath(real, dir, f.target_name);
    }
    if (int err = SysOpen(dir, O_RDONLY | O_DIRECTORY, f.dir_fd); err != 0) {
      throw SystemError(err, DosOp::kCreate);
    }
  }
  // The name there must still be the file that was read; when another file has taken it,
  // the caller starts again on that one.
  struct stat there;
  if (int err = SysStatAt(f.dir_fd.get(), f.target_name, there); err != 0) {
    if (err == ENOENT) return DosHandle{};
    throw SystemError(err, DosOp::kOpen);
  }
  if (!SameFile(there, st)) return DosHandle{};
  f.replaces_dev = st.st_dev;
  f.replaces_ino = st.st_ino;
  f.temp_name = std::string(temp_name);

  // A stale temporary file of any spelling goes first. A link is removed, never followed; a
  // read-only file is refused as DOS would refuse to empty it.
  int lookup_error = 0;
  if (std::optional<std::string> stale = FindEntry(dir, temp_name, &lookup_error)) {
    struct stat old;
    if (fstatat(f.dir_fd.get(), stale->c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) && ReadOnly(old.st_mode)) {
      throw Error(dos_code::kAccessDenied, DosOp::kCreate, EACCES);
    }
    if (int err = SysUnlinkAt(f.dir_fd.get(), *stale); err != 0 && err != ENOENT) {
      throw SystemError(err, DosOp::kCreate);
    }
  } else if (lookup_error != 0) {
    throw SystemError(lookup_error, DosOp::kCreate);
  }

  if (int err = SysOpenAt(f.dir_fd.get(), f.temp_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, f.fd,
                          0600);
      err != 0) {
    throw SystemError(err, DosOp::kCreate);
  }
  // The file is ours from here: a crash of the program removes it too.
  crash_removal::Arm(f.dir_fd.get(), f.temp_name);
  // The owner first: a change of owner clears set-id bits that fchmod then puts back. Only
  // root may give a file away, so a refused fchown leaves the file to its creator.
  if (::fchown(f.fd.get(), st.st_uid, st.st_gid) != 0) {
    // Keep the group at least, where the creator belongs to it.
    (void)!::fchown(f.fd.get(), static_cast<uid_t>(-1), st.st_gid);
  }
  if (::fchmod(f.fd.get(), st.st_mode & 07777) != 0) {
    const int err = errno;
    RemoveTemp(f);
    throw SystemError(err, DosOp::kCreate);
  }
  f.dos_path = std::string(target);
  f.native_path = dir + "/" + f.temp_name;
  f.readable = true;
  f.writable = true;
  return Keep(std::move(f));
} catch (DosError& e) {
  if (e.dos_path.empty()) throw Described(std::move(e), target, NativePath{});
  throw;
}

bool PosixDosFiles::CommitReplace(DosHandle h) {
  OpenFile& f = Get(h, DosOp::kReplace);
  if (!f.replace()) throw Error(kInvalidHandle, DosOp::kReplace, EBADF);
  auto fail = [&](DosError e) {
    OpenFile gone = Take(h);
    RemoveTemp(gone);
    throw e;
  };
  if (int err = SysFsync(f.fd.get()); err != 0) {
    fail(Described(Error(dos_code::kDiskWrite, DosOp::kFlush, err), f));
  }
  // Just before the rename: the name must still be the file that was read. A file renamed
  // over it since (by a program that takes no lock) is not replaced by a copy of another.
  struct stat there;
  const int err = SysStatAt(f.dir_fd.get(), f.target_name, there);
  if (err != 0 && err != ENOENT) fail(Described(SystemError(err, DosOp::kReplace), f));
  if (err == ENOENT || there.st_dev != f.replaces_dev || there.st_ino != f.replaces_ino) {
    OpenFile gone = Take(h);
    RemoveTemp(gone);
    return false;
  }
  if (int e = SysRenameAt(f.dir_fd.get(), f.temp_name, f.target_name); e != 0) {
    fail(Described(SystemError(e, DosOp::kReplace), f));
  }
  // The name is free again, for another run's temporary file.
  crash_removal::Disarm();
  // The file has its name now: an ordinary handle of it from here on, which appends, since
  // LORD's nodes may append to the new list from this instant on.
  const int flags = ::fcntl(f.fd.get(), F_GETFL);
  const int append_err =
      flags >= 0 && ::fcntl(f.fd.get(), F_SETFL, flags | O_APPEND) == 0 ? 0 : errno;
  f.append = true;
  f.native_path = (f.native_path.substr(0, f.native_path.rfind('/') + 1)) + f.target_name;
  // The rename is durable only once the directory is on the disk. A file system that cannot
  // flush a directory (EINVAL) has nothing more to give.
  const int dir_err = SysFsync(f.dir_fd.get());
  f.dir_fd.Reset();
  f.temp_name.clear();
  if (dir_err != 0 && dir_err != EINVAL) {
    throw Described(Error(dos_code::kDiskWrite, DosOp::kFlush, dir_err), f);
  }
  if (append_err != 0) throw Described(SystemError(append_err, DosOp::kReplace), f);
  return true;
}

void PosixDosFiles::AbortReplace(DosHandle h) noexcept {
  if (std::optional<OpenFile> f = open_.Take(h)) RemoveTemp(*f);
}

}  // namespace duskmire
