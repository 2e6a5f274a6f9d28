// Removing the module's entry from 3RDPARTY.DAT in a real directory: which lines go, which
// stay and how they are written, the failures with their codes, and the temporary file.
#include "host/uninstall.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/faulty_dos_files.h"
#include "support/removal_run.h"
#include "support/screen_check.h"
#include "support/scripted_device.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::CheckSpan;
using testing::DosCall;
using testing::FaultyDosFiles;
using testing::RowText;
using testing::Span;
using testing::TempDir;
using testing::TestDosFiles;

using testing::Entry;
using testing::kDesc;
using testing::Removal;

struct ListCase {
  const char* note;
  const char* igm;  // IgmPath at the time of the removal
  std::string before;
  std::string after;
};

TEST(UninstallModuleTest, LeavesOutTheEntryLinesAndKeepsTheRest) {
  const std::string igm = "C:\\BBS\\IGM\\";
  const std::string other = "C:\\LORD\\IGM\\XMAS.EXE\r\n`2Visit the `0Christmas tree\r\n";
  const std::string other2 = "D:\\DOORS\\CAVE.BAT\r\n`%The cave\r\n";
  const std::string long_kept(300, 'L');
  const ListCase cases[] = {
      {"entry between other modules", "C:\\BBS\\IGM\\", other + Entry(igm) + other2,
       other + other2},
      {"installed twice, both go", "C:\\BBS\\IGM\\", Entry(igm) + other + Entry(igm), other},
      {"no entry: rewritten as it was", "C:\\BBS\\IGM\\", other + other2, other + other2},
      {"IgmPath changed since: the old command line stays", "C:\\NEW\\", other + Entry(igm),
       other + igm + "DUSKMIRE.EXE /N* " + igm + "\r\n"},
      {"IgmPath changed in letter case only", "c:\\bbs\\igm\\", Entry(igm),
       igm + "DUSKMIRE.EXE /N* " + igm + "\r\n"},
      {"empty IgmPath: every command line of the program goes", "",
       Entry(igm) + Entry("D:\\ELSE\\") + Entry("") + other, other},
      {"command text anywhere in another module's line", "C:\\BBS\\IGM\\",
       "REM C:\\BBS\\IGM\\DUSKMIRE.EXE /N*\r\n" + other, other},
      {"description anywhere in another module's line", "C:\\BBS\\IGM\\",
       "see " + kDesc + " too\r\n" + other, other},
      {"case and blanks count", "C:\\BBS\\IGM\\",
       "C:\\BBS\\IGM\\duskmire.exe /N*\r\nC:\\BBS\\IGM\\DUSKMIRE.EXE  /N*\r\n`2explore the "
       "`0Duskmire`2!\r\n",
       "C:\\BBS\\IGM\\duskmire.exe /N*\r\nC:\\BBS\\IGM\\DUSKMIRE.EXE  /N*\r\n`2explore the "
       "`0Duskmire`2!\r\n"},
      {"command text split over two lines is no match", "C:\\BBS\\IGM\\",
       "C:\\BBS\\IGM\\DUSKMIRE\r\n.EXE /N*\r\n", "C:\\BBS\\IGM\\DUSKMIRE\r\n.EXE /N*\r\n"},
      {"empty lines stay", "C:\\BBS\\IGM\\", "\r\n" + Entry(igm) + "\r\n\r\nx\r\n",
       "\r\n\r\n\r\nx\r\n"},
      {"last line without line end gets one", "C:\\BBS\\IGM\\", Entry(igm) + "last", "last\r\n"},
      {"entry's last line without line end", "C:\\BBS\\IGM\\", other + igm + "DUSKMIRE.EXE /N*",
       other},
      {"lone CR ends a line and becomes CR LF", "C:\\BBS\\IGM\\", "a\rb\r" + Entry(igm),
       "a\r\nb\r\n"},
      {"LF without CR ends a line and becomes CR LF", "C:\\BBS\\IGM\\", "a\nb\r\n", "a\r\nb\r\n"},
      {"a list saved with Unix line ends loses only the entry", "C:\\BBS\\IGM\\",
       "C:\\LORD\\IGM\\XMAS.EXE\n`2Visit the `0Christmas tree\n" + igm + "DUSKMIRE.EXE /N* " + igm +
           "\n" + kDesc + "\nD:\\DOORS\\CAVE.BAT\n`%The cave\n",
       other + other2},
      {"LF and CR LF mixed", "C:\\BBS\\IGM\\", "a\n" + Entry(igm) + "b\n\r\nc",
       "a\r\nb\r\n\r\nc\r\n"},
      {"nothing behind a Ctrl-Z is carried", "C:\\BBS\\IGM\\", other + "\x1A" + "rubbish\r\nmore",
       other},
      {"Ctrl-Z inside a line cuts it there", "C:\\BBS\\IGM\\",
       "abc\x1A"
       "def\r\n",
       "abc\r\n"},
      {"only the entry: an empty list", "C:\\BBS\\IGM\\", Entry(igm), ""},
      {"empty list stays empty", "C:\\BBS\\IGM\\", "", ""},
      {"only a Ctrl-Z: an empty list", "C:\\BBS\\IGM\\", "\x1A", ""},
      {"a line over 255 characters is carried whole", "C:\\BBS\\IGM\\",
       long_kept + "\r\n" + Entry(igm), long_kept + "\r\n"},
      // A DOS reader holds a line's first 255 characters: only a text wholly within them
      // counts, and a longer line is carried whole, whatever its further characters hold.
      {"a search text at character 260 is not seen", "C:\\BBS\\IGM\\",
       std::string(259, 'L') + kDesc + "\r\nx\r\n", std::string(259, 'L') + kDesc + "\r\nx\r\n"},
      {"a search text straddling character 255 is not seen", "C:\\BBS\\IGM\\",
       std::string(250, 'L') + kDesc + "\r\n", std::string(250, 'L') + kDesc + "\r\n"},
      {"a search text at character 200 is seen", "C:\\BBS\\IGM\\",
       std::string(199, 'L') + kDesc + std::string(100, 'L') + "\r\nx\r\n", "x\r\n"},
      {"a search text ending at character 255 is seen", "C:\\BBS\\IGM\\",
       "x\n" + std::string(255 - kDesc.size(), 'L') + kDesc + "\r\n", "x\r\n"},
      {"the long line of another module, the entry behind it", "C:\\BBS\\IGM\\",
       std::string(280, 'L') + kDesc + "\r\n" + Entry(igm), std::string(280, 'L') + kDesc + "\r\n"},
  };
  for (const ListCase& c : cases) {
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", c.before);
    TestDosFiles files(dir);
    Removal removal;
    DosError e = removal.Run(files, "", c.igm);
    EXPECT_EQ(e.code, 0) << c.note;
    EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), c.after) << c.note;
    EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << c.note;
  }
}

TEST(UninstallModuleTest, LinesBeyondTheBufferAreJudgedByTheirStartAndCarriedWhole) {
  // The copy reads 64 KiB at a time: these lines outgrow it. A text at the far end of a long
  // line or across the boundary of a block is not seen; one in a long line's first 255
  // characters is, and the whole line goes.
  constexpr std::size_t kBlock = 64 * 1024;
  const std::string igm = "C:\\IGM\\";
  const std::string kept_long(3 * kBlock + 11, 'k');
  const std::string kept_text_at_end = std::string(2 * kBlock, 'd') + kDesc;
  // The first line takes 100 bytes with its CR LF, so this line starts at offset 100 and
  // its copy of the command text runs over offset kBlock.
  const std::string straddle =
      std::string(kBlock - 100 - 5, 's') + igm + "DUSKMIRE.EXE /N*" + std::string(50, 's');
  const std::string dropped_long = "x" + kDesc + std::string(2 * kBlock, 'g');
  const std::string first(98, 'f');
  const std::string before = first + "\r\n" + straddle + "\r\n" + kept_long + "\r\n" +
                             kept_text_at_end + "\n" + dropped_long + "\r\n" + Entry(igm) + "tail";
  const std::string after =
      first + "\r\n" + straddle + "\r\n" + kept_long + "\r\n" + kept_text_at_end + "\r\ntail\r\n";
  TempDir dir;
  dir.WriteFile("3RDPARTY.DAT", before);
  TestDosFiles files(dir);
  Removal removal;
  EXPECT_EQ(removal.Run(files, "", Text(igm)).code, 0);
  const std::string got = dir.ReadFile("3RDPARTY.DAT");
  EXPECT_EQ(got.size(), after.size());
  EXPECT_TRUE(got == after) << "the new list differs";
}

TEST(UninstallModuleTest, ShowsTheStatusAndPausesAfterTheMenu) {
  TempDir dir;
  dir.WriteFile("3RDPARTY.DAT", Entry("C:\\IGM\\"));
  TestDosFiles files(dir);
  Removal removal;
  removal.con.TextAttr = 0x02;
  removal.con.ClearScreen();
  removal.con.Write("menu");  // the cursor stands behind the menu's last row
  ASSERT_EQ(removal.Run(files, "", "C:\\IGM\\").code, 0);
  const Screen& s = removal.con.screen();
  EXPECT_EQ(RowText(s, 1), "menu");
  EXPECT_EQ(RowText(s, 2), "  Removing from 3RDPARTY.DAT file...  Done!");
  EXPECT_EQ(CheckSpan(s, {3, 2, "Removing from ", 0x02}), "");
  EXPECT_EQ(CheckSpan(s, {17, 2, "3RDPARTY.DAT", 0x0A}), "");
  EXPECT_EQ(CheckSpan(s, {29, 2, " file...", 0x02}), "");
  EXPECT_EQ(CheckSpan(s, {39, 2, "Done!", 0x0F}), "");
  EXPECT_EQ(RowText(s, 3), "");
  EXPECT_EQ(RowText(s, 4), "  Removal Complete!");
  EXPECT_EQ(CheckSpan(s, {3, 4, "Removal Complete!", 0x0F}), "");
  // The pause took the key and wiped its prompt; the key stays waiting for the menu.
  EXPECT_EQ(RowText(s, 6), "");
  EXPECT_EQ(s.cursor_row, 6);
  EXPECT_EQ(s.cursor_col, 1);
  EXPECT_EQ(removal.device.keys_left(), 1u);
}

TEST(UninstallModuleTest, MissingListOrDirectoryStops) {
  struct Case {
    const char* note;
    const char* lord;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"no list in the directory", "", dos_code::kFileNotFound},
      {"no such directory", "NOWHERE\\", dos_code::kPathNotFound},
      {"a file where the directory should be", "FILE\\", dos_code::kPathNotFound},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.WriteFile("FILE", "x");
    TestDosFiles files(dir);
    Removal removal;
    DosError e = removal.Run(files, c.lord, "C:\\IGM\\");
    EXPECT_EQ(e.code, c.code) << c.note;
    EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << c.note;
    EXPECT_FALSE(dir.Exists("3RDPARTY.DAT")) << c.note;
    // The status line is on the screen; the end of the routine is not.
    EXPECT_EQ(RowText(removal.con.screen(), 2), "  Removing from 3RDPARTY.DAT file...") << c.note;
    EXPECT_EQ(removal.device.keys_left(), 1u) << c.note;
  }
}

TEST(UninstallModuleTest, FileFaultsStopWithTheirCodes) {
  // The faults that no permission bit or limit gives, each at one call of the run.
  struct Case {
    const char* note;
    DosCall call;
    int nth;  // 1 for the first such call
    DosError error;
    bool replaced;  // the failure came after the new list took the old one's place
  };
  const Case cases[] = {
      {"first read", DosCall::kRead, 1, {dos_code::kReadFault, DosOp::kRead, EIO}, false},
      {"a later read", DosCall::kRead, 3, {dos_code::kReadFault, DosOp::kRead, EIO}, false},
      {"a write", DosCall::kWrite, 2, {dos_code::kWriteFault, DosOp::kWrite, EIO}, false},
      {"a write on a full disk",
       DosCall::kWrite,
       1,
       {dos_code::kDiskWrite, DosOp::kWrite, ENOSPC},
       false},
      {"flushing the copy",
       DosCall::kCommitReplace,
       1,
       {dos_code::kDiskWrite, DosOp::kFlush, EIO},
       false},
      {"closing the copy",
       DosCall::kCommitReplace,
       1,
       {dos_code::kGeneralFailure, DosOp::kClose, EIO},
       false},
      {"the rename",
       DosCall::kCommitReplace,
       1,
       {dos_code::kGeneralFailure, DosOp::kReplace, EIO},
       false},
      {"write-protected disk",
       DosCall::kBeginReplace,
       1,
       {dos_code::kWriteProtected, DosOp::kCreate, EROFS},
       false},
      {"the list's length",
       DosCall::kSize,
       1,
       {dos_code::kGeneralFailure, DosOp::kSize, EIO},
       false},
      {"the list's lock",
       DosCall::kLock,
       1,
       {dos_code::kGeneralFailure, DosOp::kLock, ENOLCK},
       false},
      // The old list is let go once the new one is in place: its failing close comes too
      // late to keep the old list.
      {"closing the old list",
       DosCall::kClose,
       1,
       {dos_code::kGeneralFailure, DosOp::kClose, EIO},
       true},
  };
  // Big enough for several reads and writes of the copy's 64 KiB blocks.
  std::string before;
  std::string after;
  for (int i = 0; i < 20000; ++i) {
    before += "line " + std::to_string(i) + "\r\n";
    after += "line " + std::to_string(i) + "\r\n";
    if (i % 1000 == 0) before += Entry("C:\\IGM\\");
  }
  for (const Case& c : cases) {
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", before);
    TestDosFiles real(dir);
    FaultyDosFiles files(real);
    files.Add({c.call, c.nth, c.error});
    Removal removal;
    DosError e = removal.Run(files, "", "C:\\IGM\\");
    EXPECT_EQ(e.code, c.error.code) << c.note;
    EXPECT_EQ(e.op, c.error.op) << c.note;
    EXPECT_EQ(e.detail, c.error.detail) << c.note;
    EXPECT_GE(files.calls(c.call), c.nth) << c.note << ": the faulty call was never made";
    EXPECT_TRUE(dir.ReadFile("3RDPARTY.DAT") == (c.replaced ? after : before)) << c.note;
    EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << c.note;
  }
}

}  // namespace
}  // namespace duskmire
