// The real program removing the entry on a pseudo-terminal: the whole run, its stop on a
// missing list, and kills at random instants, after each of which 3RDPARTY.DAT must be whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "shell/config_file.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::PtyOptions;
using testing::PtyProcess;
using testing::RunOnPty;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kIgm = "C:\\IGM\\";

// DUSKMIRE.DAT naming `igm` as the module directory and the current directory as LORD's.
void WriteConfig(const TempDir& dir, const char* igm) {
  ModuleConfig c{};
  c.IgmPath.Set(igm);
  c.MurkFights.Set(5);
  c.ShowIntro = 1;
  c.ExpertPrompts = 1;
  dir.WriteFile(kConfigFileName, std::string(reinterpret_cast<const char*>(&c), sizeof c));
}

struct Lists {
  std::string before;
  std::string after;
};

// A list of some megabytes: many modules' lines with the entry among them, a few lines far
// longer than a block of the copy, and a last line without line end.
Lists BigList() {
  const std::string entry =
      std::string(kIgm) + "DUSKMIRE.EXE /N* " + kIgm + "\r\n`2Explore the `0Duskmire`2!\r\n";
  Lists l;
  for (int i = 0; i < 120000; ++i) {
    std::string line =
        "C:\\DOORS\\MOD" + std::to_string(i) + "\\START.BAT /N* " + std::to_string(i * 7) + "\r\n";
    if (i % 20000 == 7) line = std::string(100000 + i, 'w') + "\r\n";
    l.before += line;
    l.after += line;
    if (i % 5000 == 0) l.before += entry;
  }
  l.before += "end";
  l.after += "end\r\n";
  return l;
}

PtyOptions In(const TempDir& dir) {
  PtyOptions o;
  o.cwd = dir.path();
  return o;
}

TEST(UninstallProgramTest, KeyURemovesTheEntryAndTheMenuReturns) {
  TempDir dir;
  WriteConfig(dir, kIgm);
  dir.WriteFile("3RDPARTY.DAT", std::string("keep\r\n") + kIgm + "DUSKMIRE.EXE /N* " + kIgm +
                                    "\r\n`2Explore the `0Duskmire`2!\r\n");
  // The pause's key is " "; had it reached the menu it would have chosen nothing anyway, so
  // "u" again proves the menu came back and runs the removal a second time.
  auto r = RunOnPty(In(dir), {"U", " ", "u", " ", "q"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), "keep\r\n");
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
  EXPECT_NE(r.output.find("Removal Complete!"), std::string::npos);
}

TEST(UninstallProgramTest, MissingListStopsWithCodeTwo) {
  TempDir dir;
  WriteConfig(dir, kIgm);
  auto r = RunOnPty(In(dir), {"U"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("Runtime error 002 at "), std::string::npos) << r.output;
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
  EXPECT_FALSE(dir.Exists("3RDPARTY.DAT"));
}

// One run that presses U and is killed `delay` after the key went in (never, when negative);
// gives the time from the key to the pause when it was not killed.
Clock::duration RunAndKill(const TempDir& dir, Clock::duration delay) {
  PtyProcess p(In(dir));
  p.Type("U");
  const Clock::time_point typed = Clock::now();
  if (delay >= Clock::duration::zero()) {
    std::this_thread::sleep_for(delay);
    p.Signal(SIGKILL);
    EXPECT_EQ(p.Finish().exit_code, 128 + SIGKILL);
    return {};
  }
  EXPECT_TRUE(p.WaitIdle());
  Clock::duration took = Clock::now() - typed;
  p.TypeKeys({" ", "q"});
  EXPECT_EQ(p.Finish().exit_code, 0);
  return took;
}

TEST(UninstallProgramTest, KilledAtAnyInstantTheListIsTheOldOrTheNew) {
  const Lists lists = BigList();
  TempDir dir;
  WriteConfig(dir, kIgm);

  // An undisturbed run gives the new list and the span over which kills are spread.
  dir.WriteFile("3RDPARTY.DAT", lists.before);
  const Clock::duration span = RunAndKill(dir, Clock::duration(-1));
  ASSERT_TRUE(dir.ReadFile("3RDPARTY.DAT") == lists.after) << "the undisturbed run differs";

  std::mt19937 rng(5);
  std::uniform_int_distribution<long long> pick(
      0, std::chrono::duration_cast<std::chrono::microseconds>(span).count());
  int old_lists = 0, new_lists = 0, mid_copy = 0;
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(60);
  // Enough kills to land all over the span; more only while none has hit the copy itself.
  for (int kill = 0; kill < 40 || (mid_copy == 0 && kill < 200 && Clock::now() < give_up); ++kill) {
    dir.WriteFile("3RDPARTY.DAT", lists.before);
    const auto delay = std::chrono::microseconds(pick(rng));
    RunAndKill(dir, delay);
    const std::string now = dir.ReadFile("3RDPARTY.DAT");
    const bool is_old = now == lists.before;
    const bool is_new = now == lists.after;
    ASSERT_TRUE(is_old || is_new) << "kill " << kill << " after " << delay.count()
                                  << " us left a list of " << now.size() << " bytes";
    old_lists += is_old;
    new_lists += is_new;
    // A temporary file left beside the old list: the kill came in the middle of the copy.
    mid_copy += is_old && dir.Exists("3RDPARTY.$$$");
  }
  EXPECT_GT(mid_copy, 0) << "no kill came during the copy (" << old_lists << " old, " << new_lists
                         << " new)";

  // Whatever the last kill left behind, a run to the end puts the new list in place.
  dir.WriteFile("3RDPARTY.DAT", lists.before);
  RunAndKill(dir, Clock::duration(-1));
  EXPECT_TRUE(dir.ReadFile("3RDPARTY.DAT") == lists.after);
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
}

}  // namespace
}  // namespace duskmire
