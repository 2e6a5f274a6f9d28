/*
 * Each wrapper asks Strike whether its call should fail: a nonzero answer becomes errno and a
 * return of -1, and zero passes the call to the next definition found through dlsym. Strike reads
 * one process-wide record, which a ScopedSystemCallFaults fills and switches on in its constructor
 * and switches off in its destructor. open and openat share one counter, as do write and pwrite,
 * so an nth counts across both functions of a pair.
 */
#include "platform/posix/system_call_faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>

namespace duskmire::testing {

struct Armed {
  bool on = false;
  std::vector<SystemCallFault> faults;
  std::array<int, static_cast<std::size_t>(SystemCall::kCount)> calls{};
};

// Built on first use, so a wrapper called during static initialization already finds a valid,
// unarmed record.
static Armed& State() {
  static Armed armed;
  return armed;
}

// The fault for this call of `kind`, if any: sets *limit for a short transfer and returns
// the errno to fail with (0 to let it run).
int Strike(SystemCall kind, std::size_t* limit = nullptr) {
  Armed& a = State();
  if (!a.on) return 0;
  // Counted before the faults are searched, so the first call is number 1 and failed calls count
  // too.
  const int n = ++a.calls[static_cast<std::size_t>(kind)];
  for (const SystemCallFault& f : a.faults) {
    if (f.call != kind || (f.nth != 0 && f.nth != n)) continue;
    // Only ever lowers the request: with a limit of 4, a write of 10 becomes 4 and a write of 2
    // stays 2. kNoLimit is the largest size_t, so it changes nothing.
    if (limit != nullptr && f.limit < *limit) *limit = f.limit;
    // The first matching fault settles the call, even with error 0; later entries for the same
    // call are not looked at.
    return f.error;
  }
  return 0;
}

template <typename F>
F Next(const char* name) {
  // RTLD_NEXT skips this program's own definition; finding that one would make the wrapper call
  // itself forever.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

ScopedSystemCallFaults::ScopedSystemCallFaults(std::vector<SystemCallFault> faults) {
  Armed& a = State();
  a.faults = std::move(faults);
  // Makes nth count from the start of this scope, not from earlier ones.
  a.calls.fill(0);
  a.on = true;
}

ScopedSystemCallFaults::~ScopedSystemCallFaults() {
  State().on = false;
}

int ScopedSystemCallFaults::calls(SystemCall kind) const {
  return State().calls[static_cast<std::size_t>(kind)];
}

}  // namespace duskmire::testing

using duskmire::testing::Next;
using duskmire::testing::Strike;
using duskmire::testing::SystemCall;

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // The mode argument exists only with these flags, and reading an absent one is undefined.
  // O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared; a plain directory open
  // must not match.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  if (int err = Strike(SystemCall::kOpen)) {
    errno = err;
    return -1;
  }
  static auto real = Next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  if (int err = Strike(SystemCall::kOpen)) {
    errno = err;
    return -1;
  }
  static auto real = Next<int (*)(int, const char*, int, ...)>("openat");
  return real(dir, path, flags, mode);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  if (int err = Strike(SystemCall::kRead, &n)) {
    errno = err;
    return -1;
  }
  static auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return real(fd, buf, n, at);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  if (int err = Strike(SystemCall::kWrite, &n)) {
    errno = err;
    return -1;
  }
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return real(fd, buf, n, at);
}

ssize_t write(int fd, const void* buf, size_t n) {
  // The test's own output (gtest, the sanitizer) goes to the standard streams untouched.
  if (fd > 2) {
    if (int err = Strike(SystemCall::kWrite, &n)) {
      errno = err;
      return -1;
    }
  }
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return real(fd, buf, n);
}

int ftruncate(int fd, off_t length) {
  if (int err = Strike(SystemCall::kTruncate)) {
    errno = err;
    return -1;
  }
  static auto real = Next<int (*)(int, off_t)>("ftruncate");
  return real(fd, length);
}

int fsync(int fd) {
  if (int err = Strike(SystemCall::kFsync)) {
    errno = err;
    return -1;
  }
  static auto real = Next<int (*)(int)>("fsync");
  return real(fd);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (int err = Strike(SystemCall::kRename)) {
    errno = err;
    return -1;
  }
  static auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
  return real(from_dir, from, to_dir, to);
}

// A failing close still closes: the descriptor is gone whatever close reports.
int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  // Closes of descriptors 0 to 2 are neither failed nor counted.
  const int err = fd > 2 ? Strike(SystemCall::kClose) : 0;
  const int r = real(fd);
  if (err != 0) {
    // Set after the real close, which could otherwise overwrite errno.
    errno = err;
    return -1;
  }
  return r;
}

}  // extern "C"
