// The removal's hold on the old list on a POSIX file system, where a file that another
// writer has open can be renamed over: the lock of the old list stays with the removal until
// it is finished with it.
#include <gtest/gtest.h>

#include "host/list_removal.h"
#include "support/removal_run.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::Entry;
using testing::TempDir;
using testing::TestDosFiles;

constexpr const char* kIgm = "C:\\IGM\\";

TEST(ListRemovalTest, TheOldListStaysLockedUntilFinish) {
  TempDir dir;
  dir.WriteFile("3RDPARTY.DAT", Entry(kIgm) + "keep\r\n");
  TestDosFiles files(dir);
  // Another writer that opened the list before the removal began, and waits for its lock.
  TestDosFiles other(dir);
  DosHandle old = other.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
  const WorkWatch watch{.wait = [](unsigned) {}, .check_break = [] {}, .progress = {}};
  ListRemoval removal(watch, files, "", kIgm);
  const RemovalOutcome outcome = removal.Run(RemovalRewrite::kOnlyWhenChanged);
  EXPECT_TRUE(outcome.replaced);
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), "keep\r\n") << "the new list is in place";
  EXPECT_FALSE(other.TryLock(old)) << "the old list's lock went before Finish";
  removal.Finish();
  ASSERT_TRUE(other.TryLock(old));
  // Once it has the lock, the name no longer names its file: it opens the name again.
  EXPECT_FALSE(other.StillNames(old, "3RDPARTY.DAT"));
  other.Close(old);
}

}  // namespace
}  // namespace duskmire
