#include "platform/posix/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>  // renameat

namespace duskmire {

// Constant-initialized: the table holds the real calls before any constructor runs.
constinit PosixSystemCalls posix_system_calls = {
    .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .openat = [](int dir, const char* path, int flags,
                 mode_t mode) { return ::openat(dir, path, flags, mode); },
    .fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); },
    .stat = [](const char* path, struct stat* st) { return ::stat(path, st); },
    .lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); },
    .pread = ::pread,
    .pwrite = ::pwrite,
    .write = ::write,
    .ftruncate = ::ftruncate,
    .fsync = ::fsync,
    .renameat = ::renameat,
    .unlinkat = ::unlinkat,
    .close = ::close,
};

}  // namespace duskmire
