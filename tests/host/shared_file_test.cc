// LORD's files shared with other writers, on real files: the wait for another writer's lock
// and its end by a break, lines that a writer without a lock appends while the list is
// copied, the progress of a long copy, and a break in the middle of one.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/dos_append.h"
#include "host/install.h"
#include "host/uninstall.h"
#include "support/forwarding_dos_files.h"
#include "support/lord_files.h"
#include "support/screen_check.h"
#include "support/scripted_device.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::EntryLines;
using testing::ForwardingDosFiles;
using testing::RowText;
using testing::TempDir;
using testing::TestDosFiles;

constexpr const char* kIgm = "C:\\IGM\\";

// A scripted keyboard that also reports the program's sleeps and keeps the status row (row
// 2) of every frame shown; BreakNow makes a break arrive on request.
class WatchingDevice : public ScriptedDevice {
 public:
  std::function<void(int)> on_sleep;  // called with the number of sleeps so far
  int sleeps = 0;
  int sleeps_before_done = -1;  // the sleeps until the status row first showed "Done!"
  std::vector<std::string> status_rows;

  void Sleep(unsigned ms) override {
    ScriptedDevice::Sleep(ms);
    ++sleeps;
    if (on_sleep) on_sleep(sleeps);
  }
  void Present(const Screen& s) override {
    ScriptedDevice::Present(s);
    status_rows.push_back(RowText(s, 2));
    if (sleeps_before_done < 0 && status_rows.back().ends_with("Done!")) {
      sleeps_before_done = sleeps;
    }
  }
};

// A list of other modules' lines, `lines` of them, with the entry among them; and the same
// list without the entry, as the removal leaves it.
struct List {
  std::string before;
  std::string after;
  explicit List(int lines) {
    for (int i = 0; i < lines; ++i) {
      const std::string line = "C:\\DOORS\\MOD" + std::to_string(i) + "\\START.BAT /N*\r\n";
      before += line;
      after += line;
      if (i % 1000 == 0) before += EntryLines(kIgm);
    }
  }
};

// The outcome of one removal: the error that stopped it (code 0 for none), or a break.
struct Outcome {
  DosError error{};
  bool broke = false;
};

Outcome Remove(Console& con, DosFiles& files) {
  Outcome o;
  try {
    UninstallModule(con, files, "", kIgm);
  } catch (const DosError& e) {
    o.error = e;
  } catch (const CtrlBreak&) {
    o.broke = true;
  }
  return o;
}

TEST(SharedFileTest, AppendsAndRemovalsWaitForAnotherWritersLock) {
  for (const char* what : {"append", "removal"}) {
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", "keep\r\n");
    TestDosFiles files(dir);
    // Another writer holds the list's lock, and lets it go after the third try.
    TestDosFiles other(dir);
    DosHandle held = other.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    ASSERT_TRUE(other.TryLock(held));
    WatchingDevice device;
    device.on_sleep = [&](int n) {
      EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), "keep\r\n") << what << ": changed while locked";
      if (n == 3) other.Close(held);
    };
    device.Type(" ");
    Console con(device);
    if (std::string_view(what) == "append") {
      DosAppendFile list(con, files, "3RDPARTY.DAT");
      list.WriteLines({"new"});
      list.Close();
      EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), "keep\r\nnew\r\n") << what;
    } else {
      EXPECT_EQ(Remove(con, files).error.code, 0) << what;
      EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), "keep\r\n") << what;
    }
    // Three waits for the lock; a removal follows the old list for a while afterwards.
    EXPECT_EQ(what == std::string_view("append") ? device.sleeps : device.sleeps_before_done, 3)
        << what;
    EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << what;
  }
}

TEST(SharedFileTest, ABreakEndsTheWaitForTheLock) {
  for (const char* what : {"install", "removal"}) {
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", "keep\r\n");
    TestDosFiles files(dir);
    TestDosFiles other(dir);
    DosHandle held = other.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    ASSERT_TRUE(other.TryLock(held));
    WatchingDevice device;
    device.on_sleep = [&](int n) {
      if (n == 2) device.BreakNow();
    };
    Console con(device);
    bool broke = false;
    try {
      if (std::string_view(what) == "install") {
        InstallModule(con, files, "", kIgm);
      } else {
        UninstallModule(con, files, "", kIgm);
      }
    } catch (const CtrlBreak&) {
      broke = true;
    }
    EXPECT_TRUE(broke) << what;
    EXPECT_EQ(device.sleeps, 2) << what;
    EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), "keep\r\n") << what;
    EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << what;
    // The wait let its own handle go: the other writer's lock is the only one.
    other.Close(held);
    DosHandle again = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    EXPECT_TRUE(files.TryLock(again)) << what;
    files.Close(again);
  }
}

// Another writer that takes no lock (a LORD node): whenever the removal has read to the end
// of the list, the next of `additions` is appended to it.
class GrowingList : public ForwardingDosFiles {
 public:
  GrowingList(DosFiles& inner, std::string path, std::vector<std::string> additions)
      : ForwardingDosFiles(inner), path_(std::move(path)), additions_(std::move(additions)) {}
  std::size_t ReadSome(DosHandle h, std::span<std::uint8_t> buf) override {
    const std::size_t n = ForwardingDosFiles::ReadSome(h, buf);
    if (n == 0 && next_ < additions_.size()) {
      std::ofstream(path_, std::ios::binary | std::ios::app) << additions_[next_++];
    }
    return n;
  }

 private:
  std::string path_;
  std::vector<std::string> additions_;
  std::size_t next_ = 0;
};

TEST(SharedFileTest, LinesAppendedDuringTheCopyAreCopiedToo) {
  const List list(30000);  // several blocks of the copy
  struct Case {
    const char* note;
    std::vector<std::string> additions;
    std::string tail;  // what the new list holds behind the old lines
  };
  const Case cases[] = {
      {"a node's line", {"late\r\n"}, "late\r\n"},
      {"the entry appended meanwhile goes too", {"late\r\n" + EntryLines(kIgm)}, "late\r\n"},
      {"lines that come in several turns", {"a\r\n", "b\r\n", "c\r\n"}, "a\r\nb\r\nc\r\n"},
      // A line still being written when the copy reaches it is taken whole once it is done.
      {"a line finished after the copy reached it", {"par", "tial\r\n"}, "partial\r\n"},
      {"a CR LF split between two writes", {"x\r", "\nnext\r\n"}, "x\r\nnext\r\n"},
      {"a last line never ended", {"unended"}, "unended\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", list.before);
    TestDosFiles real(dir);
    GrowingList files(real, dir / "3RDPARTY.DAT", c.additions);
    ScriptedDevice device;
    device.Type(" ");
    Console con(device);
    EXPECT_EQ(Remove(con, files).error.code, 0) << c.note;
    EXPECT_TRUE(dir.ReadFile("3RDPARTY.DAT") == list.after + c.tail) << c.note;
    EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << c.note;
  }
}

// DOS files whose reads take a while, as on a slow disk.
class SlowFiles : public ForwardingDosFiles {
 public:
  using ForwardingDosFiles::ForwardingDosFiles;
  std::function<void(int)> on_read;  // called with the number of reads so far
  std::size_t ReadSome(DosHandle h, std::span<std::uint8_t> buf) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (on_read) on_read(++reads_);
    return ForwardingDosFiles::ReadSome(h, buf);
  }

 private:
  int reads_ = 0;
};

// The console after a removal of `list` through `slow` (or directly), started below a menu.
Screen ScreenAfterRemoval(const std::string& list, bool slow, std::vector<std::string>* rows) {
  TempDir dir;
  dir.WriteFile("3RDPARTY.DAT", list);
  TestDosFiles real(dir);
  SlowFiles slow_files(real);
  WatchingDevice device;
  device.Type(" ");
  Console con(device);
  con.TextAttr = 0x02;
  con.ClearScreen();
  con.Write("menu");
  EXPECT_EQ(Remove(con, slow ? static_cast<DosFiles&>(slow_files) : real).error.code, 0);
  if (rows != nullptr) *rows = device.status_rows;
  return con.screen();
}

TEST(SharedFileTest, ALongCopyShowsHowFarItIsAndLeavesTheScreenAsItWas) {
  // 40 reads of 20 ms: the copy runs over the half second after which progress shows.
  const List list(40 * 64 * 1024 / 36);
  std::vector<std::string> rows;
  const Screen slow = ScreenAfterRemoval(list.before, true, &rows);
  const Screen quick = ScreenAfterRemoval(list.before, false, nullptr);
  EXPECT_TRUE(slow.cells == quick.cells) << "the progress figure was left on the screen";
  EXPECT_EQ(slow.cursor_col, quick.cursor_col);
  EXPECT_EQ(slow.cursor_row, quick.cursor_row);
  const std::string status = "  Removing from 3RDPARTY.DAT file...";
  std::vector<std::string> figures;
  for (const std::string& row : rows) {
    if (row.size() > status.size() && row.starts_with(status) && row.ends_with("%")) {
      figures.push_back(row.substr(status.size()));
    }
  }
  ASSERT_GE(figures.size(), 2u) << "no progress shown";
  for (const std::string& f : figures) {
    EXPECT_EQ(f.size(), 5u) << f;
    const int percent = std::stoi(f.substr(0, 4));
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 99);
  }
  EXPECT_NE(figures.front(), figures.back()) << "the figure never moved";
}

TEST(SharedFileTest, ABreakDuringTheCopyKeepsTheOldList) {
  // Early in the copy, and late, once the progress figure is on the screen: either way the
  // screen ends in the break's "^C" behind the status text, with nothing of the figure left,
  // and that is what the last frame shows (the figure goes in the frame of the "^C").
  const List list(40 * 64 * 1024 / 36);
  for (int break_at_read : {2, 35}) {
    TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", list.before);
    TestDosFiles real(dir);
    SlowFiles files(real);
    WatchingDevice device;
    files.on_read = [&](int n) {
      if (n == break_at_read) device.BreakNow();
    };
    Console con(device);
    con.TextAttr = 0x02;
    con.ClearScreen();
    Outcome o = Remove(con, files);
    EXPECT_TRUE(o.broke) << "read " << break_at_read;
    EXPECT_TRUE(dir.ReadFile("3RDPARTY.DAT") == list.before) << "the list changed";
    EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
    EXPECT_EQ(RowText(con.screen(), 2), "  Removing from 3RDPARTY.DAT file...^C")
        << "read " << break_at_read;
    EXPECT_EQ(RowText(con.screen(), 3), "");
    EXPECT_EQ(con.screen().cursor_row, 3);
    EXPECT_EQ(con.screen().cursor_col, 1);
    ASSERT_FALSE(device.status_rows.empty());
    EXPECT_EQ(device.status_rows.back(), "  Removing from 3RDPARTY.DAT file...^C")
        << "read " << break_at_read << ": the last frame";
    if (break_at_read == 35) {
      bool shown = false;
      for (const std::string& row : device.status_rows) shown = shown || row.ends_with("%");
      EXPECT_TRUE(shown) << "the late break came before any progress was shown";
    }
  }
}

}  // namespace
}  // namespace duskmire
