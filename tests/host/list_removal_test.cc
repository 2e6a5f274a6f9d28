// The removal's file work without a screen (RemoveModuleLines, ListRemoval): what it reports,
// a list left untouched when nothing is to go, and a stop asked for by the watch.
#include "host/list_removal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/faulty_dos_files.h"
#include "support/removal_run.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::DosCall;
using testing::Entry;
using testing::FaultyDosFiles;
using testing::ForwardingDosFiles;
using testing::TempDir;
using testing::TestDosFiles;

constexpr const char* kIgm = "C:\\IGM\\";

// What a command would stop with when asked to.
struct Stop {};

// A watch without a screen: waits are counted, not slept, and every progress report kept.
struct QuietWatch {
  int waits = 0;
  bool stop = false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  WorkWatch watch{
      .wait = [this](unsigned) { ++waits; },
      .check_break =
          [this] {
            if (stop) throw Stop{};
          },
      .progress = [this](std::uint64_t done,
                         std::uint64_t total) { reports.emplace_back(done, total); },
  };
};

TEST(ListRemovalTest, ReportsWhatItDidInEitherMode) {
  const std::string other = "C:\\DOORS\\CAVE.EXE\r\n`%The cave\r\n";
  struct Case {
    const char* note;
    RemovalRewrite rewrite;
    std::string before;
    std::string after;
    RemovalOutcome outcome;
  };
  const Case cases[] = {
      {"the entry twice, always",
       RemovalRewrite::kAlways,
       Entry(kIgm) + other + Entry(kIgm),
       other,
       {true, 4}},
      {"the entry twice, only when changed",
       RemovalRewrite::kOnlyWhenChanged,
       Entry(kIgm) + other + Entry(kIgm),
       other,
       {true, 4}},
      {"a stray description line is enough",
       RemovalRewrite::kOnlyWhenChanged,
       other + "`2Explore the `0Duskmire`2!\r\n",
       other,
       {true, 1}},
      {"nothing to remove, always: rewritten in DOS form",
       RemovalRewrite::kAlways,
       "a\rb\r\nlast\x1Atail",
       "a\r\nb\r\nlast\r\n",
       {true, 0}},
      {"nothing to remove, only when changed: untouched",
       RemovalRewrite::kOnlyWhenChanged,
       "a\rb\r\nlast\x1Atail",
       "a\rb\r\nlast\x1Atail",
       {false, 0}},
      {"an empty list, only when changed", RemovalRewrite::kOnlyWhenChanged, "", "", {false, 0}},
      {"behind a Ctrl-Z nothing counts",
       RemovalRewrite::kOnlyWhenChanged,
       other + "\x1A" + Entry(kIgm),
       other + "\x1A" + Entry(kIgm),
       {false, 0}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", c.before);
    TestDosFiles real(dir);
    FaultyDosFiles files(real);  // counts the calls
    QuietWatch quiet;
    ListRemoval removal(quiet.watch, files, "", kIgm);
    const RemovalOutcome got = removal.Run(c.rewrite);
    // Nobody else held the lock and nothing was appended: the removal never had to wait.
    EXPECT_EQ(quiet.waits, 0) << c.note;
    removal.Finish();
    // After a replace the old list is followed for its grace: 50 ms of looks (every 2 ms)
    // that find nothing new.
    EXPECT_EQ(quiet.waits, c.outcome.replaced ? 24 : 0) << c.note;
    EXPECT_EQ(got.replaced, c.outcome.replaced) << c.note;
    EXPECT_EQ(got.lines_removed, c.outcome.lines_removed) << c.note;
    EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), c.after) << c.note;
    EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << c.note;
    // Left untouched means no copy was even begun, nor anything written.
    EXPECT_EQ(files.calls(DosCall::kBeginReplace), c.outcome.replaced ? 1 : 0) << c.note;
    EXPECT_EQ(files.calls(DosCall::kWrite) > 0, c.outcome.replaced && !c.after.empty()) << c.note;
  }
}

TEST(ListRemovalTest, ProgressIsReportedAgainstTheListsLength) {
  std::string before;
  for (int i = 0; i < 20000; ++i) before += "C:\\DOORS\\MOD" + std::to_string(i) + ".EXE\r\n";
  before += Entry(kIgm);
  TempDir dir;
  dir.WriteFile("3RDPARTY.DAT", before);
  TestDosFiles files(dir);
  QuietWatch quiet;
  RemoveModuleLines(quiet.watch, files, "", kIgm, RemovalRewrite::kAlways);
  ASSERT_GE(quiet.reports.size(), 3u) << "a list of several blocks reports each";
  std::uint64_t last = 0;
  for (const auto& [done, total] : quiet.reports) {
    EXPECT_EQ(total, before.size());
    EXPECT_GT(done, last) << "the figure never goes back or stands still";
    last = done;
  }
  EXPECT_EQ(last, before.size());
}

TEST(ListRemovalTest, AStopAskedForByTheWatchKeepsTheList) {
  // Before and after the look of kOnlyWhenChanged, and in the copy itself.
  std::string before;
  for (int i = 0; i < 20000; ++i) before += "C:\\DOORS\\MOD" + std::to_string(i) + ".EXE\r\n";
  before += Entry(kIgm);
  for (int stop_at : {1, 2, 5}) {
    for (RemovalRewrite rewrite : {RemovalRewrite::kAlways, RemovalRewrite::kOnlyWhenChanged}) {
      TempDir dir;
      dir.WriteFile("3RDPARTY.DAT", before);
      TestDosFiles files(dir);
      int checks = 0;
      WorkWatch watch{
          .wait = [](unsigned) {},
          .check_break =
              [&] {
                if (++checks == stop_at) throw Stop{};
              },
          .progress = {},
      };
      EXPECT_THROW(RemoveModuleLines(watch, files, "", kIgm, rewrite), Stop) << "check " << stop_at;
      EXPECT_TRUE(dir.ReadFile("3RDPARTY.DAT") == before) << "check " << stop_at;
      EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << "check " << stop_at;
      // The list's lock went with the removal.
      DosHandle again = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
      EXPECT_TRUE(files.TryLock(again));
      files.Close(again);
    }
  }
}

// A node that takes no lock and writes its line in two parts: the first once the removal has
// read to the end of the list, the rest at the removal's `rest_at`th wait (never for 0).
class HalfWrittenLine : public ForwardingDosFiles {
 public:
  HalfWrittenLine(DosFiles& inner, std::string path) : ForwardingDosFiles(inner), path_(path) {}
  void Append(const char* bytes) {
    std::ofstream(path_, std::ios::binary | std::ios::app) << bytes;
  }
  std::size_t ReadSome(DosHandle h, std::span<std::uint8_t> buf) override {
    const std::size_t n = ForwardingDosFiles::ReadSome(h, buf);
    if (n == 0 && !begun_) {
      begun_ = true;
      Append("par");
    }
    return n;
  }

 private:
  std::string path_;
  bool begun_ = false;
};

TEST(ListRemovalTest, ALastLineStillBeingWrittenGetsAMomentToEndBeforeTheRename) {
  std::string before;
  for (int i = 0; i < 3000; ++i) before += "C:\\DOORS\\MOD" + std::to_string(i) + ".EXE\r\n";
  const std::string after = before;
  before += Entry(kIgm);
  struct Case {
    int rest_at;  // the wait at which the line's rest comes; 0: it never comes
    std::string tail;
  };
  for (const Case& c : {Case{1, "partial\r\n"}, Case{4, "partial\r\n"}, Case{0, "par\r\n"}}) {
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", before);
    TestDosFiles real(dir);
    HalfWrittenLine files(real, dir / "3RDPARTY.DAT");
    int waits = 0;
    const WorkWatch watch{
        .wait =
            [&](unsigned) {
              if (++waits == c.rest_at) files.Append("tial\r\n");
            },
        .check_break = [] {},
        .progress = {},
    };
    ListRemoval removal(watch, files, "", kIgm);
    const RemovalOutcome outcome = removal.Run(RemovalRewrite::kAlways);
    EXPECT_EQ(outcome.lines_removed, 2u) << "rest at " << c.rest_at;
    // The line ended within the moment: the new list holds it whole as it takes its name. One
    // that never ends is not taken yet.
    const std::string at_rename = c.rest_at > 0 ? c.tail : "";
    EXPECT_TRUE(dir.ReadFile("3RDPARTY.DAT") == after + at_rename)
        << "rest at " << c.rest_at << ": at the rename the list ends in \""
        << dir.ReadFile("3RDPARTY.DAT").substr(after.size()) << "\"";
    // The wait ends as soon as the line has: no look after the one that found it whole.
    if (c.rest_at > 0) {
      EXPECT_EQ(waits, c.rest_at);
    } else {
      EXPECT_GT(waits, 4) << "a half-written line got no moment to end";
    }
    // The grace copies it as it stands once nothing more comes.
    removal.Finish();
    EXPECT_TRUE(dir.ReadFile("3RDPARTY.DAT") == after + c.tail)
        << "rest at " << c.rest_at << ": the list ends in \""
        << dir.ReadFile("3RDPARTY.DAT").substr(after.size()) << "\"";
  }
}

TEST(ListRemovalTest, FailuresStopAsTheMenusRemovalDoes) {
  struct Case {
    const char* note;
    const char* lord;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"no list", "", dos_code::kFileNotFound},
      {"no directory", "NOWHERE\\", dos_code::kPathNotFound},
  };
  for (const Case& c : cases) {
    for (RemovalRewrite rewrite : {RemovalRewrite::kAlways, RemovalRewrite::kOnlyWhenChanged}) {
      TempDir dir;
      TestDosFiles files(dir);
      QuietWatch quiet;
      try {
        RemoveModuleLines(quiet.watch, files, c.lord, kIgm, rewrite);
        ADD_FAILURE() << c.note << ": no stop";
      } catch (const DosError& e) {
        EXPECT_EQ(e.code, c.code) << c.note;
      }
      EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << c.note;
    }
  }
}

}  // namespace
}  // namespace duskmire
