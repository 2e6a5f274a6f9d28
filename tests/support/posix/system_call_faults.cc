#include "support/posix/system_call_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace duskmire::testing {
namespace {

ScopedSystemCallFaults* armed = nullptr;

int Failed(int err) {
  errno = err;
  return -1;
}

}  // namespace

int ScopedSystemCallFaults::Strike(SystemCall kind, std::size_t* n) {
  const int count = ++armed->calls_[static_cast<std::size_t>(kind)];
  for (const SystemCallFault& f : armed->faults_) {
    if (f.call != kind || (f.nth != 0 && f.nth != count)) continue;
    if (n != nullptr && f.limit < *n) *n = f.limit;
    return f.error;
  }
  return 0;
}

ScopedSystemCallFaults::ScopedSystemCallFaults(std::vector<SystemCallFault> faults)
    : faults_(std::move(faults)), real_(posix_system_calls) {
  EXPECT_EQ(armed, nullptr) << "one ScopedSystemCallFaults at a time";
  armed = this;
  PosixSystemCalls& table = posix_system_calls;
  table.open = [](const char* path, int flags, mode_t mode) {
    if (int err = Strike(SystemCall::kOpen)) return Failed(err);
    return armed->real_.open(path, flags, mode);
  };
  table.openat = [](int dir, const char* path, int flags, mode_t mode) {
    if (int err = Strike(SystemCall::kOpen)) return Failed(err);
    return armed->real_.openat(dir, path, flags, mode);
  };
  table.pread = [](int fd, void* buf, std::size_t n, off_t at) -> ssize_t {
    if (int err = Strike(SystemCall::kRead, &n)) return Failed(err);
    return armed->real_.pread(fd, buf, n, at);
  };
  table.pwrite = [](int fd, const void* buf, std::size_t n, off_t at) -> ssize_t {
    if (int err = Strike(SystemCall::kWrite, &n)) return Failed(err);
    return armed->real_.pwrite(fd, buf, n, at);
  };
  table.write = [](int fd, const void* buf, std::size_t n) -> ssize_t {
    if (int err = Strike(SystemCall::kWrite, &n)) return Failed(err);
    return armed->real_.write(fd, buf, n);
  };
  table.ftruncate = [](int fd, off_t length) {
    if (int err = Strike(SystemCall::kTruncate)) return Failed(err);
    return armed->real_.ftruncate(fd, length);
  };
  table.fsync = [](int fd) {
    if (int err = Strike(SystemCall::kFsync)) return Failed(err);
    return armed->real_.fsync(fd);
  };
  table.renameat = [](int from_dir, const char* from, int to_dir, const char* to) {
    if (int err = Strike(SystemCall::kRename)) return Failed(err);
    return armed->real_.renameat(from_dir, from, to_dir, to);
  };
  // A failing close still closes: the descriptor is gone whatever close reports.
  table.close = [](int fd) {
    const int err = Strike(SystemCall::kClose);
    const int r = armed->real_.close(fd);
    return err != 0 ? Failed(err) : r;
  };
}

ScopedSystemCallFaults::~ScopedSystemCallFaults() {
  posix_system_calls = real_;
  armed = nullptr;
}

}  // namespace duskmire::testing
