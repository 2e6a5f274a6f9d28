// The fault injector over real files: it strikes exactly the call it is aimed at, hands every
// other call on, cuts transfers where it is told to, and keeps the contracts of the calls it
// fails (a failed close still closes, a failed commit leaves no temporary file).
#include "support/faulty_dos_files.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::DosCall;
using testing::FaultyDosFiles;
using testing::TempDir;
using testing::TestDosFiles;

const DosError kEio{162, DosOp::kWrite, 5};

std::span<std::uint8_t> Bytes(std::string& s) {
  return {reinterpret_cast<std::uint8_t*>(s.data()), s.size()};
}

TEST(FaultyDosFilesTest, StrikesTheNthCallOfItsKindOnly) {
  TempDir dir;
  TestDosFiles real(dir);
  FaultyDosFiles files(real);
  files.Add({DosCall::kWrite, 2, kEio});
  DosHandle h = files.Create("F.DAT");
  files.Write(h, "one");
  try {
    files.Write(h, "two");
    ADD_FAILURE() << "the second write went through";
  } catch (const DosError& e) {
    EXPECT_EQ(e.code, kEio.code);
    EXPECT_EQ(e.op, kEio.op);
    EXPECT_EQ(e.detail, kEio.detail);
  }
  files.Write(h, "three");  // each fault strikes once
  files.Close(h);
  EXPECT_EQ(dir.ReadFile("F.DAT"), "onethree");
  EXPECT_EQ(files.calls(DosCall::kWrite), 3);
  EXPECT_EQ(files.calls(DosCall::kCreate), 1);
  EXPECT_EQ(files.calls(DosCall::kRead), 0);
}

TEST(FaultyDosFilesTest, AFailedOpenIsReportedAndOpensNothing) {
  TempDir dir;
  dir.WriteFile("F.DAT", "x");
  TestDosFiles real(dir);
  FaultyDosFiles files(real);
  files.Add({DosCall::kOpen, 1, {4, DosOp::kOpen, 24}});
  DosHandle h;
  EXPECT_EQ(files.TryOpen("F.DAT", DosAccess::kRead, h).code, 4);
  EXPECT_FALSE(h.valid());
  EXPECT_EQ(files.TryOpen("F.DAT", DosAccess::kRead, h).code, 0);
  files.Close(h);
}

TEST(FaultyDosFilesTest, CutsTransfersShort) {
  TempDir dir;
  dir.WriteFile("IN.DAT", "0123456789");
  TestDosFiles real(dir);
  FaultyDosFiles files(real);
  // A short read that is no failure, a short read that is, and a disk that fills midway.
  files.Add({DosCall::kRead, 1, {}, 3});
  files.Add({DosCall::kRead, 2, {100, DosOp::kRead, 0}, 2});
  files.Add({DosCall::kWrite, 1, {101, DosOp::kWrite, 0}, 4});
  DosHandle in = files.Open("IN.DAT", DosAccess::kRead);
  std::string buf(8, '.');
  EXPECT_EQ(files.ReadSome(in, Bytes(buf)), 3u);
  EXPECT_EQ(buf.substr(0, 3), "012");
  try {
    files.ReadExact(in, Bytes(buf));
    ADD_FAILURE() << "no short read";
  } catch (const DosError& e) {
    EXPECT_EQ(e.code, 100);
  }
  DosHandle out = files.Create("OUT.DAT");
  try {
    files.Write(out, "abcdefgh");
    ADD_FAILURE() << "no full disk";
  } catch (const DosError& e) {
    EXPECT_EQ(e.code, 101);
  }
  files.Close(out);
  files.Close(in);
  EXPECT_EQ(dir.ReadFile("OUT.DAT"), "abcd");
}

TEST(FaultyDosFilesTest, FailedCloseAndCommitKeepTheirContracts) {
  TempDir dir;
  dir.WriteFile("LIST.DAT", "old");
  TestDosFiles real(dir);
  FaultyDosFiles files(real);
  files.Add({DosCall::kClose, 1, {162, DosOp::kClose, 5}});
  files.Add({DosCall::kCommitReplace, 1, {101, DosOp::kFlush, 5}});
  DosHandle list = files.Open("LIST.DAT", DosAccess::kReadWrite);
  ASSERT_TRUE(files.TryLock(list));
  EXPECT_THROW(files.Close(list), DosError);
  // The handle is gone all the same: another open file may take the lock.
  DosHandle again = files.Open("LIST.DAT", DosAccess::kReadWrite);
  EXPECT_TRUE(files.TryLock(again));
  DosHandle temp = files.BeginReplace(again, "LIST.DAT", "LIST.$$$");
  files.Write(temp, "new");
  EXPECT_THROW(files.CommitReplace(temp), DosError);
  EXPECT_EQ(dir.ReadFile("LIST.DAT"), "old");
  EXPECT_FALSE(dir.Exists("LIST.$$$"));
  files.Close(again);
}

}  // namespace
}  // namespace duskmire
