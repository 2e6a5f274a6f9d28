#include "platform/posix/host_dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/posix/dos_errno.h"
#include "platform/posix/dos_path.h"

namespace duskmire {
namespace {

// DOS's own code for a handle that is not open (a caller's mistake, never a host fault).
constexpr std::uint16_t kInvalidHandle = 6;

// The DOS read-only attribute: no write permission bit for anyone.
bool ReadOnly(mode_t mode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

DosError Error(std::uint16_t code, DosOp op, int err) {
  return DosError{code, op, static_cast<std::uint16_t>(err)};
}

DosError HostError(int err, DosOp op, bool parent_exists = true) {
  return Error(DosCodeForErrno(err, op, parent_exists), op, err);
}

}  // namespace

DosHostConfig DosHostConfig::FromEnvironment() {
  DosHostConfig c;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string var = "DUSKMIRE_DRIVE_";
    var += letter;
    const char* dir = std::getenv(var.c_str());
    if (dir != nullptr && *dir != 0) c.drives[letter] = dir;
  }
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) != nullptr) c.current_dir = buf;
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) c.executable.assign(buf, static_cast<std::size_t>(n));
  return c;
}

HostDosFiles::HostDosFiles(DosHostConfig config) : config_(std::move(config)) {}

HostDosFiles::~HostDosFiles() {
  for (auto& slot : open_) {
    if (slot && slot->replace()) RemoveTemp(*slot);
  }
}

int HostDosFiles::Inject(HostCall call, std::size_t* limit) {
  if (!config_.fault) return 0;
  HostFault f = config_.fault(call);
  if (limit != nullptr && f.limit < *limit) *limit = f.limit;
  return f.error;
}

HostDosFiles::OpenFile& HostDosFiles::Get(DosHandle h, DosOp op) {
  if (h.id < 0 || static_cast<std::size_t>(h.id) >= open_.size() || !open_[h.id]) {
    throw Error(kInvalidHandle, op, EBADF);
  }
  return *open_[h.id];
}

DosHandle HostDosFiles::Keep(OpenFile f) {
  // Like DOS, the lowest free handle is reused.
  for (std::size_t i = 0; i < open_.size(); ++i) {
    if (!open_[i]) {
      open_[i] = std::move(f);
      return DosHandle{static_cast<int>(i)};
    }
  }
  open_.push_back(std::move(f));
  return DosHandle{static_cast<int>(open_.size() - 1)};
}

HostDosFiles::OpenFile HostDosFiles::Take(DosHandle h) {
  OpenFile f = std::move(Get(h, DosOp::kClose));
  open_[h.id].reset();
  return f;
}

void HostDosFiles::RemoveTemp(OpenFile& f) noexcept {
  f.fd.Reset();
  if (f.dir_fd.valid()) unlinkat(f.dir_fd.get(), f.temp_name.c_str(), 0);
  f.dir_fd.Reset();
}

void HostDosFiles::Fail(DosHandle h, std::uint16_t code, DosOp op, int err) {
  if (Get(h, op).replace()) {
    OpenFile f = Take(h);
    RemoveTemp(f);
  }
  throw Error(code, op, err);
}

std::string HostDosFiles::ExecutablePath() {
  return HostToDosPath(config_.executable, config_.drives);
}

// DOS open (function 3Dh) of an existing file. The host would open a directory for reading
// and let root write to a read-only file; DOS refuses both with 5.
DosError HostDosFiles::TryOpen(std::string_view path, DosAccess access, DosHandle& out) {
  constexpr DosOp op = DosOp::kOpen;
  HostPath hp = ResolveDosPath(path, config_.current_dir, config_.drives);
  if (hp.error != 0) return Error(hp.error, op, 0);
  if (hp.name.empty()) return HostError(ENOENT, op, hp.dir_exists);
  int flags = access == DosAccess::kRead     ? O_RDONLY
              : access == DosAccess::kWrite  ? O_WRONLY
              : access == DosAccess::kAppend ? O_RDWR | O_APPEND
                                             : O_RDWR;
  int err = Inject(HostCall::kOpen);
  UniqueFd fd(err != 0 ? -1 : open(hp.Full().c_str(), flags | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return HostError(err != 0 ? err : errno, op, hp.dir_exists);
  struct stat st;
  err = Inject(HostCall::kStat);
  if (err != 0 || fstat(fd.get(), &st) != 0) return HostError(err != 0 ? err : errno, op);
  if (S_ISDIR(st.st_mode)) return Error(dos_code::kAccessDenied, op, EISDIR);
  if (access != DosAccess::kRead && ReadOnly(st.st_mode)) {
    return Error(dos_code::kAccessDenied, op, EACCES);
  }
  OpenFile f;
  f.fd = std::move(fd);
  f.readable = access != DosAccess::kWrite;
  f.writable = access != DosAccess::kRead;
  f.append = access == DosAccess::kAppend;
  out = Keep(std::move(f));
  return DosError{};
}

// DOS create (function 3Ch): a new file, or an existing one emptied, open for reading and
// writing. An existing file is checked for the read-only attribute on its descriptor before
// it is emptied, so a read-only file is never cut, whoever runs the program.
DosHandle HostDosFiles::Create(std::string_view path) {
  constexpr DosOp op = DosOp::kCreate;
  HostPath hp = ResolveDosPath(path, config_.current_dir, config_.drives);
  if (hp.error != 0) throw Error(hp.error, op, 0);
  if (hp.name.empty()) throw HostError(ENOENT, op, hp.dir_exists);
  const std::string full = hp.Full();
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY;
  int err = Inject(HostCall::kOpen);
  UniqueFd fd(err != 0 ? -1 : open(full.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
  if (!fd.valid()) {
    if (err == 0) err = errno;
    if (err != EEXIST) throw HostError(err, op, hp.dir_exists);
    err = Inject(HostCall::kOpen);
    fd = UniqueFd(err != 0 ? -1 : open(full.c_str(), kFlags));
    if (!fd.valid()) throw HostError(err != 0 ? err : errno, op, hp.dir_exists);
    struct stat st;
    err = Inject(HostCall::kStat);
    if (err != 0 || fstat(fd.get(), &st) != 0) throw HostError(err != 0 ? err : errno, op);
    if (ReadOnly(st.st_mode)) throw Error(dos_code::kAccessDenied, op, EACCES);
    // A device (DOS's NUL or CON, a link to /dev/full here) is opened, not emptied.
    if (S_ISREG(st.st_mode)) {
      err = Inject(HostCall::kTruncate);
      if (err != 0 || ftruncate(fd.get(), 0) != 0) throw HostError(err != 0 ? err : errno, op);
    }
  }
  OpenFile f;
  f.fd = std::move(fd);
  f.readable = true;
  f.writable = true;
  return Keep(std::move(f));
}

std::uint64_t HostDosFiles::Size(DosHandle h) {
  OpenFile& f = Get(h, DosOp::kSize);
  struct stat st;
  int err = Inject(HostCall::kStat);
  if (err != 0 || fstat(f.fd.get(), &st) != 0) {
    err = err != 0 ? err : errno;
    Fail(h, DosCodeForErrno(err, DosOp::kSize), DosOp::kSize, err);
  }
  return static_cast<std::uint64_t>(st.st_size);
}

// DOS seek (function 42h) only moves the handle's position; it fails on no position.
void HostDosFiles::Seek(DosHandle h, std::uint64_t offset) {
  Get(h, DosOp::kSeek).pos = offset;
}

void HostDosFiles::ReadExact(DosHandle h, std::span<std::uint8_t> buf) {
  constexpr DosOp op = DosOp::kRead;
  OpenFile& f = Get(h, op);
  if (!f.readable) Fail(h, dos_code::kAccessDenied, op, EBADF);
  std::size_t done = 0;
  while (done < buf.size()) {
    std::size_t want = buf.size() - done;
    int err = Inject(HostCall::kRead, &want);
    ssize_t n =
        err != 0 ? -1 : pread(f.fd.get(), buf.data() + done, want, static_cast<off_t>(f.pos));
    if (n < 0) {
      err = err != 0 ? err : errno;
      if (err == EINTR) continue;
      Fail(h, DosCodeForErrno(err, op), op, err);
    }
    if (n == 0) Fail(h, dos_code::kDiskRead, op, 0);
    done += static_cast<std::size_t>(n);
    f.pos += static_cast<std::uint64_t>(n);
  }
}

std::size_t HostDosFiles::ReadSome(DosHandle h, std::span<std::uint8_t> buf) {
  constexpr DosOp op = DosOp::kRead;
  OpenFile& f = Get(h, op);
  if (!f.readable) Fail(h, dos_code::kAccessDenied, op, EBADF);
  for (;;) {
    std::size_t want = buf.size();
    int err = Inject(HostCall::kRead, &want);
    ssize_t n = err != 0 ? -1 : pread(f.fd.get(), buf.data(), want, static_cast<off_t>(f.pos));
    if (n >= 0) {
      f.pos += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
    err = err != 0 ? err : errno;
    if (err != EINTR) Fail(h, DosCodeForErrno(err, op), op, err);
  }
}

// DOS write (function 40h) reports the bytes written; the program takes fewer than asked as
// a full disk. Here a write the kernel cuts short is continued, and only a write that makes
// no progress or fails is the error.
void HostDosFiles::Write(DosHandle h, std::span<const std::uint8_t> buf) {
  constexpr DosOp op = DosOp::kWrite;
  OpenFile& f = Get(h, op);
  if (!f.writable) Fail(h, dos_code::kAccessDenied, op, EBADF);
  std::size_t done = 0;
  while (done < buf.size()) {
    std::size_t want = buf.size() - done;
    int err = Inject(HostCall::kWrite, &want);
    ssize_t n = err != 0   ? -1
                : f.append ? ::write(f.fd.get(), buf.data() + done, want)
                           : pwrite(f.fd.get(), buf.data() + done, want, static_cast<off_t>(f.pos));
    if (n < 0) {
      err = err != 0 ? err : errno;
      if (err == EINTR) continue;
      Fail(h, DosCodeForErrno(err, op), op, err);
    }
    if (n == 0) Fail(h, dos_code::kDiskWrite, op, 0);
    done += static_cast<std::size_t>(n);
    f.pos += static_cast<std::uint64_t>(n);
  }
}

void HostDosFiles::Truncate(DosHandle h) {
  constexpr DosOp op = DosOp::kTruncate;
  OpenFile& f = Get(h, op);
  if (!f.writable) Fail(h, dos_code::kAccessDenied, op, EBADF);
  int err = Inject(HostCall::kTruncate);
  if (err != 0 || ftruncate(f.fd.get(), static_cast<off_t>(f.pos)) != 0) {
    err = err != 0 ? err : errno;
    Fail(h, DosCodeForErrno(err, op), op, err);
  }
}

void HostDosFiles::Close(DosHandle h) {
  OpenFile f = Take(h);
  if (f.replace()) {
    RemoveTemp(f);
    return;
  }
  // The descriptor is gone whatever close says; its error (a late write-back failure on a
  // network file system) is still the caller's to hear.
  int err = Inject(HostCall::kClose);
  int fd = f.fd.Release();
  if (err != 0) {
    ::close(fd);
  } else if (::close(fd) != 0 && errno != EINTR) {
    err = errno;
  }
  if (err != 0) throw HostError(err, DosOp::kClose);
}

// The replace that DOS programs do by hand (write a temporary file, delete the original,
// rename) leaves no list at all if the machine stops between the delete and the rename. Here
// the temporary file takes the target's place in one rename, after it is on the disk.
bool HostDosFiles::TryLock(DosHandle h) {
  OpenFile& f = Get(h, DosOp::kLock);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  for (;;) {
    if (fcntl(f.fd.get(), F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    if (errno != EINTR) Fail(h, DosCodeForErrno(errno, DosOp::kLock), DosOp::kLock, errno);
  }
}

bool HostDosFiles::StillNames(DosHandle h, std::string_view path) {
  OpenFile& f = Get(h, DosOp::kOpen);
  HostPath hp = ResolveDosPath(path, config_.current_dir, config_.drives);
  struct stat named, open;
  if (hp.error != 0 || stat(hp.Full().c_str(), &named) != 0) return false;
  if (fstat(f.fd.get(), &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

DosHandle HostDosFiles::BeginReplace(DosHandle original, std::string_view target,
                                     std::string_view temp_name) {
  // Mode and owner come from the file that was read, not from whatever the name holds now.
  struct stat st;
  {
    OpenFile& o = Get(original, DosOp::kOpen);
    int err = Inject(HostCall::kStat);
    if (err != 0 || fstat(o.fd.get(), &st) != 0)
      throw HostError(err != 0 ? err : errno, DosOp::kOpen);
  }
  if (!S_ISREG(st.st_mode)) throw Error(dos_code::kAccessDenied, DosOp::kOpen, EISDIR);
  if (ReadOnly(st.st_mode)) throw Error(dos_code::kAccessDenied, DosOp::kReplace, EACCES);
  HostPath hp = ResolveDosPath(target, config_.current_dir, config_.drives);
  if (hp.error != 0) throw Error(hp.error, DosOp::kOpen, 0);
  if (hp.name.empty()) throw HostError(ENOENT, DosOp::kOpen, hp.dir_exists);
  if (temp_name.empty() || temp_name.find_first_of("\\/:") != std::string_view::npos) {
    throw HostError(ENOENT, DosOp::kCreate, false);
  }
  struct stat now;
  int err = Inject(HostCall::kStat);
  if (err != 0 || stat(hp.Full().c_str(), &now) != 0) {
    throw HostError(err != 0 ? err : errno, DosOp::kOpen, hp.dir_exists);
  }

  OpenFile f;
  f.target_name = hp.name;
  f.temp_name = std::string(temp_name);
  err = Inject(HostCall::kOpen);
  f.dir_fd = UniqueFd(err != 0 ? -1 : open(hp.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!f.dir_fd.valid()) throw HostError(err != 0 ? err : errno, DosOp::kCreate);

  // A stale temporary file of any spelling goes first. A link is removed, never followed; a
  // read-only file is refused as DOS would refuse to empty it.
  if (std::optional<std::string> stale = FindEntry(hp.dir, temp_name)) {
    struct stat old;
    if (fstatat(f.dir_fd.get(), stale->c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) && ReadOnly(old.st_mode)) {
      throw Error(dos_code::kAccessDenied, DosOp::kCreate, EACCES);
    }
    err = Inject(HostCall::kUnlink);
    if (err != 0 || (unlinkat(f.dir_fd.get(), stale->c_str(), 0) != 0 && errno != ENOENT)) {
      throw HostError(err != 0 ? err : errno, DosOp::kCreate);
    }
  }

  err = Inject(HostCall::kOpen);
  f.fd = UniqueFd(err != 0 ? -1
                           : openat(f.dir_fd.get(), f.temp_name.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!f.fd.valid()) throw HostError(err != 0 ? err : errno, DosOp::kCreate);
  // The owner first: a change of owner clears set-id bits that fchmod then puts back. Only
  // root may give a file away, so a refused fchown leaves the file to its creator.
  if (fchown(f.fd.get(), st.st_uid, st.st_gid) != 0) {
    // Keep the group at least, where the creator belongs to it.
    (void)!fchown(f.fd.get(), static_cast<uid_t>(-1), st.st_gid);
  }
  if (fchmod(f.fd.get(), st.st_mode & 07777) != 0) {
    err = errno;
    RemoveTemp(f);
    throw HostError(err, DosOp::kCreate);
  }
  f.readable = true;
  f.writable = true;
  return Keep(std::move(f));
}

void HostDosFiles::CommitReplace(DosHandle h) {
  OpenFile f = Take(h);
  if (!f.replace()) throw Error(kInvalidHandle, DosOp::kReplace, EBADF);
  // A failed fsync may already have dropped the dirty pages; trying again could report
  // success for data that never reached the disk, so the first failure is final.
  int err = Inject(HostCall::kFsync);
  if (err != 0 || fsync(f.fd.get()) != 0) {
    err = err != 0 ? err : errno;
    RemoveTemp(f);
    throw Error(dos_code::kDiskWrite, DosOp::kFlush, err);
  }
  err = Inject(HostCall::kClose);
  int fd = f.fd.Release();
  if (err != 0) {
    ::close(fd);
  } else if (::close(fd) != 0 && errno != EINTR) {
    err = errno;
  }
  if (err != 0) {
    RemoveTemp(f);
    throw HostError(err, DosOp::kClose);
  }
  err = Inject(HostCall::kRename);
  if (err != 0 ||
      renameat(f.dir_fd.get(), f.temp_name.c_str(), f.dir_fd.get(), f.target_name.c_str()) != 0) {
    err = err != 0 ? err : errno;
    RemoveTemp(f);
    throw HostError(err, DosOp::kReplace);
  }
  // The rename is durable only once the directory is on the disk. A file system that cannot
  // flush a directory (EINVAL) has nothing more to give.
  err = Inject(HostCall::kFsync);
  if (err != 0 || fsync(f.dir_fd.get()) != 0) {
    err = err != 0 ? err : errno;
    if (err != EINVAL) throw Error(dos_code::kDiskWrite, DosOp::kFlush, err);
  }
}

void HostDosFiles::AbortReplace(DosHandle h) noexcept {
  if (h.id < 0 || static_cast<std::size_t>(h.id) >= open_.size() || !open_[h.id]) return;
  OpenFile f = std::move(*open_[h.id]);
  open_[h.id].reset();
  RemoveTemp(f);
}

}  // namespace duskmire
