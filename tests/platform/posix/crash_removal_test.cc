// The temporary file a crash removes: kept while armed, removed once, left alone once
// disarmed or re-armed for another name.
#include "platform/posix/crash_removal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::TempDir;

TEST(CrashRemovalTest, RemovesTheArmedFileOnceAndNothingElse) {
  TempDir dir;
  const int dir_fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir_fd, 0);
  dir.WriteFile("3RDPARTY.$$$", "new list");
  dir.WriteFile("OTHER.$$$", "another");
  crash_removal::Arm(dir_fd, "OTHER.$$$");
  crash_removal::Arm(dir_fd, "3RDPARTY.$$$");  // the later one counts
  crash_removal::RemoveNow();
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
  EXPECT_TRUE(dir.Exists("OTHER.$$$"));
  dir.WriteFile("3RDPARTY.$$$", "another run's");
  crash_removal::RemoveNow();  // once only
  EXPECT_TRUE(dir.Exists("3RDPARTY.$$$"));

  crash_removal::Arm(dir_fd, "3RDPARTY.$$$");
  crash_removal::Disarm();  // renamed into place
  crash_removal::RemoveNow();
  EXPECT_TRUE(dir.Exists("3RDPARTY.$$$"));

  crash_removal::Arm(dir_fd, std::string(300, 'x'));  // no such name fits: nothing kept
  crash_removal::RemoveNow();
  EXPECT_TRUE(dir.Exists("3RDPARTY.$$$"));
  EXPECT_TRUE(dir.Exists("OTHER.$$$"));
  close(dir_fd);
}

}  // namespace
}  // namespace duskmire
