/*
 * Supplies the table of system calls that stands in for the backend's while faults are armed. Each
 * replaced entry asks the active fault set whether this call is to fail; if so it reports the
 * error as the system would, and otherwise it calls the real entry. The lambdas capture nothing,
 * so they find the armed faults through Faults::Active().
 */
#include "support/posix/system_call_faults.h"

#include <cerrno>
#include <utility>

namespace duskmire::testing {
namespace {

using Faults = ScopedCallFaults<SystemCall, int, PosixSystemCalls>;

// The backend sees what a failed system call gives: -1, with the reason in errno.
int Failed(int err) {
  errno = err;
  return -1;
}

// The entries the faults put in; the calls they aim at nothing are left as they were.
PosixSystemCalls Failing() {
  PosixSystemCalls t = posix_system_calls;
  t.open = [](const char* path, int flags, mode_t mode) {
    if (int err = Faults::Active().Strike(SystemCall::kOpen)) return Failed(err);
    return Faults::Active().real().open(path, flags, mode);
  };
  // This shares kOpen with open, so an open followed by an openat are calls 1 and 2 of one kind.
  t.openat = [](int dir, const char* path, int flags, mode_t mode) {
    if (int err = Faults::Active().Strike(SystemCall::kOpen)) return Failed(err);
    return Faults::Active().real().openat(dir, path, flags, mode);
  };
  t.pread = [](int fd, void* buf, std::size_t n, off_t at) -> ssize_t {
    // Strike gets the address of n so that it can lower the count; the real call below then moves
    // only that many bytes.
    if (int err = Faults::Active().Strike(SystemCall::kRead, &n)) return Failed(err);
    return Faults::Active().real().pread(fd, buf, n, at);
  };
  t.pwrite = [](int fd, const void* buf, std::size_t n, off_t at) -> ssize_t {
    if (int err = Faults::Active().Strike(SystemCall::kWrite, &n)) return Failed(err);
    return Faults::Active().real().pwrite(fd, buf, n, at);
  };
  t.write = [](int fd, const void* buf, std::size_t n) -> ssize_t {
    if (int err = Faults::Active().Strike(SystemCall::kWrite, &n)) return Failed(err);
    return Faults::Active().real().write(fd, buf, n);
  };
  t.ftruncate = [](int fd, off_t length) {
    if (int err = Faults::Active().Strike(SystemCall::kTruncate)) return Failed(err);
    return Faults::Active().real().ftruncate(fd, length);
  };
  t.fsync = [](int fd) {
    if (int err = Faults::Active().Strike(SystemCall::kFsync)) return Failed(err);
    return Faults::Active().real().fsync(fd);
  };
  t.renameat = [](int from_dir, const char* from, int to_dir, const char* to) {
    if (int err = Faults::Active().Strike(SystemCall::kRename)) return Failed(err);
    return Faults::Active().real().renameat(from_dir, from, to_dir, to);
  };
  // A failing close still closes: the descriptor is gone whatever close reports.
  t.close = [](int fd) {
    const int err = Faults::Active().Strike(SystemCall::kClose);
    // The real close runs before Failed sets errno, so it cannot overwrite the armed error.
    const int r = Faults::Active().real().close(fd);
    return err != 0 ? Failed(err) : r;
  };
  return t;
}

}  // namespace

ScopedSystemCallFaults::ScopedSystemCallFaults(std::vector<SystemCallFault> faults)
    : ScopedCallFaults(std::move(faults), posix_system_calls, Failing()) {}

}  // namespace duskmire::testing
