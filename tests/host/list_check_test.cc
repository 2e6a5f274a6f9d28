// What the report on LORD's list finds in it, on real files.
#include "host/list_check.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/scoped_handle.h"
#include "support/lord_files.h"
#include "support/scripted_device.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::EntryLines;
using testing::TempDir;
using testing::TestDosFiles;

// Puts a given text on disk as a real 3RDPARTY.DAT, has ExamineList read it through an open
// handle, and compares the counts it gives back. Examine builds a fresh directory, console and
// handle for each list, so no case sees another's file. Its locals go in reverse order: the handle
// before the files object it was opened through, and the directory last.
ListFindings Examine(const std::string& list, const char* igm = "C:\\BBS\\IGM\\") {
  TempDir dir;
  dir.WriteFile("3RDPARTY.DAT", list);
  TestDosFiles files(dir);
  ScriptedDevice device;
  Console con(device);
  ScopedHandle h(files, files.Open("3RDPARTY.DAT", DosAccess::kRead));
  return ExamineList(ConsoleWorkWatch(con), files, h.get(), igm);
}

TEST(ListCheckTest, CountsLinesAndEntriesAsLordReadsThem) {
  const std::string other = "C:\\OTHER\\OTHER.EXE /N*\r\n`2Another\r\n";
  struct Case {
    const char* what;
    std::string list;
    std::uint64_t lines, lone_lfs, entries, lone_commands;
    bool ctrl_z;
  };
  const std::string mine = EntryLines("C:\\BBS\\IGM\\");
  // Its path is not the one examined and no description line follows it, so it counts as a lone
  // command, not as an entry.
  const std::string old_command = "C:\\OLD\\DUSKMIRE.EXE /N* C:\\OLD\\";
  // With CR LF ends, the entry and `other` have two lines each, so two of both give 8 lines. An LF
  // alone is text: "a\nb\nc\n" stays one line with 3 lone LFs.
  const Case cases[] = {
      {"empty", "", 0, 0, 0, 0, false},
      {"another module alone", other, 2, 0, 0, 0, false},
      {"the entry twice among others", other + mine + other + mine, 8, 0, 2, 0, false},
      {"Unix line ends: one line", "a\nb\nc\n", 1, 3, 0, 0, false},
      {"the entry with Unix line ends",
       "C:\\BBS\\IGM\\DUSKMIRE.EXE /N* C:\\BBS\\IGM\\\n`2Explore the `0Duskmire`2!\n", 1, 2, 0, 1,
       false},
      {"a command line left by another IgmPath", other + old_command + "\r\n" + other, 5, 0, 0, 1,
       false},
      {"the last line such a one", other + old_command, 3, 0, 0, 1, false},
      {"the entry for another IgmPath is no lone command", EntryLines("C:\\OLD\\"), 2, 0, 0, 0,
       false},
      {"behind a Ctrl-Z nothing counts", other + "\x1A" + old_command + "\r\n", 2, 0, 0, 0, true},
      {"a long line holding the program", std::string(300, 'x') + "DUSKMIRE.EXE /N*\r\n", 1, 0, 0,
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ListFindings f = Examine(c.list);
    EXPECT_EQ(f.lines, c.lines);
    EXPECT_EQ(f.lone_lfs, c.lone_lfs);
    EXPECT_EQ(f.entries, c.entries);
    EXPECT_EQ(f.lone_command_count, c.lone_commands);
    EXPECT_EQ(f.ctrl_z, c.ctrl_z);
  }
}

TEST(ListCheckTest, NamesTheFirstLoneCommandLines) {
  std::string list;
  for (int i = 0; i < 12; ++i) list += "C:\\OLD" + std::to_string(i) + "\\DUSKMIRE.EXE /N*\r\n";
  const ListFindings f = Examine(list);
  EXPECT_EQ(f.lone_command_count, 12u);
  // Stops the test here on a wrong size, since the indexing below would otherwise run past the
  // end. The count above goes on to 12 though fewer lines may be kept.
  ASSERT_EQ(f.lone_commands.size(), kMaxLoneCommands);
  EXPECT_EQ(f.lone_commands[0].number, 1u);
  EXPECT_EQ(f.lone_commands[0].text, "C:\\OLD0\\DUSKMIRE.EXE /N*");
  EXPECT_EQ(f.lone_commands[7].number, 8u);
}

}  // namespace
}  // namespace duskmire
