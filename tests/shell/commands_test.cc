// The commands for scripts in-process, on real files in a temporary directory: what each
// writes, what it leaves alone, and the status and lines it ends with.
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/lord_files.h"
#include "support/module_record.h"
#include "support/scripted_device.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::EntryLines;
using testing::NewsLines;
using testing::RecordBuilder;
using testing::TempDir;
using testing::TestDosFiles;

// A stream that collects what is written to it.
struct Capture {
  // The temporary file disappears when it is closed, so the test's directory stays free of it. The
  // unique_ptr closes it and makes a Capture impossible to copy.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
  std::string Text() const {
    // The stream has just been written to, and C allows a read after a write only with a flush or
    // a reposition between them. The rewind also makes a second call return the whole text again
    // rather than nothing.
    std::fflush(file.get());
    std::rewind(file.get());
    std::string out;
    // An int, because fgetc returns EOF outside the range of a byte. In a char, the byte FFh could
    // pass for the end of the text.
    for (int c; (c = std::fgetc(file.get())) != EOF;) out += static_cast<char>(c);
    return out;
  }
};

// What a command left behind, copied out before its streams close. The status stays -1 until
// RunCommand has returned one.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// One command, as the program's arguments would give it, in `dir` (its LORD directory too,
// with an empty LordPath).
Outcome RunCommandIn(const TempDir& dir, std::vector<const char*> args,
                     ScriptedDevice* device = nullptr, bool status_lines = false) {
  // The arguments start at the command, without a program name. A parse that fails is reported
  // with EXPECT, since gtest's ASSERT macros cannot return from a function that gives back a
  // value, so the run goes on regardless.
  const CommandLine line = ParseCommandLine(args);
  EXPECT_EQ(line.action, CommandLine::Action::kRun) << line.message;
  ScriptedDevice own;
  Console con(device != nullptr ? *device : own);
  TestDosFiles files(dir);
  Capture out, err;
  // The command gets bare pointers to streams that out and err own, so both must outlive
  // RunCommand. Their text is read only after it has returned.
  CommandStreams io{out.file.get(), err.file.get(), status_lines};
  Outcome r;
  r.status = RunCommand(line, con, files, io);
  r.out = out.Text();
  r.err = err.Text();
  return r;
}

// Counts line ends, not lines begun: a message without its closing newline gives 0. A test that
// expects 1 therefore also checks that the message is ended.
int Lines(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

const std::string kOtherEntry = "C:\\LORD\\IGM\\BARAK.EXE /N* C:\\LORD\\IGM\\\r\n`2Visit Barak\r\n";
// Already in the form that set stores, capitals with a closing backslash, so records and entries
// built from it need no conversion before they are compared.
constexpr const char* kIgm = "C:\\BBS\\IGM\\";

TEST(ShowCommandTest, ShowsTheStoredRecordAndTouchesNothing) {
  TempDir dir;
  // The values lie partly outside what set accepts, and TAIL makes the file longer than the
  // record. A show that tidied a value or cut the file would fail the comparison at the end.
  const std::string stored = RecordBuilder('\xEE')
                                 .IgmPath(kIgm)
                                 .LordPath("C:\\LORD\\")
                                 .IgmPassword("")
                                 .MurkFights(-5)
                                 .ShowIntro(7)
                                 .ExpertPrompts(0)
                                 .bytes() +
                             "TAIL";
  dir.WriteFile("DUSKMIRE.DAT", stored);
  const Outcome r = RunCommandIn(dir, {"show"});
  EXPECT_EQ(r.status, 0);
  // Show prints the number as it is stored, even -5, which set refuses. Of the two flags, the
  // stored 7 reads as yes and the 0 as no.
  EXPECT_EQ(r.out,
            "IgmPath=C:\\BBS\\IGM\\\nLordPath=C:\\LORD\\\nIgmPassword=\nMurkFights=-5\n"
            "ShowIntro=yes\nExpertPrompts=no\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), stored);
}

TEST(ShowCommandTest, WithoutARecordShowsTheDefaultsAndCreatesNothing) {
  for (const bool short_file : {false, true}) {
    SCOPED_TRACE(short_file ? "a short file" : "no file");
    TempDir dir;
    // 100 bytes are too few for a record, so show treats the file as if there were none: the same
    // defaults and status 0, with the size added to the note.
    if (short_file) dir.WriteFile("DUSKMIRE.DAT", std::string(100, 'x'));
    const Outcome r = RunCommandIn(dir, {"show"});
    EXPECT_EQ(r.status, 0);
    // The test's files have no program path: the module directory a first run offers is
    // empty.
    EXPECT_EQ(r.out,
              "IgmPath=\nLordPath=\nIgmPassword=\nMurkFights=5\nShowIntro=yes\n"
              "ExpertPrompts=yes\n");
    // The note goes to standard error, so a script that reads standard output gets just the six
    // settings.
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("first run"), std::string::npos) << r.err;
    if (short_file) {
      EXPECT_NE(r.err.find("100 bytes"), std::string::npos) << r.err;
      EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), std::string(100, 'x'));
    } else {
      EXPECT_FALSE(dir.Exists("DUSKMIRE.DAT"));
    }
  }
}

TEST(SetCommandTest, WritesTheRecordOnceAndKeepsEveryOtherByte) {
  TempDir dir;
  const std::string tail = "behind the record";
  const std::string stored = RecordBuilder('\xEE').IgmPath(kIgm).MurkFights(9).bytes() + tail;
  dir.WriteFile("DUSKMIRE.DAT", stored);
  // One call covers several rules: a name matches in small letters, 00042 is decimal 42 (as octal
  // it would be 34), an empty value is a value, and a setting given twice takes the last. IgmPath
  // is not named and must keep what the record holds.
  const Outcome r = RunCommandIn(dir, {"set", "lordpath=c:\\lord", "MurkFights=00042",
                                       "ShowIntro=no", "IgmPassword=", "LordPath=c:\\lord2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no status lines where standard error is no terminal
  EXPECT_EQ(r.out, "");
  // The expected file is made from the stored bytes with just the named fields replaced, so a
  // changed byte anywhere else shows up here.
  EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), RecordBuilder::From(stored)
                                              .LordPath("C:\\LORD2\\")  // the later wins
                                              .MurkFights(42)
                                              .ShowIntro(0)
                                              .IgmPassword("")
                                              .bytes());  // the tail kept too
}

TEST(SetCommandTest, OnATerminalSaysWhatTheRecordHoldsNow) {
  TempDir dir;
  const Outcome r = RunCommandIn(dir, {"set", "igmpath=c:\\dusk", "ShowIntro=off"}, nullptr,
                                 /*status_lines=*/true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "duskmire-setup: DUSKMIRE.DAT: IgmPath=C:\\DUSK\\\n"
            "duskmire-setup: DUSKMIRE.DAT: ShowIntro=no\n");
}

TEST(SetCommandTest, AMissingOrShortFileIsMadeAsTheMenuMakesIt) {
  for (const bool short_file : {false, true}) {
    SCOPED_TRACE(short_file ? "a short file" : "no file");
    TempDir dir;
    if (short_file) dir.WriteFile("DUSKMIRE.DAT", "short");
    const Outcome r = RunCommandIn(dir, {"set", "IgmPath=c:\\dusk"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole file is compared, so the five bytes of the short file must be gone, neither kept
    // in front of the new record nor left behind it.
    EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), testing::DefaultRecord("C:\\DUSK\\").bytes());
  }
}

TEST(SetCommandTest, ARefusedValueOrAnUnknownNameWritesNothing) {
  struct Case {
    std::vector<const char*> args;
    int status;
    const char* named;  // the one line on standard error names this
  };
  // Where a good setting stands before a bad one, the good one must not reach the file either:
  // everything is checked before anything is written. The long LordPath is 3 + 40 = 43 characters
  // and its message must name 40. The tab is byte 09h, and the euro sign has no place in code page
  // 437. A bad value ends with kExitRefused, an unknown name with kExitUsage.
  const Case cases[] = {
      {{"set", "IgmPath=C:\\NEW\\", "MurkFights=99999"}, kExitRefused, "MurkFights"},
      {{"set", "MurkFights=-5"}, kExitRefused, "MurkFights"},
      {{"set", "MurkFights="}, kExitRefused, "0 to 32767"},
      {{"set",
        "LordPath="
        "C:\\"
        "0123456789012345678901234567890123456789"},
       kExitRefused,
       "40"},
      {{"set", "IgmPassword=tab\there"}, kExitRefused, "09h"},
      {{"set", "IgmPassword=\u20AC"}, kExitRefused, "code page 437"},
      {{"set", "ShowIntro=maybe"}, kExitRefused, "yes or no"},
      {{"set", "IgmPath=C:\\NEW\\", "Nonsense=1"}, kExitUsage, "'Nonsense=1'"},
  };
  for (const bool file_there : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file_there ? "" : "no file: ") + c.args.back());
      // A new directory for each case, so that a file one case wrongly wrote cannot hide or cause
      // a failure in the next.
      TempDir dir;
      const std::string stored = RecordBuilder('\xEE').IgmPath(kIgm).bytes() + "tail";
      if (file_there) dir.WriteFile("DUSKMIRE.DAT", stored);
      const Outcome r = RunCommandIn(dir, c.args);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(Lines(r.err), 1) << r.err;
      EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
      if (file_there) {
        EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), stored);
      } else {
        EXPECT_FALSE(dir.Exists("DUSKMIRE.DAT"));
      }
    }
  }
}

TEST(InstallCommandTest, AddsTheEntryOnceAndTheNewsWithIt) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", RecordBuilder().IgmPath(kIgm).bytes());
  dir.WriteFile("3RDPARTY.DAT", kOtherEntry + "\x1A");
  dir.WriteFile("LOGNOW.TXT", "news\r\n");
  Outcome r = RunCommandIn(dir, {"install", "--announce"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // As the menu's I: the Ctrl-Z cut, the two lines behind the text.
  const std::string installed = kOtherEntry + EntryLines(kIgm);
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), installed);
  EXPECT_EQ(dir.ReadFile("LOGNOW.TXT"), "news\r\n" + NewsLines());

  // Held already: nothing at all is written, not even the cut of a Ctrl-Z or the end of an
  // unended last line, and no news is posted.
  for (const std::string& after : {std::string("\x1A"), std::string("C:\\X.EXE")}) {
    // Only the list is put back for each round. LOGNOW.TXT keeps the news of the first install, so
    // a second posting would show as NewsLines() twice.
    dir.WriteFile("3RDPARTY.DAT", installed + after);
    r = RunCommandIn(dir, {"install", "--announce"}, nullptr, /*status_lines=*/true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("already"), std::string::npos) << r.err;
    EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), installed + after);
    EXPECT_EQ(dir.ReadFile("LOGNOW.TXT"), "news\r\n" + NewsLines());
  }
}

TEST(InstallCommandTest, OnlyTheEntrysTwoLinesInARowCountAsHeld) {
  // The entry's two lines are spelled out here rather than taken from EntryLines, so that the
  // cases can reorder them, part them and end them differently.
  const std::string command = std::string(kIgm) + "DUSKMIRE.EXE /N* " + kIgm;
  const std::string description = "`2Explore the `0Duskmire`2!";
  struct Case {
    const char* what;
    std::string list;
    bool held;
  };
  // The cases follow how the list is read: a CR ends a line with or without an LF, an LF alone
  // does not, and a Ctrl-Z ends the text. So command, LF, description, LF is a single line that
  // equals neither of the two, and an entry behind a Ctrl-Z is not seen. A line must match in
  // full; one trailing space is enough to make it another line.
  const Case cases[] = {
      {"the entry among others", kOtherEntry + EntryLines(kIgm) + kOtherEntry, true},
      {"lone CR line ends", command + "\r" + description + "\r", true},
      {"the last line unended", command + "\r\n" + description, true},
      {"the command line alone", kOtherEntry + command + "\r\n", false},
      {"the description alone", description + "\r\n", false},
      {"the two in the wrong order", description + "\r\n" + command + "\r\n", false},
      {"a line between them", command + "\r\nX\r\n" + description + "\r\n", false},
      {"another module directory", EntryLines("C:\\OTHER\\"), false},
      {"a line holding more", command + " \r\n" + description + "\r\n", false},
      {"LF line ends: one line to LORD", command + "\n" + description + "\n", false},
      {"behind a Ctrl-Z", kOtherEntry + "\x1A" + EntryLines(kIgm), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.WriteFile("DUSKMIRE.DAT", RecordBuilder().IgmPath(kIgm).bytes());
    dir.WriteFile("3RDPARTY.DAT", c.list);
    const Outcome r = RunCommandIn(dir, {"install"});
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.held) {
      EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), c.list);
    } else {
      // Both checks are needed. The list of the Ctrl-Z case already ends with the entry, so
      // ends_with alone would pass there even if install had written nothing.
      EXPECT_NE(dir.ReadFile("3RDPARTY.DAT"), c.list);
      EXPECT_TRUE(dir.ReadFile("3RDPARTY.DAT").ends_with(EntryLines(kIgm)));
    }
  }
}

TEST(InstallCommandTest, AFileErrorGivesItsCodeAndOneLine) {
  {
    SCOPED_TRACE("no list");
    TempDir dir;
    dir.WriteFile("LOGNOW.TXT", "news\r\n");
    const Outcome r = RunCommandIn(dir, {"install", "--announce"});
    // The exit status is the DOS error code itself, 2 for file not found, and the message carries
    // it in three digits as 002.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("002"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.Exists("3RDPARTY.DAT"));
    EXPECT_FALSE(dir.Exists("DUSKMIRE.DAT"));  // the settings are only read
    // The entry is added before the news is posted, so a list that cannot be opened leaves the
    // news file alone.
    EXPECT_EQ(dir.ReadFile("LOGNOW.TXT"), "news\r\n");
  }
  {
    SCOPED_TRACE("no news file: the entry stays, as after the menu's I");
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", kOtherEntry);
    const Outcome r = RunCommandIn(dir, {"install", "--announce"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    // There is no DUSKMIRE.DAT here, so the module's directory is the empty default and the entry
    // is the one for an empty path. The news fails after the entry is in, and the entry is not
    // taken back.
    EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), kOtherEntry + EntryLines(""));
    EXPECT_FALSE(dir.Exists("LOGNOW.TXT"));
  }
  {
    SCOPED_TRACE("a list that is a directory");
    TempDir dir;
    dir.MakeDir("3RDPARTY.DAT");
    const Outcome r = RunCommandIn(dir, {"install"});
    // DOS error 5, access denied: the name exists but cannot be opened as a file, which is told
    // apart from the 2 of a missing list.
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
  }
}

TEST(InstallCommandTest, ABreakWhileTheListIsLockedWritesNothing) {
  TempDir dir;
  dir.WriteFile("3RDPARTY.DAT", kOtherEntry);
  // A second set of files on the same directory plays the other program. Its lock has to be held
  // before the command starts, or install would simply go through and the wait would not be
  // tested.
  TestDosFiles other(dir);
  const DosHandle held = other.Open("3RDPARTY.DAT", DosAccess::kAppend);
  ASSERT_TRUE(other.TryLock(held));
  ScriptedDevice device;
  // The break is pending before the command runs. The lock is let go only after the command has
  // returned, so it is the break that must end the wait.
  device.BreakNow();
  const Outcome r = RunCommandIn(dir, {"install"}, &device);
  EXPECT_EQ(r.status, kExitInterrupted);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), kOtherEntry);
  other.Close(held);
}

TEST(RemoveCommandTest, TakesTheModulesLinesOnceThenLeavesTheListUntouched) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", RecordBuilder().IgmPath(kIgm).bytes());
  // The entry stands between two others, so a removal that took a line too many on either side
  // would show.
  dir.WriteFile("3RDPARTY.DAT", kOtherEntry + EntryLines(kIgm) + kOtherEntry);
  Outcome r = RunCommandIn(dir, {"remove"}, nullptr, /*status_lines=*/true);
  EXPECT_EQ(r.status, 0) << r.err;
  // The count is of lines, not entries: one entry is two lines.
  EXPECT_NE(r.err.find("2 line(s)"), std::string::npos) << r.err;
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), kOtherEntry + kOtherEntry);
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));

  // Nothing to remove: not even a list in another form (a lone CR, an unended last line, a
  // Ctrl-Z and what stands behind it) is rewritten, and its time stays as it was.
  const std::string foreign = kOtherEntry + "LONE CR\r" + "UNENDED\x1A behind";
  dir.WriteFile("3RDPARTY.DAT", foreign);
  const auto list = std::filesystem::path(dir / "3RDPARTY.DAT");
  // Two days back, so that a rewrite during the test cannot land on the same time even where the
  // file system keeps times coarsely. The time is what gives away a rewrite with identical bytes,
  // which comparing the contents would miss.
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(list, long_ago);
  const auto stamped = std::filesystem::last_write_time(list);  // as the file system keeps it
  r = RunCommandIn(dir, {"remove"}, nullptr, /*status_lines=*/true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), foreign);
  EXPECT_EQ(std::filesystem::last_write_time(list), stamped);
}

TEST(RemoveCommandTest, AFileErrorGivesItsCodeAndOneLine) {
  TempDir dir;
  const Outcome r = RunCommandIn(dir, {"remove"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  // A failed removal must not create the list it was looking for, nor leave its working copy
  // behind.
  EXPECT_FALSE(dir.Exists("3RDPARTY.DAT"));
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
}

TEST(CommandOutputTest, OutputThatCannotBeWrittenGivesOne) {
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full";
#endif
  // Every write to /dev/full fails for want of space. Standard output is buffered, so the failure
  // may come only with the flush, and a command that looked at its print calls alone could miss
  // it.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(std::fopen("/dev/full", "w"), &std::fclose);
  ASSERT_TRUE(full);
  TempDir dir;
  ScriptedDevice device;
  Console con(device);
  TestDosFiles files(dir);
  Capture err;
  const CommandLine line = ParseCommandLine(std::vector<const char*>{"show"});
  // RunCommand is called directly because RunCommandIn always gives the command a stream that can
  // be written. The message still arrives, since standard error is a separate, working stream.
  EXPECT_EQ(RunCommand(line, con, files, {full.get(), err.file.get(), false}), kExitNoTerminal);
  EXPECT_NE(err.Text().find("cannot write"), std::string::npos) << err.Text();
}

}  // namespace
}  // namespace duskmire
