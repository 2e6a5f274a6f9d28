// DOSBox itself says what its DOS programs see: the names it gives a directory's entries
// (the program must reach the same entry by each of them), and the list the program wrote
// through a drive that DOSBox's own configuration mounts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/dos_path.h"
#include "support/lord_files.h"
#include "support/posix/dosbox_run.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::DirEntries;
using testing::HaveDosbox;
using testing::RunDosbox;
using testing::TempDir;

// Entries whose names are no 8.3 names in every way DOSBox makes one up: blanks, long
// names sharing a prefix (more than nine of one), several dots, long extensions, leading
// dots, lower case; and some it keeps. Files are told apart by their sizes, directories by
// the size of the one file each holds.
const std::vector<std::string> kFiles = {
    "Long Lord Game",   "LONGLORDX", "longlord",      "has space.txt",
    "readme.markdown",  ".hidden",   "a.b.c",         "lower.txt",
    "my.file.name.txt", "ab+cd",     "verylongname.", "Lord Data.Dat",
};
const std::vector<std::string> kDirectories = {"Long Lord Game 2", "Long Lord Dir",
                                               "verylongdirectory", "lord"};

TEST(DosboxOracleTest, EveryNameDosboxGivesReachesTheSameEntry) {
  if (!HaveDosbox()) GTEST_SKIP() << "dosbox is not installed (tools/install-deps installs it)";
  TempDir home, c;
  std::map<long, std::string> by_size;  // file size -> host entry (a directory's: its file's)
  std::vector<std::string> files = kFiles;
  for (int i = 1; i <= 12; ++i) files.push_back("Longname file " + std::to_string(i) + ".txt");
  long size = 1;
  for (const std::string& f : files) {
    c.WriteFile(f, std::string(static_cast<std::size_t>(size), 'x'));
    by_size[size++] = f;
  }
  for (const std::string& d : kDirectories) {
    c.MakeDir(d);
    c.WriteFile(d + "/ID", std::string(static_cast<std::size_t>(size), 'x'));
    by_size[size++] = d;
  }

  const testing::DosboxRun root = RunDosbox(home.path(), {{'C', c.path()}}, {"dir C:\\"});
  ASSERT_TRUE(root.ok) << root.log;
  const auto entries = DirEntries(root.outputs[0]);
  ASSERT_EQ(entries.size(), files.size() + kDirectories.size()) << root.outputs[0];
  std::vector<std::string> dir_commands;
  std::vector<std::string> dir_names;
  for (const auto& [name, bytes] : entries) {
    if (bytes < 0) {
      dir_names.push_back(name);
      dir_commands.push_back("dir C:\\" + name);
    }
  }
  const testing::DosboxRun dirs = RunDosbox(home.path(), {{'C', c.path()}}, dir_commands);
  ASSERT_TRUE(dirs.ok) << dirs.log;

  const DriveMap drives({{'C', c.path()}});
  std::string seen;  // for a failure's message: what DOSBox called each entry
  int made_up = 0;
  for (const auto& [name, bytes] : entries) {
    long id = bytes;
    std::string dos_path = "C:\\" + name;
    if (bytes < 0) {
      const std::size_t i = static_cast<std::size_t>(
          std::find(dir_names.begin(), dir_names.end(), name) - dir_names.begin());
      const auto inside = DirEntries(dirs.outputs[i]);
      ASSERT_EQ(inside.size(), 1u) << name << ":\n" << dirs.outputs[i];
      id = inside[0].second;
      dos_path += "\\ID";
    }
    ASSERT_EQ(by_size.count(id), 1u) << name;
    const std::string& entry = by_size[id];
    seen += name + " = \"" + entry + "\"\n";
    if (name.find('~') != std::string::npos) ++made_up;
    const NativePath r = ResolveDosPath(dos_path, "/", drives);
    EXPECT_TRUE(r.name_exists) << dos_path << " (DOSBox's name of \"" << entry << "\")";
    EXPECT_EQ(r.Full(), bytes < 0 ? c / entry + "/ID" : c / entry)
        << dos_path << " (DOSBox's name of \"" << entry << "\")\n"
        << seen;
    // The way back gives DOSBox's name too.
    EXPECT_EQ(NativeToDosPath(c / entry, drives), "C:\\" + name) << entry;
  }
  EXPECT_GE(made_up, 20) << seen;
}

// Done as a sysop would: drive C in DOSBox's own configuration, no variable; the program
// installs the module, and DOSBox, started on the same configuration, shows the entry.
TEST(DosboxOracleTest, TheUsersDosboxConfigurationMapsTheDrives) {
  if (!HaveDosbox()) GTEST_SKIP() << "dosbox is not installed (tools/install-deps installs it)";
  TempDir home, bbs;
  home.MakeDir(".dosbox");
  home.WriteFile(".dosbox/dosbox-0.74-3.conf", "[autoexec]\nmount c \"" + bbs.path() + "\"\n");
  bbs.MakeDir("LORD");
  bbs.MakeDir("IGM");
  bbs.WriteFile("LORD/3RDPARTY.DAT", "C:\\OTHER\\OTHER.EXE\r\n`2Another module\r\n");
  bbs.WriteFile("IGM/DUSKMIRE.DAT", testing::ConfigRecord("C:\\IGM\\", "C:\\LORD\\"));
  testing::PtyOptions o;
  o.cwd = bbs / "IGM";
  o.env = {{"HOME", home.path()}};
  const testing::PtyResult r = testing::RunOnPty(o, {"I", "N", " ", "Q"});
  ASSERT_EQ(r.exit_code, 0) << r.output.substr(r.output.size() > 400 ? r.output.size() - 400 : 0);

  const testing::DosboxRun run = RunDosbox(home.path(), {}, {"type C:\\LORD\\3RDPARTY.DAT"});
  ASSERT_TRUE(run.ok) << run.log;
  EXPECT_EQ(run.outputs[0],
            "C:\\OTHER\\OTHER.EXE\r\n`2Another module\r\n" + testing::EntryLines("C:\\IGM\\"))
      << run.log;
}

}  // namespace
}  // namespace duskmire
