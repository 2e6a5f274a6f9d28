// The system-error table, row by row as the README documents it for sysops: every errno it
// names, with the operation and the directory test where they matter.
#include "platform/posix/dos_errno.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace duskmire {
namespace {

// Each row hands one errno, operation and directory flag straight to DosCodeForErrno and compares
// the code that comes back. The table varies the flag only for ENOENT, which gives 2 with the
// directory present and 3 without it. The operation matters for EIO: 160 on a write, 161 on a
// read, and 162 on a flush, close or lock.
TEST(DosCodeForErrnoTest, EveryDocumentedRow) {
  struct Case {
    const char* row;
    int err;
    DosOp op;
    bool parent_exists;
    std::uint16_t want;
  };
  const Case cases[] = {
      {"ENOENT where the directory exists", ENOENT, DosOp::kOpen, true, 2},
      {"ENOENT where the directory is missing", ENOENT, DosOp::kOpen, false, 3},
      {"ENOTDIR", ENOTDIR, DosOp::kOpen, true, 3},
      {"ENAMETOOLONG", ENAMETOOLONG, DosOp::kCreate, true, 3},
      {"EMFILE", EMFILE, DosOp::kOpen, true, 4},
      {"ENFILE", ENFILE, DosOp::kCreate, true, 4},
      {"EACCES", EACCES, DosOp::kOpen, true, 5},
      {"EPERM", EPERM, DosOp::kReplace, true, 5},
      {"EISDIR", EISDIR, DosOp::kOpen, true, 5},
      {"ELOOP", ELOOP, DosOp::kOpen, true, 5},
      {"ENOSPC", ENOSPC, DosOp::kWrite, true, 101},
      {"EDQUOT", EDQUOT, DosOp::kWrite, true, 101},
      {"EFBIG", EFBIG, DosOp::kWrite, true, 101},
      {"EROFS", EROFS, DosOp::kCreate, true, 150},
      {"ENXIO", ENXIO, DosOp::kOpen, true, 152},
      {"ENODEV", ENODEV, DosOp::kOpen, true, 152},
      {"ENOMEDIUM", ENOMEDIUM, DosOp::kRead, true, 152},
      {"EIO on a write", EIO, DosOp::kWrite, true, 160},
      {"EIO on a read", EIO, DosOp::kRead, true, 161},
      {"EIO on a flush", EIO, DosOp::kFlush, true, 162},
      {"EIO on a close", EIO, DosOp::kClose, true, 162},
      {"EIO on a lock", EIO, DosOp::kLock, true, 162},
      {"any other: EAGAIN", EAGAIN, DosOp::kWrite, true, 162},
      {"any other: EOVERFLOW", EOVERFLOW, DosOp::kRead, true, 162},
      {"any other: EBUSY", EBUSY, DosOp::kReplace, true, 162},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the row's text goes into the
  // message because two differing numbers alone would not tell which row broke.
  for (const Case& c : cases) {
    EXPECT_EQ(DosCodeForErrno(c.err, c.op, c.parent_exists), c.want) << c.row;
  }
}

}  // namespace
}  // namespace duskmire
