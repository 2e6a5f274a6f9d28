// The system calls of the POSIX DOS file services, called through one table of function
// pointers that start as the real calls. Tests put failing ones in (tests/support/posix/
// system_call_faults.h) to reach what no permission bit or resource limit gives: EIO on one
// read, a failing fsync or rename inside a replace. Nothing else changes the table; a call
// through it costs one indirect call, as a call into the C library does anyway.
//
// Each entry behaves exactly as the call it is named after (-1 and errno on failure).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace duskmire {

struct PosixSystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  ssize_t (*pread)(int fd, void* buf, std::size_t n, off_t at);
  ssize_t (*pwrite)(int fd, const void* buf, std::size_t n, off_t at);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  int (*ftruncate)(int fd, off_t length);
  int (*fsync)(int fd);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*unlinkat)(int dir, const char* name, int flags);
  int (*close)(int fd);
};

// The table PosixDosFiles calls through.
extern PosixSystemCalls posix_system_calls;

}  // namespace duskmire
