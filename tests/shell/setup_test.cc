// One run of the setup program on a scripted console and a real temporary directory: the
// menu as drawn, the record in DUSKMIRE.DAT, and the ways a run ends.
#include "shell/setup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/posix/posix_dos_files.h"
#include "support/module_record.h"
#include "support/screen_check.h"
#include "support/scripted_device.h"
#include "support/setup_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::CheckSpan;
using testing::DefaultRecord;
using testing::kRecordSize;
using testing::kShowIntroAt;
using testing::RecordBuilder;
using testing::RowText;
using testing::Span;
using testing::TempDir;

using SetupRun = testing::SetupRunOn<ScriptedDevice>;

// Runs the whole setup program on scripted keys and a real directory, then checks the screen it
// drew and the bytes it left in DUSKMIRE.DAT. A test prepares the file or leaves it out, builds a
// SetupRun on the directory, queues keys on run.device and only then calls Go. Go gives true when
// the program quit and false when it stopped at a key read with no key left. What must last from
// one run to the next is carried by the file alone, so some tests start a second run on the same
// directory.
TEST(MenuScreenTest, EveryCellOfTheMenu) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", RecordBuilder('\x5A')  // foreign bytes everywhere
                                    .IgmPath("C:\\DUSK\\")
                                    .LordPath("C:\\LORD\\")
                                    .IgmPassword("SECRET")
                                    .MurkFights(-3)
                                    .ShowIntro(0)
                                    .ExpertPrompts(2));  // any non-zero byte is true
  SetupRun run(dir);
  EXPECT_FALSE(run.Go());  // stops at the menu's key read

  // 75 characters, beginning and ending with '-', because the even positions 0 to 74 get the dash.
  const std::string rule = [] {
    std::string r;
    for (int i = 0; i < 75; ++i) r += i % 2 ? '=' : '-';
    return r;
  }();
  // Each entry is column, row, text and colour, counted from 1. The values start at column 28
  // because the labels start at 3 and are 25 characters long. The loops below also use this list
  // to decide which cells must be blank, so text drawn but not listed here fails there.
  const Span spans[] = {
      {1, 1, "  Duskmire - ", 0x02},
      {14, 1, "Installation", 0x0F},
      {1, 2, rule, 0x0A},
      {1, 3, "  ", 0x0A},  // the blanks keep the colour the line before left behind
      {3, 3, "1.  Path To IGM        : ", 0x02},
      {28, 3, "C:\\DUSK\\", 0x0A},
      {1, 4, "  ", 0x0A},
      {3, 4, "2.  Path To LORD       : ", 0x02},
      {28, 4, "C:\\LORD\\", 0x0A},
      {1, 5, "  ", 0x0A},
      {3, 5, "3.  Password for IGM   : ", 0x02},
      {28, 5, "SECRET", 0x0A},
      {1, 6, "  ", 0x0A},
      {3, 6, "4.  Murk Fights to Add : ", 0x02},
      {28, 6, "-3", 0x0A},
      {1, 7, "  ", 0x0A},
      {3, 7, "5.  Show Intro Screen  : ", 0x02},
      {28, 7, "No!", 0x0A},
      {1, 8, "  ", 0x0A},
      {3, 8, "6.  Expert Prompt Mode : ", 0x02},
      {28, 8, "Yes", 0x0A},
      {1, 9, rule, 0x0A},
      {1, 10, "  ", 0x0A},
      {3, 10, "I.  Install IGM", 0x02},
      {1, 11, "  U.  Un-Install IGM (I'll cry if you do)", 0x02},
      {1, 12, "  H.  Help On Available Commands", 0x02},
      {1, 13, "  Q.  Quit Setup Program", 0x02},
  };
  const Screen& s = run.con.screen();
  // CheckSpan gives an empty string for a match, so comparing with "" makes a failure print what
  // it found.
  for (const Span& span : spans) EXPECT_EQ(CheckSpan(s, span), "") << span.text;
  // Everything else is blank in the colour the screen was cleared with.
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      bool covered = false;
      for (const Span& span : spans) {
        // The end column is exclusive: "-3" at column 28 covers 28 and 29, and 30 must already be
        // blank.
        covered |= span.row == row && col >= span.col &&
                   col < span.col + static_cast<int>(span.text.size());
      }
      if (!covered) {
        EXPECT_EQ(s.at(col, row).ch, ' ') << col << "," << row;
        EXPECT_EQ(s.at(col, row).attr, 0x02) << col << "," << row;
      }
    }
  }
  // The last menu line, on row 13, ends with a new line, so the cursor waits at the start of row
  // 14.
  EXPECT_EQ(s.cursor_col, 1);
  EXPECT_EQ(s.cursor_row, 14);
}

// The code `0F takes up no cells: "ab" fills columns 28 and 29 in the value colour, and "cd"
// follows directly at 30 in 0Fh.
TEST(MenuScreenTest, ColourCodeInASettingTakesEffect) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", DefaultRecord("").IgmPassword("ab`0Fcd"));
  SetupRun run(dir);
  run.Go();
  EXPECT_EQ(CheckSpan(run.con.screen(), {28, 5, "ab", 0x0A}), "");
  EXPECT_EQ(CheckSpan(run.con.screen(), {30, 5, "cd", 0x0F}), "");
}

TEST(ConfigFileTest, NewFileStaysEmptyUntilTheFirstKeyThenHoldsTheDefaults) {
  TempDir dir;
  {
    SetupRun run(dir, dir.path() + "/BBS/DUSK/duskmire-setup");
    EXPECT_FALSE(run.Go());
    EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), "");
  }
  SetupRun run(dir, dir.path() + "/BBS/DUSK/duskmire-setup");
  // The second run finds an empty file, so it has to fall back on the defaults again before this
  // key makes it save them.
  run.device.Type("Z");  // no action, but a save
  EXPECT_FALSE(run.Go());
  EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), DefaultRecord("C:\\BBS\\DUSK\\").bytes());
}

TEST(ConfigFileTest, ShortFileIsReplacedByTheDefaults) {
  // A short record is not filled up from the defaults but dropped whole: the file is empty by the
  // first key read, while the menu already shows the default of 5 fights.
  for (std::size_t size : {1u, 100u, 281u}) {
    TempDir dir;
    dir.WriteFile("DUSKMIRE.DAT", std::string(size, '\x77'));
    SetupRun run(dir);
    EXPECT_FALSE(run.Go());
    EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), "") << size;
    EXPECT_EQ(RowText(run.con.screen(), 6), "  4.  Murk Fights to Add : 5") << size;
  }
}

TEST(ConfigFileTest, LongDefaultDirectoryIsCutTo40) {
  TempDir dir;
  std::string deep = "/ABCDEFGHIJ/KLMNOPQRST/UVWXYZ0123/456789ABCD/EF";
  SetupRun run(dir, dir.path() + deep + "/duskmire-setup");
  run.device.Type("q");
  ASSERT_TRUE(run.Go());
  // With the drive and the closing backslash the path has 50 characters. The cut leaves "C:" and
  // 38 more, ending in "\4567", so the stored default is cut inside a name and has no backslash at
  // its end.
  std::string want = ("C:" + deep + "\\").substr(0, 40);
  for (char& c : want) c = c == '/' ? '\\' : c;
  EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), DefaultRecord(want).bytes());
}

TEST(ConfigFileTest, ForeignBytesAndTheTailSurviveEveryRun) {
  TempDir dir;
  // The fixed seed gives the same bytes in each run, so a failure can be repeated. The 57 bytes
  // past the record stand for a tail the program must not cut off or change.
  std::mt19937 rng(20261222);
  std::string random(kRecordSize + 57, '\0');
  for (char& c : random) c = static_cast<char>(rng());
  // Well-formed text fields; everything else is random.
  const std::string file = RecordBuilder::From(random)
                               .IgmPath("C:\\X\\")
                               .LordPath("")
                               .IgmPassword("PW")
                               .ShowIntro(0)
                               .ExpertPrompts(1)
                               .bytes();
  dir.WriteFile("DUSKMIRE.DAT", file);
  // The flags start as 0 and 1 because only those values survive two toggles: 0 goes to 1 and
  // back, while a 2 would go to 0 and then 1. Each row ends in a quit key, and the next row starts
  // from the file this one left.
  for (const char* keys : {"55Q", "x\x1b", "66q", "\x1b"}) {
    SetupRun run(dir);
    // Sends the keys one by one. Typed together, the ones after the first would be discarded at
    // the next redraw and the quit key would be lost.
    run.device.TypeEach(keys);
    ASSERT_TRUE(run.Go()) << keys;
    EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), file) << keys;  // toggled twice, or not at all
  }
}

TEST(ConfigFileTest, BooleanByteOfTwoReadsTrueAndTogglesToZeroThenOne) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", DefaultRecord("").ShowIntro(2));
  SetupRun run(dir);
  run.device.Type("5");
  EXPECT_FALSE(run.Go());
  EXPECT_EQ(RowText(run.con.screen(), 7), "  5.  Show Intro Screen  : No!");
  // The run has not quit, yet the file already holds the new value, because the menu saves after a
  // key and not only at the end.
  EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT")[kShowIntroAt], 0);
  // Starts from the stored 0, so the result shows that a toggle writes 1 and does not bring back
  // the earlier 2.
  SetupRun again(dir);
  again.device.Type("5");
  EXPECT_FALSE(again.Go());
  EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT")[kShowIntroAt], 1);
}

TEST(SetupMenuTest, ExtendedKeyActsAsNoKeyAndItsScanCodeIsDiscarded) {
  TempDir dir;
  SetupRun run(dir);
  // An extended key arrives as two reads, a zero and then the scan code. If the second were taken
  // for a key of its own, the flag would be toggled twice and end at its default of 1.
  run.device.Extended('5');  // scan code equal to the key "5": must not toggle
  run.device.TypeEach("5q");
  ASSERT_TRUE(run.Go());
  EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT")[kShowIntroAt], 0);  // toggled once, by the real "5"
}

TEST(SetupMenuTest, QAndEscEndWithAttribute7AndOneNewLine) {
  for (const char* key : {"Q", "q", "\x1b"}) {
    TempDir dir;
    SetupRun run(dir);
    run.device.Type(key);
    ASSERT_TRUE(run.Go()) << key;
    EXPECT_EQ(run.con.TextAttr, 0x07);
    // One row below the 14 where the menu leaves the cursor: a single new line, with no scrolling
    // and no clearing.
    EXPECT_EQ(run.con.screen().cursor_row, 15);
    EXPECT_EQ(run.con.screen().cursor_col, 1);
    EXPECT_EQ(RowText(run.con.screen(), 13), "  Q.  Quit Setup Program");  // menu stays
    EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT").size(), kRecordSize);
  }
}

TEST(SetupMenuTest, KeysTypedAheadAreDiscardedBeforeEachRedraw) {
  // The first "5" is read; the three typed ahead with it are discarded by the next pass.
  TempDir dir;
  SetupRun run(dir);
  run.device.Type("5555");
  EXPECT_FALSE(run.Go());
  // The default is 1, so a single toggle leaves 0; acting on all four keys would have brought it
  // back to 1.
  EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT")[kShowIntroAt], 0);
}

}  // namespace
}  // namespace duskmire
