// Key I's work on the console model and a real directory: the entry and the news lines byte
// for byte, the announcement question, what the screen shows, and the stops on file faults.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/install.h"
#include "support/faulty_dos_files.h"
#include "support/screen_check.h"
#include "support/scripted_device.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"
#include "support/typing_device.h"

namespace duskmire {
namespace {

using testing::CheckSpan;
using testing::DosCall;
using testing::FaultyDosFiles;
using testing::RowText;
using testing::Span;
using testing::TempDir;
using testing::TestDosFiles;

const std::string kNews =
    "`2  A scream is heard in the faint distance.  It is followed by total\r\n"
    "`2  silence.  Someone has been lost in the `0Duskmire`2!!!\r\n"
    "`." +
    std::string(32, ' ') + "`2-`0=`2-`0=`2-`0=`2-" + std::string(22, ' ') + "\r\n";

const std::string kEntry =
    "C:\\BBS\\IGM\\DUSKMIRE.EXE /N* C:\\BBS\\IGM\\\r\n`2Explore the `0Duskmire`2!\r\n";

constexpr const char* kPrompt = "  Would you like Duskmire to be announed?  [Y/n] : ";
constexpr int kEchoCol = 52;  // the answer's echo stands right behind the prompt

// A LORD directory C:\LORD\ inside a real temporary directory, a fresh console on a
// scripted keyboard, and the DOS file services over both.
struct Lord {
  TempDir root;
  TestDosFiles files{root};
  ScriptedDevice keys;
  Console con{keys};

  Lord() {
    root.MakeDir("LORD");
    con.TextAttr = 0x02;  // as the menu leaves it
    con.ClearScreen();
  }
  void Put(std::string_view name, std::string_view bytes) { root.WriteFile(name, bytes); }
  std::string Get(std::string_view name) { return root.ReadFile(name); }
  // How many times the announcement question was put.
  int Prompts() {
    int n = 0;
    // Rows lose their trailing blanks, and an Enter echoes as no character at all.
    const std::string_view bare = std::string_view(kPrompt).substr(0, 50);
    for (int row = 1; row <= kRows; ++row) n += RowText(con.screen(), row).starts_with(bare);
    return n;
  }
  bool Shows(std::string_view text) {
    for (int row = 1; row <= kRows; ++row) {
      if (RowText(con.screen(), row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

struct BytesCase {
  const char* note;
  const char* igm_path;
  const char* answer;  // typed key by key when the program waits
  std::string list_before, news_before;
  std::string list_after, news_after;
};

TEST(InstallModuleTest, WritesTheEntryAndTheNewsByteForByte) {
  const std::string other = "C:\\LORD\\IGM\\BARAK.EXE /N* C:\\LORD\\IGM\\\r\n`2Visit `0Barak\r\n";
  const BytesCase cases[] = {
      {"announced", "C:\\BBS\\IGM\\", "Y", other, "`2  Day 1\r\n", other + kEntry,
       "`2  Day 1\r\n" + kNews},
      {"not announced", "C:\\BBS\\IGM\\", "N", other, "`2  Day 1\r\n", other + kEntry,
       "`2  Day 1\r\n"},
      {"empty files", "C:\\BBS\\IGM\\", "Y", "", "", kEntry, kNews},
      {"Ctrl-Z at the ends", "C:\\BBS\\IGM\\", "Y", other + "\x1A", "`2  Day 1\r\n\x1A\x1A old",
       other + kEntry, "`2  Day 1\r\n" + kNews},
      {"unended last lines", "C:\\BBS\\IGM\\", "Y", "x.exe", "`2  Day 1", "x.exe\r\n" + kEntry,
       "`2  Day 1\r\n" + kNews},
      {"empty IgmPath", "", "N", "", "", "DUSKMIRE.EXE /N* \r\n`2Explore the `0Duskmire`2!\r\n",
       ""},
      {"IgmPath as stored, letter case and all", "d:\\Igm\\", "N", "", "",
       "d:\\Igm\\DUSKMIRE.EXE /N* d:\\Igm\\\r\n`2Explore the `0Duskmire`2!\r\n", ""},
      // Two-digit codes are the program's own screen colours; in a path they are plain text.
      {"screen code in IgmPath", "C:\\`0F\\", "N", "", "",
       "C:\\`0F\\DUSKMIRE.EXE /N* C:\\`0F\\\r\n`2Explore the `0Duskmire`2!\r\n", ""},
      {"IgmPath of 40 characters", "C:\\0123456789012345678901234567890123456", "N", "", "",
       "C:\\0123456789012345678901234567890123456DUSKMIRE.EXE /N* "
       "C:\\0123456789012345678901234567890123456\r\n`2Explore the `0Duskmire`2!\r\n",
       ""},
  };
  for (const BytesCase& c : cases) {
    Lord lord;
    lord.Put("LORD/3RDPARTY.DAT", c.list_before);
    lord.Put("LORD/LOGNOW.TXT", c.news_before);
    lord.keys.TypeEach(c.answer);
    lord.keys.Type(" ");  // ends the pause
    InstallModule(lord.con, lord.files, "LORD\\", c.igm_path);
    EXPECT_EQ(lord.Get("LORD/3RDPARTY.DAT"), c.list_after) << c.note;
    EXPECT_EQ(lord.Get("LORD/LOGNOW.TXT"), c.news_after) << c.note;
  }
}

TEST(InstallModuleTest, TheLongestCommandLineIsNinetySevenCharacters) {
  const Text path = "C:\\0123456789012345678901234567890123456";
  ASSERT_EQ(path.size(), 40u);
  EXPECT_EQ(EntryCommandLine(path).size(), 97u);
  EXPECT_EQ(EntryCommandLine("").view(), "DUSKMIRE.EXE /N* ");
}

TEST(InstallModuleTest, InstallingTwiceAddsEverythingTwice) {
  Lord lord;
  lord.Put("LORD/3RDPARTY.DAT", "");
  lord.Put("LORD/LOGNOW.TXT", "");
  for (int i = 0; i < 2; ++i) {
    lord.keys.TypeEach("y ");
    InstallModule(lord.con, lord.files, "LORD\\", "C:\\BBS\\IGM\\");
  }
  EXPECT_EQ(lord.Get("LORD/3RDPARTY.DAT"), kEntry + kEntry);
  EXPECT_EQ(lord.Get("LORD/LOGNOW.TXT"), kNews + kNews);
}

TEST(InstallModuleTest, AnEmptyDirectoryMeansTheCurrentOne) {
  Lord lord;
  lord.Put("3RDPARTY.DAT", "");
  lord.Put("LOGNOW.TXT", "");
  lord.Put("LORD/3RDPARTY.DAT", "");
  lord.Put("LORD/LOGNOW.TXT", "");
  lord.keys.TypeEach("Y ");
  InstallModule(lord.con, lord.files, "", "C:\\BBS\\IGM\\");
  EXPECT_EQ(lord.Get("3RDPARTY.DAT"), kEntry);
  EXPECT_EQ(lord.Get("LOGNOW.TXT"), kNews);
  EXPECT_EQ(lord.Get("LORD/3RDPARTY.DAT"), "");
  EXPECT_EQ(lord.Get("LORD/LOGNOW.TXT"), "");
}

struct AnswerCase {
  const char* note;
  const char* keys;  // a key script of support/typing_device.h, each typed when the program waits
  bool announces;
  std::string echoes;  // what stands behind each prompt in turn; CR leaves the cell blank
};

TEST(InstallModuleTest, TheQuestionEndsOnlyOnEnterYOrN) {
  const AnswerCase cases[] = {
      {"Enter", "<Enter>", true, "\r"},
      {"Y", "Y", true, "Y"},
      {"y", "y", true, "Y"},
      {"N", "N", false, "N"},
      {"n", "n", false, "N"},
      {"a letter, then N", "xN", false, "XN"},
      {"Esc, then Y", "<Esc>Y", true, "\x1BY"},
      {"a digit and a blank, then Enter", "5 <Enter>", true, "5 \r"},
      // The scan codes read as Y (89) and N (78): taken as an answer they would end the
      // question.
      {"extended key whose scan is Y, then N", "<x89>N", false, std::string("\0N", 2)},
      {"extended key whose scan is N, then Y", "<x78>y", true, std::string("\0Y", 2)},
  };
  for (const AnswerCase& c : cases) {
    Lord lord;
    lord.Put("LORD/3RDPARTY.DAT", "");
    lord.Put("LORD/LOGNOW.TXT", "");
    testing::TypeKeys(lord.keys, c.keys);
    lord.keys.Type("!");  // ends the pause, and must still be waiting afterwards
    InstallModule(lord.con, lord.files, "LORD\\", "C:\\BBS\\IGM\\");

    EXPECT_EQ(lord.Get("LORD/LOGNOW.TXT"), c.announces ? kNews : "") << c.note;
    ASSERT_EQ(lord.Prompts(), static_cast<int>(c.echoes.size())) << c.note;
    // The first prompt is on row 4, each further one two rows lower.
    for (std::size_t i = 0; i < c.echoes.size(); ++i) {
      const int row = 4 + 2 * static_cast<int>(i);
      const Cell& cell = lord.con.screen().at(kEchoCol, row);
      const char want = c.echoes[i] == '\r' ? ' ' : c.echoes[i];
      EXPECT_EQ(cell.ch, static_cast<std::uint8_t>(want)) << c.note << ", prompt " << i + 1;
      if (c.echoes[i] != '\r') {
        EXPECT_EQ(cell.attr, 0x0F) << c.note << ", prompt " << i + 1;
      }
    }
    EXPECT_EQ(lord.Shows("Installation Complete!"), true) << c.note;
    // The pause's key is left for the menu, which discards it.
    ASSERT_TRUE(lord.con.KeyWaiting()) << c.note;
    EXPECT_EQ(lord.con.ReadKey(), '!') << c.note;
    EXPECT_EQ(lord.keys.keys_left(), 0u) << c.note;
  }
}

TEST(InstallModuleTest, AKeyTypedBeforeTheQuestionIsNoAnswer) {
  Lord lord;
  lord.Put("LORD/3RDPARTY.DAT", "");
  lord.Put("LORD/LOGNOW.TXT", "");
  lord.keys.Type("Y");
  lord.con.WaitKey();  // the Y has been typed while the entry is being written
  lord.keys.TypeEach("N ");
  InstallModule(lord.con, lord.files, "LORD\\", "C:\\BBS\\IGM\\");
  EXPECT_EQ(lord.Get("LORD/LOGNOW.TXT"), "");
  EXPECT_EQ(lord.Prompts(), 1);
}

TEST(InstallModuleTest, TheScreenAfterAnAnnouncedInstall) {
  Lord lord;
  lord.Put("LORD/3RDPARTY.DAT", "");
  lord.Put("LORD/LOGNOW.TXT", "");
  lord.keys.TypeEach("Y ");
  InstallModule(lord.con, lord.files, "LORD\\", "C:\\BBS\\IGM\\");
  const Screen& s = lord.con.screen();
  const Span spans[] = {
      {1, 2, "  Adding to ", 0x02},
      {13, 2, "3RDPARTY.DAT", 0x0A},
      {25, 2, " file...  ", 0x02},
      {35, 2, "Done!", 0x0F},
      {1, 4, "  ", 0x0F},  // written before the prompt's first colour code
      {3, 4, "Would you like ", 0x02},
      {18, 4, "Duskmire ", 0x0A},
      {27, 4, "to be announed?  [Y/n] : ", 0x02},
      {52, 4, "Y", 0x0F},
      {1, 6, "  ", 0x0F},
      {3, 6, "Announcing ", 0x02},
      {14, 6, "Duskmire", 0x0A},
      {22, 6, " now...  ", 0x02},
      {31, 6, "Done!", 0x0F},
      {1, 8, "  Installation Complete!", 0x0F},
  };
  for (const Span& span : spans) {
    EXPECT_EQ(CheckSpan(s, span), "") << "row " << span.row << " col " << span.col;
  }
  // Row 1 is the blank line between the menu and the status text.
  for (int row : {1, 3, 5, 7, 9, 10}) EXPECT_EQ(RowText(s, row), "") << "row " << row;
  EXPECT_EQ(RowText(s, 2), "  Adding to 3RDPARTY.DAT file...  Done!");
  EXPECT_EQ(RowText(s, 4), std::string(kPrompt) + "Y");
  EXPECT_EQ(RowText(s, 6), "  Announcing Duskmire now...  Done!");
  EXPECT_EQ(RowText(s, 8), "  Installation Complete!");
  // The pause wiped its "<MORE>" and left the cursor where it began.
  EXPECT_EQ(s.cursor_col, 1);
  EXPECT_EQ(s.cursor_row, 10);
}

struct FaultCase {
  const char* note;
  const char* list_before;  // nullptr: no 3RDPARTY.DAT
  const char* news_before;  // nullptr: no LOGNOW.TXT
  const char* dir;
  int read_only;     // 1: 3RDPARTY.DAT read-only, 2: LOGNOW.TXT read-only
  int full_write;    // 0: none; else the write (1 the entry, 2 the news) that fills the disk
  std::size_t room;  // how many of its bytes still fit
  std::uint16_t code;
  const char* list_after;  // nullptr: still absent
  const char* news_after;
  bool asked;  // the announcement question was put
};

TEST(InstallModuleTest, FileFaultsStopWithTheirCodeAndLeaveEachFileOldOrWhole) {
  const std::string long_news = std::string(198, 'n') + "\r\n";
  const std::string list_with_entry = "a\r\n" + kEntry;
  const FaultCase cases[] = {
      {"no 3RDPARTY.DAT", nullptr, "", "LORD\\", 0, 0, 0, 2, nullptr, "", false},
      {"no LORD directory", nullptr, nullptr, "NOLORD\\", 0, 0, 0, 3, nullptr, nullptr, false},
      {"3RDPARTY.DAT read-only", "a\r\n\x1A", "", "LORD\\", 1, 0, 0, 5, "a\r\n\x1A", "", false},
      {"no LOGNOW.TXT", "a\r\n", nullptr, "LORD\\", 0, 0, 0, 2, list_with_entry.c_str(), nullptr,
       true},
      {"LOGNOW.TXT read-only", "a\r\n", "n\r\n", "LORD\\", 2, 0, 0, 5, list_with_entry.c_str(),
       "n\r\n", true},
      // 41 bytes fit: the first line of the entry reaches the file, the second does not;
      // the append is then taken back, and the list is as it was.
      {"disk full in 3RDPARTY.DAT", "a\r\n", "", "LORD\\", 0, 1, 41, 101, "a\r\n", "", false},
      {"disk full in LOGNOW.TXT", "a\r\n", long_news.c_str(), "LORD\\", 0, 2, 0, 101,
       list_with_entry.c_str(), long_news.c_str(), true},
      {"disk full halfway through the news", "a\r\n", long_news.c_str(), "LORD\\", 0, 2, 112, 101,
       list_with_entry.c_str(), long_news.c_str(), true},
  };
  for (const FaultCase& c : cases) {
    Lord lord;
    if (c.list_before) lord.Put("LORD/3RDPARTY.DAT", c.list_before);
    if (c.news_before) lord.Put("LORD/LOGNOW.TXT", c.news_before);
    if (c.read_only == 1) lord.root.MakeReadOnly("LORD/3RDPARTY.DAT");
    if (c.read_only == 2) lord.root.MakeReadOnly("LORD/LOGNOW.TXT");
    FaultyDosFiles files(lord.files);
    if (c.full_write != 0) {
      files.Add({DosCall::kWrite, c.full_write, {dos_code::kDiskWrite, DosOp::kWrite, 0}, c.room});
    }
    lord.keys.TypeEach("Y ");
    std::uint16_t code = 0;
    try {
      InstallModule(lord.con, files, c.dir, "C:\\BBS\\IGM\\");
    } catch (const DosError& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.code) << c.note;
    for (auto [name, want] : {std::pair{"LORD/3RDPARTY.DAT", c.list_after},
                              std::pair{"LORD/LOGNOW.TXT", c.news_after}}) {
      if (want == nullptr) {
        EXPECT_FALSE(lord.root.Exists(name)) << c.note << ": " << name;
      } else {
        EXPECT_EQ(lord.Get(name), want) << c.note << ": " << name;
      }
    }
    EXPECT_EQ(lord.Prompts(), c.asked ? 1 : 0) << c.note;
    EXPECT_FALSE(lord.Shows("Installation Complete!")) << c.note;
    // The status line stops where the failure came.
    if (c.asked) {
      EXPECT_EQ(RowText(lord.con.screen(), 6), "  Announcing Duskmire now...") << c.note;
    } else {
      EXPECT_EQ(RowText(lord.con.screen(), 2), "  Adding to 3RDPARTY.DAT file...") << c.note;
    }
  }
}

struct CloseFaultCase {
  const char* note;
  int failing_close;       // 1: 3RDPARTY.DAT, 2: LOGNOW.TXT
  const char* status_row;  // row 2 for the list, row 6 for the news
  int row;
  int prompts;
};

// A close that fails (a late write-back error) stops like a failed write: the lines stay, and
// neither the status line's "Done!" nor "Installation Complete!" is shown.
TEST(InstallModuleTest, AFailedCloseStopsAfterTheLinesWereWritten) {
  const CloseFaultCase cases[] = {
      {"closing 3RDPARTY.DAT", 1, "  Adding to 3RDPARTY.DAT file...", 2, 0},
      {"closing LOGNOW.TXT", 2, "  Announcing Duskmire now...", 6, 1},
  };
  for (const CloseFaultCase& c : cases) {
    TempDir root;
    root.MakeDir("LORD");
    root.WriteFile("LORD/3RDPARTY.DAT", "");
    root.WriteFile("LORD/LOGNOW.TXT", "");
    TestDosFiles real(root);
    FaultyDosFiles files(real);
    files.Add({DosCall::kClose, c.failing_close, {dos_code::kGeneralFailure, DosOp::kClose, EIO}});
    ScriptedDevice keys;
    Console con(keys);
    con.ClearScreen();
    keys.TypeEach("Y ");
    std::uint16_t code = 0;
    try {
      InstallModule(con, files, "LORD\\", "C:\\BBS\\IGM\\");
    } catch (const DosError& e) {
      code = e.code;
      EXPECT_EQ(e.op, DosOp::kClose) << c.note;
    }
    EXPECT_EQ(code, dos_code::kGeneralFailure) << c.note;
    EXPECT_EQ(root.ReadFile("LORD/3RDPARTY.DAT"), kEntry) << c.note;
    EXPECT_EQ(root.ReadFile("LORD/LOGNOW.TXT"), c.failing_close == 2 ? kNews : "") << c.note;
    EXPECT_EQ(RowText(con.screen(), c.row), c.status_row) << c.note;
    int prompts = 0;
    for (int row = 1; row <= kRows; ++row) {
      prompts += RowText(con.screen(), row).starts_with("  Would you like");
    }
    EXPECT_EQ(prompts, c.prompts) << c.note;
  }
}

}  // namespace
}  // namespace duskmire
