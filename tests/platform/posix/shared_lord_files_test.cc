// The real program on LORD's files while others use them too: several runs at once on one
// LORD directory, LORD's nodes appending without a lock, links, special files and crafted
// records. Every file is compared byte for byte afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/lord_files.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"
#include "support/test_seed.h"

namespace duskmire {
namespace {

using testing::ConfigRecord;
using testing::EntryLines;
using testing::NewsLines;
using testing::ProgramIn;
using testing::PtyProcess;
using testing::PtyResult;
using testing::RunOnPty;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kIgm = "C:\\IGM\\";

// A LORD directory that is also the current directory, with DUSKMIRE.DAT naming it.
struct LordDir {
  TempDir dir;
  LordDir() { dir.WriteFile("DUSKMIRE.DAT", ConfigRecord(kIgm, "")); }
  std::string Read(std::string_view name) const { return dir.ReadFile(name); }
};

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits until `done` holds, looking every millisecond; false after `limit`.
template <typename F>
bool WaitFor(F done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const Clock::time_point give_up = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A list of about `megabytes` MB: other modules' lines with the entry among them.
struct BigList {
  std::string before;
  std::string after;
  explicit BigList(int megabytes) {
    const std::string entry = EntryLines(kIgm);
    for (int i = 0; before.size() < static_cast<std::size_t>(megabytes) << 20; ++i) {
      const std::string line =
          "C:\\DOORS\\MOD" + std::to_string(i) + "\\START.BAT /N* " + std::to_string(i) + "\r\n";
      before += line;
      after += line;
      if (i % 10000 == 0) before += entry;
    }
  }
};

// A LORD node: another process that appends numbered lines ("node 17\r\n") to `path` in a
// tight loop, each with a fresh O_APPEND open and one write, as a DOS program's append does,
// taking no lock; stops at SIGTERM.
class AppendingNode {
 public:
  explicit AppendingNode(const std::string& path) {
    pid_ = fork();
    if (pid_ != 0) return;
    for (long n = 0;; ++n) {
      const std::string line = "node " + std::to_string(n) + "\r\n";
      const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0) _exit(1);
      if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
      close(fd);
    }
  }
  ~AppendingNode() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// The node's numbers in the order its lines stand in `text`, which must hold nothing but
// whole node lines apart from `other` blocks; a torn or foreign line fails the test.
std::vector<long> NodeLines(std::string text, const std::vector<std::string>& other) {
  for (const std::string& block : other) {
    const std::size_t at = text.find(block);
    EXPECT_NE(at, std::string::npos) << "a block is missing or split";
    if (at != std::string::npos) text.erase(at, block.size());
    EXPECT_EQ(text.find(block), std::string::npos) << "a block is there twice";
  }
  std::vector<long> numbers;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    if (end == std::string::npos || text.compare(from, 5, "node ") != 0) {
      ADD_FAILURE() << "a torn line at byte " << from << ": " << text.substr(from, 40);
      break;
    }
    numbers.push_back(std::stol(text.substr(from + 5, end - from - 5)));
    from = end + 2;
  }
  return numbers;
}

// Whether the run shows the status text of an install or a removal within ten seconds: the
// text is on the screen before the run waits for the list's lock.
bool ShowsStatus(PtyProcess& run) {
  for (int i = 0; i < 200; ++i) {
    if (run.Output(50).find("3RDPARTY.DAT") != std::string::npos) return true;
  }
  return false;
}

// Whether some process holds a write lock on `path` (the program's kind or a classic one),
// as seen from here.
bool LockTaken(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool taken = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return taken;
}

// A run that pressed U on `list` and is stopped (SIGSTOP) in the middle of its removal,
// holding the list's lock; SIGCONT lets it go on. `old_list` gets the inode of the list it
// started on. A removal can go by between two looks at the lock: then it is tried again,
// a few times, and null means it never was seen.
std::unique_ptr<PtyProcess> RemovalHoldingTheLock(const LordDir& lord, const std::string& list,
                                                  ino_t* old_list) {
  const std::string path = lord.dir / "3RDPARTY.DAT";
  for (int attempt = 0; attempt < 5; ++attempt) {
    lord.dir.WriteFile("3RDPARTY.DAT", list);
    *old_list = InodeOf(path);
    auto run = std::make_unique<PtyProcess>(ProgramIn(lord.dir));
    run->Type("U");
    bool done = false;
    if (!WaitFor([&] {
          done = !LockTaken(path) && run->Output().find("Removal Complete!") != std::string::npos;
          return done || LockTaken(path);
        })) {
      return nullptr;
    }
    if (!done) {
      run->Signal(SIGSTOP);
      if (!WaitFor([&] { return testing::ProcessState(run->pid()) == 'T'; })) return nullptr;
      if (LockTaken(path)) return run;
      run->Signal(SIGCONT);  // it let the lock go before the stop landed
      if (!WaitFor([&] { return run->Output().find("Removal Complete!") != std::string::npos; }))
        return nullptr;
    }
    std::cout << "attempt " << attempt << ": the removal went by between two looks\n";
    run->TypeKeys({" ", "q"});
    run->Finish();
  }
  return nullptr;
}

TEST(SharedLordFilesTest, TwoRemovalsAtOnceLeaveTheWholeNewList) {
  const BigList list(50);
  LordDir lord;
  std::mt19937 rng(testing::TestSeed("the instant the second removal is killed"));
  for (bool kill_second : {false, true}) {
    SCOPED_TRACE(kill_second ? "second killed" : "both ran");
    const std::string path = lord.dir / "3RDPARTY.DAT";
    ino_t old_list = 0;
    const std::unique_ptr<PtyProcess> first = RemovalHoldingTheLock(lord, list.before, &old_list);
    ASSERT_TRUE(first) << "the first removal was never seen holding the list's lock";
    // The second presses U while the first holds the lock: it shows its status and waits.
    PtyProcess second(ProgramIn(lord.dir));
    second.Type("U");
    ASSERT_TRUE(ShowsStatus(second));
    first->Signal(SIGCONT);
    // The first puts its copy in place, and the second works on that new list.
    ASSERT_TRUE(WaitFor([&] { return InodeOf(path) != old_list; })) << "no first removal";
    const ino_t first_list = InodeOf(path);
    if (kill_second) {
      // Somewhere in the second's wait for the lock or in its copy.
      std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 400));
      second.Signal(SIGKILL);
      EXPECT_EQ(second.Finish().exit_code, 128 + SIGKILL);
    } else {
      ASSERT_TRUE(WaitFor([&] { return InodeOf(path) != first_list; })) << "no second removal";
      second.TypeKeys({" ", "q"});
      PtyResult r = second.Finish();
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_NE(r.output.find("Removal Complete!"), std::string::npos);
      EXPECT_FALSE(lord.dir.Exists("3RDPARTY.$$$"));
    }
    first->TypeKeys({" ", "q"});
    PtyResult r = first->Finish();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.output.find("Removal Complete!"), std::string::npos);
    const std::string now = lord.Read("3RDPARTY.DAT");
    EXPECT_TRUE(now == list.after) << now.size() << " bytes instead of " << list.after.size();
  }
}

TEST(SharedLordFilesTest, AnInstallDuringARemovalLandsInTheNewList) {
  // The install waits for the removal's lock on the old list; by the time it has the lock,
  // a new list stands under the name, and the entry must go there, not into the old one.
  const BigList list(20);
  LordDir lord;
  const std::string path = lord.dir / "3RDPARTY.DAT";
  ino_t old_list = 0;
  const std::unique_ptr<PtyProcess> removal = RemovalHoldingTheLock(lord, list.before, &old_list);
  ASSERT_TRUE(removal) << "the removal was never seen holding the list's lock";
  PtyProcess install(ProgramIn(lord.dir));
  install.Type("I");
  ASSERT_TRUE(ShowsStatus(install));
  removal->Signal(SIGCONT);
  ASSERT_TRUE(WaitFor([&] { return InodeOf(path) != old_list; })) << "no removal";
  const std::string want = list.after + EntryLines(kIgm);
  ASSERT_TRUE(WaitFor([&] { return lord.Read("3RDPARTY.DAT").size() >= want.size(); }))
      << "the entry never reached the new list";
  install.TypeKeys({"N", " ", "q"});
  removal->TypeKeys({" ", "q"});
  EXPECT_EQ(install.Finish().exit_code, 0);
  EXPECT_EQ(removal->Finish().exit_code, 0);
  EXPECT_TRUE(lord.Read("3RDPARTY.DAT") == want);
}

// A third program that holds the list open, reading and writing, with no lock (a LORD node
// in the middle of its work): another process, until it is stopped.
class HoldingNode {
 public:
  explicit HoldingNode(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const int fd = open(path.c_str(), O_RDWR);
      const char opened = fd >= 0 ? 'y' : 'n';
      if (write(ready[1], &opened, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char opened = 'n';
    holding_ = pid_ > 0 && read(ready[0], &opened, 1) == 1 && opened == 'y';
    close(ready[0]);
  }
  ~HoldingNode() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

// Two modules' runs on one LORD directory while a third program holds the list open: the
// removal's run from one module directory, an install from another that starts waiting for
// the lock while the removal holds it, before its rename. The install's entry lands in the
// new list, whole.
TEST(SharedLordFilesTest, AnInstallFromAnotherModuleWaitsOutARemovalOfAHeldList) {
  const BigList list(20);
  LordDir lord;
  TempDir second;
  second.WriteFile("DUSKMIRE.DAT", ConfigRecord("C:\\IGM2\\", "L:\\"));
  const std::string path = lord.dir / "3RDPARTY.DAT";
  ino_t old_list = 0;
  const std::unique_ptr<PtyProcess> removal = RemovalHoldingTheLock(lord, list.before, &old_list);
  ASSERT_TRUE(removal) << "the removal was never seen holding the list's lock";
  const HoldingNode node(path);
  ASSERT_TRUE(node.holding());
  testing::PtyOptions options = ProgramIn(second);
  options.env.emplace_back("DUSKMIRE_DRIVE_L", lord.dir.path());
  PtyProcess install(options);
  install.Type("I");
  ASSERT_TRUE(ShowsStatus(install));
  EXPECT_EQ(install.Output().find("Done!"), std::string::npos) << "the install did not wait";
  removal->Signal(SIGCONT);
  ASSERT_TRUE(
      WaitFor([&] { return removal->Output().find("Removal Complete!") != std::string::npos; }));
  ASSERT_TRUE(WaitFor([&] { return install.Output().find("[Y/n]") != std::string::npos; }));
  install.TypeKeys({"N"});
  ASSERT_TRUE(WaitFor(
      [&] { return install.Output().find("Installation Complete!") != std::string::npos; }));
  install.TypeKeys({" ", "q"});
  removal->TypeKeys({" ", "q"});
  EXPECT_EQ(install.Finish().exit_code, 0);
  EXPECT_EQ(removal->Finish().exit_code, 0);
  const std::string want = list.after + EntryLines("C:\\IGM2\\");
  const std::string now = lord.Read("3RDPARTY.DAT");
  EXPECT_TRUE(now == want) << now.size() << " bytes instead of " << want.size();
  EXPECT_FALSE(lord.dir.Exists("3RDPARTY.$$$"));
}

TEST(SharedLordFilesTest, TenInstallsAtOnceAddTenWholeEntries) {
  LordDir lord;
  lord.dir.WriteFile("3RDPARTY.DAT", "C:\\OTHER\\OTHER.EXE\r\n`2Other\r\n");
  std::vector<std::unique_ptr<PtyProcess>> runs;
  for (int i = 0; i < 10; ++i) runs.push_back(std::make_unique<PtyProcess>(ProgramIn(lord.dir)));
  for (auto& run : runs) ASSERT_TRUE(run->WaitIdle());
  for (auto& run : runs) run->Type("I");
  const std::string want = "C:\\OTHER\\OTHER.EXE\r\n`2Other\r\n" + [] {
    std::string entries;
    for (int i = 0; i < 10; ++i) entries += EntryLines(kIgm);
    return entries;
  }();
  ASSERT_TRUE(WaitFor([&] { return lord.Read("3RDPARTY.DAT").size() >= want.size(); }));
  // Every run has appended; each now waits at the announcement question.
  for (auto& run : runs) run->TypeKeys({"N", " ", "q"});
  for (auto& run : runs) EXPECT_EQ(run->Finish().exit_code, 0);
  EXPECT_EQ(lord.Read("3RDPARTY.DAT"), want);
}

TEST(SharedLordFilesTest, NewsPostedWhileANodeAppendsKeepsEveryLine) {
  LordDir lord;
  lord.dir.WriteFile("3RDPARTY.DAT", "");
  lord.dir.WriteFile("LOGNOW.TXT", "");
  PtyProcess run(ProgramIn(lord.dir));
  run.Type("I");
  ASSERT_TRUE(run.WaitIdle());  // at the announcement question
  AppendingNode node(lord.dir / "LOGNOW.TXT");
  ASSERT_TRUE(WaitFor([&] { return lord.Read("LOGNOW.TXT").size() > 10000; }));
  run.Type("Y");
  ASSERT_TRUE(run.WaitIdle());  // the news is posted; the pause waits
  ASSERT_TRUE(WaitFor([&] {
    const std::string news = lord.Read("LOGNOW.TXT");
    return news.size() > news.find(NewsLines()) + 10000;
  }));
  node.Stop();
  run.TypeKeys({" ", "q"});
  EXPECT_EQ(run.Finish().exit_code, 0);
  const std::vector<long> numbers = NodeLines(lord.Read("LOGNOW.TXT"), {NewsLines()});
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    ASSERT_EQ(numbers[i], static_cast<long>(i)) << "a node line lost or out of order";
  }
}

TEST(SharedLordFilesTest, ARemovalCopiesWhatANodeAppendsMeanwhile) {
  // The node takes no lock: lines it appends during the copy are copied too, and lines it
  // puts into the old list around the rename come over in the grace after it. None is lost,
  // duplicated or torn. Those last few may stand behind lines the node has meanwhile
  // appended to the new list: only there can its order change, once or twice.
  const BigList list(20);
  LordDir lord;
  lord.dir.WriteFile("3RDPARTY.DAT", list.before);
  PtyProcess run(ProgramIn(lord.dir));
  ASSERT_TRUE(run.WaitIdle());
  const std::string path = lord.dir / "3RDPARTY.DAT";
  const ino_t old_list = InodeOf(path);
  AppendingNode node(path);
  run.Type("U");
  ASSERT_TRUE(WaitFor([&] { return InodeOf(path) != old_list; }));
  node.Stop();
  run.TypeKeys({" ", "q"});
  EXPECT_EQ(run.Finish().exit_code, 0);
  std::string now = lord.Read("3RDPARTY.DAT");
  ASSERT_TRUE(now.compare(0, list.after.size(), list.after) == 0) << "the old lines changed";
  const std::vector<long> numbers = NodeLines(now.substr(list.after.size()), {});
  ASSERT_FALSE(numbers.empty()) << "nothing the node appended was copied";
  int turns = 0;
  for (std::size_t i = 1; i < numbers.size(); ++i) turns += numbers[i] < numbers[i - 1];
  EXPECT_LE(turns, 2) << "the order changed elsewhere than around the rename";
  std::vector<long> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    ASSERT_EQ(sorted[i], static_cast<long>(i)) << "a node line lost or there twice";
  }
}

TEST(SharedLordFilesTest, ALinkedListIsReplacedAtItsTarget) {
  LordDir lord;
  ASSERT_EQ(mkdir((lord.dir / "real").c_str(), 0755), 0);
  lord.dir.WriteFile("real/list.dat", "keep\r\n" + EntryLines(kIgm));
  ASSERT_EQ(chmod((lord.dir / "real/list.dat").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real/list.dat", (lord.dir / "3RDPARTY.DAT").c_str()), 0);
  PtyResult r = RunOnPty(ProgramIn(lord.dir), {"U", " ", "I", "N", " ", "q"});
  EXPECT_EQ(r.exit_code, 0);
  struct stat st {};
  ASSERT_EQ(lstat((lord.dir / "3RDPARTY.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link became a plain file";
  EXPECT_EQ(lord.Read("real/list.dat"), "keep\r\n" + EntryLines(kIgm));
  ASSERT_EQ(stat((lord.dir / "real/list.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(lord.dir.Exists("3RDPARTY.$$$"));
  EXPECT_FALSE(lord.dir.Exists("real/3RDPARTY.$$$"));
}

TEST(SharedLordFilesTest, SpecialFilesAsTheListStopWithAccessDenied) {
  struct Case {
    const char* what;
    void (*make)(const TempDir&);
  };
  const Case cases[] = {
      {"a FIFO",
       [](const TempDir& d) { ASSERT_EQ(mkfifo((d / "3RDPARTY.DAT").c_str(), 0644), 0); }},
      {"a link to /dev/zero",
       [](const TempDir& d) { ASSERT_EQ(symlink("/dev/zero", (d / "3RDPARTY.DAT").c_str()), 0); }},
      {"a link to /dev/null",
       [](const TempDir& d) { ASSERT_EQ(symlink("/dev/null", (d / "3RDPARTY.DAT").c_str()), 0); }},
  };
  for (const Case& c : cases) {
    for (const char* key : {"I", "U"}) {
      LordDir lord;
      c.make(lord.dir);
      testing::PtyOptions o = ProgramIn(lord.dir);
      o.timeout_ms = 10000;
      PtyResult r = RunOnPty(o, {key});
      EXPECT_FALSE(r.timed_out) << c.what << ", " << key;
      EXPECT_EQ(r.exit_code, 5) << c.what << ", " << key;
      EXPECT_NE(r.output.find("Runtime error 005 at 0001:"), std::string::npos) << c.what;
      EXPECT_FALSE(lord.dir.Exists("3RDPARTY.$$$")) << c.what << ", " << key;
      struct stat st {};
      EXPECT_EQ(lstat((lord.dir / "3RDPARTY.DAT").c_str(), &st), 0);
      EXPECT_FALSE(S_ISREG(st.st_mode)) << c.what << ", " << key << ": replaced by a file";
    }
  }
}

TEST(SharedLordFilesTest, ControlCharactersInLordPathReachNoFile) {
  // LordPath "victim.txt", NUL, "\": a system path cut at the NUL would name ./victim.txt.
  for (const char* key : {"I", "U"}) {
    TempDir dir;
    dir.WriteFile("DUSKMIRE.DAT", ConfigRecord(kIgm, std::string("victim.txt\0\\", 12)));
    dir.WriteFile("victim.txt", "victim\r\n");
    PtyResult r = RunOnPty(ProgramIn(dir), {key});
    EXPECT_EQ(r.exit_code, 3) << key;
    EXPECT_NE(r.output.find("Runtime error 003 at 0001:0000."), std::string::npos) << key;
    EXPECT_EQ(dir.ReadFile("victim.txt"), "victim\r\n") << key;
    EXPECT_FALSE(dir.Exists("3RDPARTY.$$$")) << key;
  }
}

TEST(SharedLordFilesTest, ALoneCrAtTheEndIsCompletedWithItsLf) {
  struct Case {
    const char* before;
    const char* after;  // before the entry
  };
  const Case cases[] = {{"X\r", "X\r\n"}, {"X\r\x1A", "X\r\n"}, {"X\r\n", "X\r\n"}, {"X", "X\r\n"}};
  for (const Case& c : cases) {
    LordDir lord;
    lord.dir.WriteFile("3RDPARTY.DAT", c.before);
    PtyResult r = RunOnPty(ProgramIn(lord.dir), {"I", "N", " ", "q"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(lord.Read("3RDPARTY.DAT"), c.after + EntryLines(kIgm)) << c.before;
  }
}

TEST(SharedLordFilesTest, TooManyOpenFilesInACaseFoldedLookupIsFour) {
  // The list is found through a directory spelled in another case, which must be listed; with
  // no descriptor left for that, the stop is 4, not "no such file".
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "lord").c_str(), 0755), 0);
  dir.WriteFile("lord/3rdparty.dat", "keep\r\n");
  dir.WriteFile("DUSKMIRE.DAT", ConfigRecord(kIgm, "LORD\\"));
  TempDir bin;
  // The descriptors the program holds by then: the terminal's three and its own one for
  // output, its two signal descriptors (a self-pipe where those fail), and DUSKMIRE.DAT; the
  // next one would list the directory. (The sanitizers need a few of their own at the start.)
  int code = -1;
  std::string output;
  for (int limit = 6; limit <= 16 && code != 4; ++limit) {
    bin.WriteFile("run", "#!/bin/sh\nulimit -n " + std::to_string(limit) + "\nexec " +
                             DUSK_SETUP_BINARY + "\n");
    ASSERT_EQ(chmod((bin / "run").c_str(), 0755), 0);
    testing::PtyOptions o = ProgramIn(dir);
    o.binary = bin / "run";
    o.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    PtyResult r = RunOnPty(o, {"U", " ", "q"});
    code = r.exit_code;
    output = r.output;
    // With a descriptor to spare the removal goes through; no limit may say "no file".
    EXPECT_NE(code, 2) << "limit " << limit << " took the directory for missing";
    if (code == 0) break;
  }
  EXPECT_EQ(code, 4) << output.substr(output.size() > 200 ? output.size() - 200 : 0);
  EXPECT_EQ(dir.ReadFile("lord/3rdparty.dat"), "keep\r\n");
  EXPECT_FALSE(dir.Exists("lord/3RDPARTY.$$$"));
}

TEST(SharedLordFilesTest, CtrlCEndsAWaitForTheLock) {
  LordDir lord;
  lord.dir.WriteFile("3RDPARTY.DAT", "keep\r\n" + EntryLines(kIgm));
  // Another writer holds the list's lock.
  const int held = open((lord.dir / "3RDPARTY.DAT").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  for (const char* key : {"U", "I"}) {
    PtyProcess run(ProgramIn(lord.dir));
    run.Type(key);
    // The run waits, its status text on the screen; a typed Ctrl-C ends it as Ctrl-Break does.
    ASSERT_TRUE(ShowsStatus(run)) << key;
    run.TypeNow("\x03");
    PtyResult r = run.Finish();
    EXPECT_EQ(r.exit_code, 255) << key;
    EXPECT_EQ(lord.Read("3RDPARTY.DAT"), "keep\r\n" + EntryLines(kIgm)) << key;
    EXPECT_FALSE(lord.dir.Exists("3RDPARTY.$$$")) << key;
  }
  // And so does a terminating signal.
  PtyProcess run(ProgramIn(lord.dir));
  run.Type("U");
  ASSERT_TRUE(ShowsStatus(run));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Finish().exit_code, 255);
  close(held);
  EXPECT_FALSE(lord.dir.Exists("3RDPARTY.$$$"));
}

}  // namespace
}  // namespace duskmire
