// DOS paths onto a real directory tree: letter case, drives, the current drive's root.
#include "platform/posix/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::TempDir;

void MakeDir(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// A drive tree: <tmp>/c with bbs/Lord/3rdparty.dat, and <tmp>/d empty.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDir(tmp_ / "c");
    MakeDir(tmp_ / "c/bbs");
    MakeDir(tmp_ / "c/bbs/Lord");
    tmp_.WriteFile("c/bbs/Lord/3rdparty.dat", "list");
    MakeDir(tmp_ / "d");
    drives_ = {{'C', tmp_ / "c"}, {'D', tmp_ / "d"}};
  }
  NativePath Resolve(std::string_view dos, const std::string& cwd) {
    return ResolveDosPath(dos, cwd, drives_);
  }
  TempDir tmp_;
  std::map<char, std::string> drives_;
};

TEST_F(DosPathTest, ResolvesEveryPartIgnoringCase) {
  struct Case {
    const char* dos;
    const char* cwd;   // inside the temporary directory
    const char* want;  // path of the result, inside the temporary directory
    bool name_exists;
  };
  const Case cases[] = {
      {"C:\\BBS\\LORD\\3RDPARTY.DAT", "", "c/bbs/Lord/3rdparty.dat", true},
      {"c:/bbs/lord/3RDparty.dat", "", "c/bbs/Lord/3rdparty.dat", true},  // "/" and lower case
      {"C:\\\\BBS\\LORD\\\\3RDPARTY.DAT", "", "c/bbs/Lord/3rdparty.dat", true},  // doubled "\"
      {"C:\\BBS\\LORD\\LOGNOW.TXT", "", "c/bbs/Lord/LOGNOW.TXT", false},         // new: as given
      {"3RDPARTY.DAT", "c/bbs/Lord", "c/bbs/Lord/3rdparty.dat", true},           // relative
      {"LORD\\3RDPARTY.DAT", "c/bbs", "c/bbs/Lord/3rdparty.dat", true},
      {"..\\LORD\\3RDPARTY.DAT", "c/bbs/Lord", "c/bbs/Lord/3rdparty.dat", true},  // by the text
      {"\\BBS\\LORD\\3RDPARTY.DAT", "c/bbs", "c/bbs/Lord/3rdparty.dat", true},    // current drive
      {"C:3RDPARTY.DAT", "c/bbs/Lord", "c/bbs/Lord/3rdparty.dat", true},  // drive's current dir
      {"C:BBS", "d", "c/bbs", true},  // another drive's current dir is its root
      {"D:\\NEW.DAT", "c/bbs", "d/NEW.DAT", false},
  };
  for (const Case& c : cases) {
    NativePath r = Resolve(c.dos, tmp_ / c.cwd);
    EXPECT_EQ(r.error, 0) << c.dos;
    EXPECT_EQ(r.Full(), tmp_ / c.want) << c.dos;
    EXPECT_TRUE(r.dir_exists) << c.dos;
    EXPECT_EQ(r.name_exists, c.name_exists) << c.dos;
  }
}

TEST_F(DosPathTest, MissingDirectoryIsReportedAndLaterPartsKeepTheirSpelling) {
  NativePath r = Resolve("C:\\BBS\\NOPE\\Sub\\FILE.DAT", tmp_.path());
  EXPECT_EQ(r.error, 0);
  EXPECT_FALSE(r.dir_exists);
  EXPECT_FALSE(r.name_exists);
  EXPECT_EQ(r.Full(), tmp_ / "c/bbs/NOPE/Sub/FILE.DAT");

  // A file where a directory is expected is no directory either.
  NativePath through_file = Resolve("C:\\BBS\\LORD\\3RDPARTY.DAT\\X", tmp_.path());
  EXPECT_FALSE(through_file.dir_exists);
}

// ".." goes up by the path's text and never above the drive's root, wherever the path starts;
// a link inside the drive is still followed.
TEST_F(DosPathTest, DotDotStopsAtTheDrivesRoot) {
  tmp_.WriteFile("3RDPARTY.DAT", "another list, above drive C:");
  MakeDir(tmp_ / "outside");
  tmp_.WriteFile("outside/LINKED.DAT", "");
  ASSERT_EQ(symlink("../outside", (tmp_ / "c/link").c_str()), 0);
  struct Case {
    const char* dos;
    const char* cwd;   // inside the temporary directory
    const char* want;  // the result, inside the temporary directory
  };
  const Case cases[] = {
      {"C:\\..\\3RDPARTY.DAT", "", "c/3RDPARTY.DAT"},
      {"C:\\..\\..\\..\\3RDPARTY.DAT", "", "c/3RDPARTY.DAT"},
      {"C:/../3RDPARTY.DAT", "", "c/3RDPARTY.DAT"},
      {"C:\\BBS\\..\\..\\3RDPARTY.DAT", "", "c/3RDPARTY.DAT"},
      {"C:\\BBS\\.\\LORD\\..\\LORD\\3RDPARTY.DAT", "", "c/bbs/Lord/3rdparty.dat"},
      {"\\..\\3RDPARTY.DAT", "c/bbs", "c/3RDPARTY.DAT"},
      {"..\\..\\..\\..\\3RDPARTY.DAT", "c/bbs/Lord", "c/3RDPARTY.DAT"},
      {"..\\3RDPARTY.DAT", "c/bbs/Lord", "c/bbs/3RDPARTY.DAT"},
      {"C:..\\..\\..\\3RDPARTY.DAT", "c/bbs", "c/3RDPARTY.DAT"},
      {"D:\\..\\C\\BBS", "", "d/C/BBS"},
      {"C:\\LINK\\LINKED.DAT", "", "c/link/LINKED.DAT"},     // followed, as DOSBox does
      {"C:\\LINK\\..\\3RDPARTY.DAT", "", "c/3RDPARTY.DAT"},  // by the text, not the link
  };
  for (const Case& c : cases) {
    NativePath r = Resolve(c.dos, tmp_ / c.cwd);
    EXPECT_EQ(r.error, 0) << c.dos;
    EXPECT_EQ(r.Full(), tmp_ / c.want) << c.dos;
  }
  EXPECT_TRUE(Resolve("C:\\LINK\\LINKED.DAT", tmp_.path()).name_exists);
  EXPECT_FALSE(Resolve("C:\\..\\3RDPARTY.DAT", tmp_.path()).name_exists);

  // A path that ends in ".." or "." names a directory, never a file.
  for (const char* dos : {"C:\\BBS\\..", "C:\\BBS\\.", "C:\\.."}) {
    EXPECT_TRUE(Resolve(dos, tmp_.path()).name.empty()) << dos;
  }
  // Off every drive, the system's root is the root.
  const NativePath off = Resolve("..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\X", tmp_.path());
  EXPECT_EQ(off.Full(), "/X");
}

TEST_F(DosPathTest, UnmappedDriveIsPathNotFound) {
  for (const char* dos : {"E:\\FILE.DAT", "e:FILE.DAT", "Z:"}) {
    EXPECT_EQ(Resolve(dos, tmp_.path()).error, 3) << dos;
  }
}

TEST_F(DosPathTest, LeadingBackslashOutsideEveryDriveIsTheSystemRoot) {
  NativePath r = Resolve("\\TMP", tmp_.path());  // tmp_ itself lies on no drive
  EXPECT_EQ(r.dir, "/");
  EXPECT_EQ(r.error, 0);
}

TEST_F(DosPathTest, NamesDifferingOnlyInCasePickByAFixedRule) {
  struct Case {
    std::vector<const char*> entries;
    const char* asked;
    const char* want;
  };
  const Case cases[] = {
      {{"news.txt", "NEWS.TXT", "News.txt"}, "NEWS.TXT", "NEWS.TXT"},  // exact spelling
      {{"news.txt", "News.txt", "nEWS.txt"}, "NEWS.TXT", "News.txt"},  // first in byte order
      {{"news.txt", "News.txt"}, "news.TXT", "News.txt"},
      {{"other.txt"}, "NEWS.TXT", nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* e : c.entries) dir.WriteFile(e, e);
    auto found = FindEntry(dir.path(), c.asked);
    if (c.want == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.asked;
    } else {
      EXPECT_EQ(found.value_or("(none)"), c.want) << c.asked;
    }
  }
}

// DOSBox's made-up names reach the entries DOSBox gives them (the names themselves are
// checked against DOSBox in dosbox_oracle_test), and spelled names still come first.
TEST_F(DosPathTest, DosboxShortNamesReachTheirEntries) {
  MakeDir(tmp_ / "c/Long Lord Game");
  tmp_.WriteFile("c/Long Lord Game/3RDPARTY.DAT", "");
  MakeDir(tmp_ / "c/longlo~9");  // an entry that spells a made-up name is itself
  NativePath r = Resolve("C:\\LONGLO~1\\3RDPARTY.DAT", tmp_.path());
  EXPECT_TRUE(r.name_exists);
  EXPECT_EQ(r.Full(), tmp_ / "c/Long Lord Game/3RDPARTY.DAT");
  EXPECT_EQ(Resolve("C:\\LONGLO~9", tmp_.path()).Full(), tmp_ / "c/longlo~9");
  EXPECT_FALSE(Resolve("C:\\LONGLO~2\\3RDPARTY.DAT", tmp_.path()).dir_exists);
  // The way back: the DOS path of a directory with a long name is DOSBox's.
  EXPECT_EQ(NativeToDosPath(tmp_ / "c/Long Lord Game", drives_), "C:\\LONGLO~1");
  EXPECT_EQ(NativeToDosPath(tmp_ / "c", drives_), "C:\\");
}

TEST_F(DosPathTest, NativePathBecomesAnUpperCaseDosPath) {
  tmp_.WriteFile("c/bbs/duskmire-setup", "");
  tmp_.WriteFile("d/prog", "");
  tmp_.WriteFile("elsewhere", "");
  ASSERT_EQ(symlink((tmp_ / "c/bbs").c_str(), (tmp_ / "link").c_str()), 0);
  std::map<char, std::string> nested = drives_;
  nested['E'] = tmp_ / "c/bbs/Lord";
  tmp_.WriteFile("c/bbs/Lord/x.exe", "");
  struct Case {
    std::string native;
    std::map<char, std::string> drives;
    std::string want;
  };
  const Case cases[] = {
      {tmp_ / "c/bbs/duskmire-setup", drives_, "C:\\BBS\\DUSKMI~1"},
      {tmp_ / "d/prog", drives_, "D:\\PROG"},
      {tmp_ / "link/duskmire-setup", drives_, "C:\\BBS\\DUSKMI~1"},  // through a link
      {tmp_ / "elsewhere", drives_, ""},                             // on no drive
      {tmp_ / "c/bbs/Lord/x.exe", nested, "E:\\X.EXE"},              // innermost drive
      {"/etc/hostname", {{'C', "/"}}, "C:\\ETC\\HOSTNAME"},          // root as a drive
      {"", drives_, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeToDosPath(c.native, c.drives), c.want) << c.native;
}

}  // namespace
}  // namespace duskmire
