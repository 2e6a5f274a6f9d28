// The real program killed at random instants of a removal of a list of some megabytes:
// afterwards 3RDPARTY.DAT is always whole, the old list or the new one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "support/lord_files.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::ConfigRecord;
using testing::ProgramIn;
using testing::PtyProcess;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kIgm = "C:\\IGM\\";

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

// One run that presses U and is killed `delay` after the key went in (never, when negative);
// gives the time from the key to the pause when it was not killed.
Clock::duration RunAndKill(const TempDir& dir, Clock::duration delay) {
  PtyProcess p(ProgramIn(dir));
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

TEST(RemovalKillTest, KilledAtAnyInstantTheListIsTheOldOrTheNew) {
  const Lists lists = BigList();
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", ConfigRecord(kIgm, ""));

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
