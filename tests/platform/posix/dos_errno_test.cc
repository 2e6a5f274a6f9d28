// The host-error table for the errors no test here provokes for real (the others are met in
// host_dos_files_test.cc through real faults or the fault hook).
#include "platform/posix/dos_errno.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace duskmire {
namespace {

TEST(DosCodeForErrnoTest, Table) {
  struct Case {
    int err;
    DosOp op;
    bool parent_exists;
    std::uint16_t want;
  };
  const Case cases[] = {
      {ENOENT, DosOp::kOpen, true, 2},
      {ENOENT, DosOp::kOpen, false, 3},  // the directory that should hold it is missing
      {ENAMETOOLONG, DosOp::kCreate, true, 3},
      {EPERM, DosOp::kReplace, true, 5},
      {ENFILE, DosOp::kOpen, true, 4},  // the system's table, not the process's
      {ENODEV, DosOp::kOpen, true, 152},
      {ENOMEDIUM, DosOp::kRead, true, 152},
      {EIO, DosOp::kFlush, true, 162},  // neither a read nor a write
      {EIO, DosOp::kClose, true, 162},
      {EAGAIN, DosOp::kWrite, true, 162},  // not in the table
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosCodeForErrno(c.err, c.op, c.parent_exists), c.want) << "errno " << c.err;
  }
}

}  // namespace
}  // namespace duskmire
