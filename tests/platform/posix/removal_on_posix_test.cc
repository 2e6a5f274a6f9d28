// Removals on a POSIX file system where only POSIX shows what matters: spellings on disk,
// permission bits and owners, links as stale temporary files, and the real limits behind a
// full disk and too many open files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/uninstall.h"
#include "support/posix/file_limits.h"
#include "support/removal_run.h"
#include "support/screen_check.h"
#include "support/scripted_device.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::ScopedDescriptorLimit;
using testing::ScopedFileSizeLimit;
using testing::TempDir;
using testing::TestDosFiles;

using testing::Entry;
using testing::kDesc;
using testing::Removal;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The list as it was, and nothing left beside it.
void ExpectUnchanged(const TempDir& dir, const std::string& before, const char* note) {
  EXPECT_TRUE(dir.ReadFile("3RDPARTY.DAT") == before) << note << ": the list changed";
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << note;
}

TEST(RemovalOnPosixTest, WorksInTheLordDirectoryUnderItsSpellingOnDisk) {
  // The LORD directory and the list carry other letter cases on disk; the list keeps
  // its name, its permission bits and its owner, and no second spelling appears.
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "Lord").c_str(), 0755), 0);
  dir.WriteFile("Lord/3rdParty.dat", "keep\r\n" + Entry("C:\\IGM\\"));
  ASSERT_EQ(chmod((dir / "Lord/3rdParty.dat").c_str(), 0640), 0);
  // Only root may give a file away; then the new list must belong to the old one's owner.
  const bool give_away = geteuid() == 0;
  if (give_away) {
    ASSERT_EQ(chown((dir / "Lord/3rdParty.dat").c_str(), 4242, 4343), 0);
  }
  TestDosFiles files(dir);
  Removal removal;
  ASSERT_EQ(removal.Run(files, "LORD\\", "C:\\IGM\\").code, 0);
  EXPECT_EQ(dir.ReadFile("Lord/3rdParty.dat"), "keep\r\n");
  EXPECT_EQ(ModeOf(dir / "Lord/3rdParty.dat"), 0640u);
  struct stat st {};
  ASSERT_EQ(stat((dir / "Lord/3rdParty.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, give_away ? 4242u : geteuid());
  EXPECT_EQ(st.st_gid, give_away ? 4343u : getegid());
  EXPECT_FALSE(dir.Exists("Lord/3RDPARTY.DAT"));
  EXPECT_FALSE(dir.Exists("Lord/3RDPARTY.$$$"));
}

TEST(RemovalOnPosixTest, AStaleTemporaryFileIsReplacedNotFollowed) {
  const std::string before = "keep\r\n" + Entry("C:\\IGM\\");
  struct Case {
    const char* note;
    void (*plant)(const TempDir&);
  };
  const Case cases[] = {
      {"left-over file of an earlier run",
       [](const TempDir& d) { d.WriteFile("3RDPARTY.$$$", std::string(5000, 'z')); }},
      {"left-over file in another spelling",
       [](const TempDir& d) { d.WriteFile("3rdparty.$$$", "zzz"); }},
      {"link to a file elsewhere",
       [](const TempDir& d) {
         ASSERT_EQ(symlink((d / "elsewhere/precious").c_str(), (d / "3RDPARTY.$$$").c_str()), 0);
       }},
      {"link to a file that does not exist yet",
       [](const TempDir& d) {
         ASSERT_EQ(symlink((d / "elsewhere/new").c_str(), (d / "3RDPARTY.$$$").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
    dir.WriteFile("elsewhere/precious", "precious\r\n");
    dir.WriteFile("3RDPARTY.DAT", before);
    c.plant(dir);
    TestDosFiles files(dir);
    Removal removal;
    EXPECT_EQ(removal.Run(files, "", "C:\\IGM\\").code, 0) << c.note;
    EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), "keep\r\n") << c.note;
    EXPECT_EQ(dir.ReadFile("elsewhere/precious"), "precious\r\n") << c.note;
    EXPECT_FALSE(dir.Exists("elsewhere/new")) << c.note;
    EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << c.note;
    EXPECT_FALSE(dir.Exists("3rdparty.$$$")) << c.note;
  }
}

TEST(RemovalOnPosixTest, ReadOnlyListOrUnusableTemporaryNameStopsWithAccessDenied) {
  const std::string before = "keep\r\n" + Entry("C:\\IGM\\");
  struct Case {
    const char* note;
    void (*prepare)(const TempDir&);
    const char* survivor;  // a planted file that must stay as it was, or null
  };
  const Case cases[] = {
      {"read-only list",
       [](const TempDir& d) { ASSERT_EQ(chmod((d / "3RDPARTY.DAT").c_str(), 0444), 0); }, nullptr},
      {"read-only stale temporary file",
       [](const TempDir& d) {
         d.WriteFile("3RDPARTY.$$$", "old");
         ASSERT_EQ(chmod((d / "3RDPARTY.$$$").c_str(), 0444), 0);
       },
       "3RDPARTY.$$$"},
      {"a directory of the temporary name",
       [](const TempDir& d) {
         ASSERT_EQ(mkdir((d / "3RDPARTY.$$$").c_str(), 0755), 0);
         d.WriteFile("3RDPARTY.$$$/inside", "old");
       },
       "3RDPARTY.$$$/inside"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", before);
    c.prepare(dir);
    const mode_t mode = ModeOf(dir / "3RDPARTY.DAT");
    TestDosFiles files(dir);
    Removal removal;
    EXPECT_EQ(removal.Run(files, "", "C:\\IGM\\").code, dos_code::kAccessDenied) << c.note;
    EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), before) << c.note;
    EXPECT_EQ(ModeOf(dir / "3RDPARTY.DAT"), mode) << c.note;
    if (c.survivor != nullptr) {
      EXPECT_EQ(dir.ReadFile(c.survivor), "old") << c.note;
    } else {
      EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << c.note;
    }
  }
}

TEST(RemovalOnPosixTest, FullDiskStopsAndLeavesTheListAsItWas) {
  // The file size limit stands in for a full disk: the copy outgrows it part way through.
  std::string before;
  for (int i = 0; i < 5000; ++i) before += "line " + std::to_string(i) + " of another module\r\n";
  TempDir dir;
  dir.WriteFile("3RDPARTY.DAT", before);
  TestDosFiles files(dir);
  Removal removal;
  DosError e;
  {
    ScopedFileSizeLimit limit(64 * 1024 + 1000);
    e = removal.Run(files, "", "C:\\IGM\\");
  }
  EXPECT_EQ(e.code, dos_code::kDiskWrite);
  EXPECT_EQ(e.op, DosOp::kWrite);
  ExpectUnchanged(dir, before, "full disk");
}

TEST(RemovalOnPosixTest, TooManyOpenFilesStops) {
  // With the descriptor limit at the lowest free descriptor the list cannot be opened; one
  // above it, the list opens and the temporary file cannot. One removal runs unlimited
  // first: the sanitizer's first check of a dynamic type needs descriptors of its own.
  {
    TempDir warm;
    warm.WriteFile("3RDPARTY.DAT", "x\r\n");
    TestDosFiles files(warm);
    Removal removal;
    ASSERT_EQ(removal.Run(files, "", "C:\\IGM\\").code, 0);
  }
  for (int spare : {0, 1}) {
    const std::string before = "keep\r\n" + Entry("C:\\IGM\\");
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", before);
    TestDosFiles files(dir);
    Removal removal;
    DosError e;
    {
      ScopedDescriptorLimit limit(spare);
      e = removal.Run(files, "", "C:\\IGM\\");
    }
    EXPECT_EQ(e.code, dos_code::kTooManyOpenFiles) << "spare " << spare;
    ExpectUnchanged(dir, before, spare == 0 ? "list not opened" : "temporary file not made");
  }
}

}  // namespace
}  // namespace duskmire
