// The commands in the real program, run as a script runs them: no terminal, standard input
// at /dev/null or never ending, on real files; several runs at once; signals; and the files
// of a container's provisioning against those of a sysop's menu run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/lord_files.h"
#include "support/module_record.h"
#include "support/pty_run.h"
#include "support/script_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::EntryLines;
using testing::NewsLines;
using testing::RecordBuilder;
using testing::RunScript;
using testing::ScriptOptions;
using testing::ScriptProcess;
using testing::ScriptResult;
using testing::TempDir;

const std::string kOtherEntry = "C:\\LORD\\IGM\\BARAK.EXE /N* C:\\LORD\\IGM\\\r\n`2Visit Barak\r\n";
const std::string kNews = "`2  The day begins in the realm.\r\n";

// A BBS tree as a container holds it: drive C at the top, LORD in C:\LORD\, the module's
// directory C:\BBS\DUSKMIRE\ (empty: no DUSKMIRE.DAT yet).
struct BbsTree {
  TempDir root;
  BbsTree() {
    root.MakeDir("lord");
    root.MakeDir("bbs");
    root.MakeDir("bbs/duskmire");
    root.WriteFile("lord/3RDPARTY.DAT", kOtherEntry);
    root.WriteFile("lord/LOGNOW.TXT", kNews);
  }
  std::string Module() const { return root / "bbs/duskmire"; }
  std::string Drive() const { return "--drive=C=" + root.path(); }
  std::string Read(std::string_view name) const { return root.ReadFile(name); }
};

ScriptOptions In(const std::string& cwd) {
  ScriptOptions o;
  o.cwd = cwd;
  return o;
}

int Lines(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

TEST(CommandsProgramTest, EachCommandRunsWithoutATerminalOrInput) {
  BbsTree bbs;
  for (const bool never_ends : {false, true}) {
    SCOPED_TRACE(never_ends ? "standard input open, never giving a byte" : "stdin /dev/null");
    ScriptOptions o = In(bbs.Module());
    o.stdin_never_ends = never_ends;
    ScriptResult r = RunScript(
        {bbs.Drive(), "set", "LordPath=c:\\lord", "IgmPath=C:\\BBS\\DUSKMIRE\\", "ShowIntro=no"},
        o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");

    r = RunScript({"show"}, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "IgmPath=C:\\BBS\\DUSKMIRE\\\nLordPath=C:\\LORD\\\nIgmPassword=\nMurkFights=5\n"
              "ShowIntro=no\nExpertPrompts=yes\n");
    EXPECT_EQ(r.err, "");

    // The first install adds the entry and the news; the second, and every one after it,
    // changes nothing at all.
    for (int run = 0; run < 2; ++run) {
      r = RunScript({bbs.Drive(), "install", "--announce"}, o);
      ASSERT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out + r.err, "");
      EXPECT_EQ(bbs.Read("lord/3RDPARTY.DAT"), kOtherEntry + EntryLines("C:\\BBS\\DUSKMIRE\\"));
      EXPECT_EQ(bbs.Read("lord/LOGNOW.TXT"), kNews + NewsLines());
    }
    bbs.root.WriteFile("lord/3RDPARTY.DAT", kOtherEntry);
    bbs.root.WriteFile("lord/LOGNOW.TXT", kNews);
  }
}

TEST(CommandsProgramTest, DashCNamesTheDirectoryToWorkIn) {
  BbsTree bbs;
  ScriptResult r =
      RunScript({"-C", bbs.Module(), bbs.Drive(), "set", "LordPath=C:\\LORD"}, In(bbs.root.path()));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(bbs.root.Exists("DUSKMIRE.DAT"));
  EXPECT_EQ(testing::TextAt(bbs.Read("bbs/duskmire/DUSKMIRE.DAT"), testing::kLordPathAt),
            "C:\\LORD\\");
  // A relative -C is taken from the directory the program started in, the next from that.
  // The record the set made took the directory -C named as the module's: the program itself
  // lies on no drive.
  r = RunScript({"-C", "bbs", "-C", "duskmire", bbs.Drive(), "install"}, In(bbs.root.path()));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(bbs.Read("lord/3RDPARTY.DAT"), kOtherEntry + EntryLines("C:\\BBS\\DUSKMIRE\\"));

  for (const std::string& missing : {bbs.root / "nowhere", bbs.root / "lord/LOGNOW.TXT"}) {
    r = RunScript({"-C", missing, "show"}, In(bbs.root.path()));
    EXPECT_EQ(r.exit_code, 3) << missing;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(CommandsProgramTest, ShowAndARefusedSetLeaveEveryFileAsItWas) {
  BbsTree bbs;
  ScriptResult r = RunScript({"show"}, In(bbs.Module()));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Lines(r.err), 1) << r.err;  // the note: the defaults of a first run
  EXPECT_FALSE(bbs.root.Exists("bbs/duskmire/DUSKMIRE.DAT"));

  const std::string stored = RecordBuilder('\x5A').IgmPath("C:\\X\\").bytes() + "tail";
  bbs.root.WriteFile("bbs/duskmire/DUSKMIRE.DAT", stored);
  r = RunScript({"set", "IgmPath=C:\\Y", "MurkFights=32768"}, In(bbs.Module()));
  EXPECT_EQ(r.exit_code, 65);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("MurkFights"), std::string::npos) << r.err;
  EXPECT_EQ(bbs.Read("bbs/duskmire/DUSKMIRE.DAT"), stored);
  r = RunScript({"set", "Fights=1"}, In(bbs.Module()));
  EXPECT_EQ(r.exit_code, 64);
  EXPECT_EQ(bbs.Read("bbs/duskmire/DUSKMIRE.DAT"), stored);
}

TEST(CommandsProgramTest, AFileErrorGivesItsCodeAndOneLine) {
  BbsTree bbs;
  bbs.root.WriteFile("bbs/duskmire/DUSKMIRE.DAT", RecordBuilder().LordPath("C:\\NOLORD\\").bytes());
  ScriptResult r = RunScript({bbs.Drive(), "install"}, In(bbs.Module()));
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("003"), std::string::npos) << r.err;
  // A drive mapped nowhere is path not found too.
  bbs.root.WriteFile("bbs/duskmire/DUSKMIRE.DAT", RecordBuilder().LordPath("C:\\LORD\\").bytes());
  r = RunScript({"install"}, In(bbs.Module()));
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_EQ(bbs.Read("lord/3RDPARTY.DAT"), kOtherEntry);
}

TEST(CommandsProgramTest, OutputThatCannotBeWrittenEndsWithOne) {
  BbsTree bbs;
  ScriptOptions o = In(bbs.Module());
  o.stdout_file = "/dev/full";
  const ScriptResult r = RunScript({"show"}, o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

// Holds the list's lock as another writer does (an open-file-description lock on the whole
// file, as the program takes it) until Release.
class ListLock {
 public:
  explicit ListLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~ListLock() { Release(); }
  bool held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

// Waits until `p` holds `path` open: it is then at the list's lock, waiting for it.
bool WaitUntilOpen(const ScriptProcess& p, const std::string& path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!p.HasOpen(path)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(CommandsProgramTest, InstallsAtOnceAddOneEntry) {
  BbsTree bbs;
  bbs.root.WriteFile("bbs/duskmire/DUSKMIRE.DAT",
                     RecordBuilder().IgmPath("C:\\BBS\\DUSKMIRE\\").LordPath("C:\\LORD\\").bytes());
  const std::string list = bbs.root / "lord/3RDPARTY.DAT";
  // All of them wait at the lock the test holds, then race for it once it is let go.
  ListLock lock(list);
  ASSERT_TRUE(lock.held());
  std::vector<std::unique_ptr<ScriptProcess>> runs;
  for (int i = 0; i < 4; ++i) {
    runs.push_back(std::make_unique<ScriptProcess>(
        std::vector<std::string>{bbs.Drive(), "install", "--announce"}, In(bbs.Module())));
  }
  for (const auto& run : runs) ASSERT_TRUE(WaitUntilOpen(*run, list));
  lock.Release();
  for (const auto& run : runs) {
    const ScriptResult r = run->Finish();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_EQ(bbs.Read("lord/3RDPARTY.DAT"), kOtherEntry + EntryLines("C:\\BBS\\DUSKMIRE\\"));
  EXPECT_EQ(bbs.Read("lord/LOGNOW.TXT"), kNews + NewsLines());
}

TEST(CommandsProgramTest, ASignalDuringTheWaitEndsWith255AndNothingWritten) {
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 pick(seed);
  // The crash signals too, sent by another process: a request to end, not a crash.
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV};
  BbsTree bbs;
  bbs.root.WriteFile("bbs/duskmire/DUSKMIRE.DAT", RecordBuilder().LordPath("C:\\LORD\\").bytes());
  const std::string list = bbs.root / "lord/3RDPARTY.DAT";
  ListLock lock(list);
  ASSERT_TRUE(lock.held());
  ScriptProcess run({bbs.Drive(), "install", "--announce"}, In(bbs.Module()));
  ASSERT_TRUE(WaitUntilOpen(run, list));
  const int sig = signals[pick() % std::size(signals)];
  SCOPED_TRACE("signal " + std::to_string(sig));
  kill(run.pid(), sig);
  const ScriptResult r = run.Finish();
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  lock.Release();
  EXPECT_EQ(bbs.Read("lord/3RDPARTY.DAT"), kOtherEntry);
  EXPECT_EQ(bbs.Read("lord/LOGNOW.TXT"), kNews);
}

// check reads the drives from DOSBox's configuration as the menu does, and says what each
// mount line made of a letter.
TEST(CommandsProgramTest, CheckShowsTheDrivesAndWhereTheyCameFrom) {
  BbsTree bbs;
  bbs.root.WriteFile("bbs/duskmire/DUSKMIRE.DAT", RecordBuilder().LordPath("C:\\LORD\\").bytes());
  bbs.root.WriteFile("dosbox.conf", "[sdl]\nfullscreen=false\n[autoexec]\nmount c \"" +
                                        bbs.root.path() + "\"\nmount d \"" + bbs.root.path() +
                                        "/lord\" -t cdrom\n" +
                                        "mount e relative/dir\nmount f /nonexistent\n");
  const ScriptResult r =
      RunScript({"--dosbox-conf", bbs.root / "dosbox.conf", "check"}, In(bbs.Module()));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const std::string& said :
       {"drive C: " + bbs.root.path() + " (line 4 of " + bbs.root.path() + "/dosbox.conf)",
        "drive D: " + bbs.root.path() + "/lord, not usable: a CD-ROM",
        std::string("drive E: relative/dir, not usable: the directory relative/dir is relative"),
        "drive note: line 7 of " + bbs.root.path() + "/dosbox.conf",
        "DOSBox configuration " + bbs.root.path() + "/dosbox.conf: read",
        "3RDPARTY.DAT: C:\\LORD\\3RDPARTY.DAT = " + bbs.root.path() + "/lord/3RDPARTY.DAT"}) {
    EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
  }
  // Without a drive map the list is on a drive mapped nowhere: 003, as the menu would stop.
  const ScriptResult none = RunScript({"--no-dosbox", "check"}, In(bbs.Module()));
  EXPECT_EQ(none.exit_code, 3) << none.out;
  EXPECT_NE(none.out.find("drives: none mapped"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("DOSBox configuration: none read (--no-dosbox)"), std::string::npos)
      << none.out;
}

TEST(CommandsProgramTest, ASecondRemoveChangesNothing) {
  BbsTree bbs;
  bbs.root.WriteFile("bbs/duskmire/DUSKMIRE.DAT",
                     RecordBuilder().IgmPath("C:\\BBS\\DUSKMIRE\\").LordPath("C:\\LORD\\").bytes());
  const std::string with = kOtherEntry + EntryLines("C:\\BBS\\DUSKMIRE\\") + kOtherEntry;
  bbs.root.WriteFile("lord/3RDPARTY.DAT", with);
  for (int run = 0; run < 2; ++run) {
    const ScriptResult r = RunScript({bbs.Drive(), "remove"}, In(bbs.Module()));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(bbs.Read("lord/3RDPARTY.DAT"), kOtherEntry + kOtherEntry);
    EXPECT_FALSE(bbs.root.Exists("lord/3RDPARTY.$$$"));
  }
}

bool HaveStrace() {
  return std::system("strace -V >/dev/null 2>&1") == 0;
}

// The program's process below the tracer that runs it: the tracer's one child.
pid_t TracedChild(pid_t tracer) {
  const std::string path =
      "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children";
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  int pid = -1;
  if (std::fscanf(f, "%d", &pid) != 1) pid = -1;
  std::fclose(f);
  return pid;
}

// A signal while the copy runs (its reads slowed, so that it is seen running: the list's
// copy beside it exists) ends the removal with 255, the old list whole, no copy left.
TEST(CommandsProgramTest, ASignalDuringARemovalsCopyLeavesTheOldList) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed (tools/install-deps installs it)";
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 pick(seed);
  BbsTree bbs;
  bbs.root.WriteFile("bbs/duskmire/DUSKMIRE.DAT", RecordBuilder().LordPath("C:\\LORD\\").bytes());
  std::string list;
  while (list.size() < (1u << 20)) list += kOtherEntry;
  list += EntryLines("");
  bbs.root.WriteFile("lord/3RDPARTY.DAT", list);
  ScriptOptions o = In(bbs.Module());
  o.binary = "/bin/sh";
  // The leak check at exit cannot run under a tracer.
  o.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  ScriptProcess run({"-c",
                     "exec strace -f -qq -o /dev/null -e trace=pread64 "
                     "-e inject=pread64:delay_exit=100000 " DUSK_SETUP_BINARY " " +
                         bbs.Drive() + " remove"},
                    o);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!bbs.root.Exists("lord/3RDPARTY.$$$") && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(bbs.root.Exists("lord/3RDPARTY.$$$"));
  const pid_t program = TracedChild(run.pid());
  ASSERT_GT(program, 0);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  const int sig = signals[pick() % 3];
  SCOPED_TRACE("signal " + std::to_string(sig));
  kill(program, sig);
  const ScriptResult r = run.Finish();
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_EQ(bbs.Read("lord/3RDPARTY.DAT"), list);
  EXPECT_FALSE(bbs.root.Exists("lord/3RDPARTY.$$$"));
}

// The provisioning of a container, set LordPath=C:\LORD && install --announce && check,
// gives the files a sysop's menu run gives: 2, the path, Enter, I and Y.
TEST(CommandsProgramTest, AContainersProvisioningGivesTheMenusFiles) {
  BbsTree scripted, typed;
  ScriptResult r = RunScript({scripted.Drive(), "set", "LordPath=C:\\LORD"}, In(scripted.Module()));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = RunScript({scripted.Drive(), "install", "--announce"}, In(scripted.Module()));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = RunScript({scripted.Drive(), "check"}, In(scripted.Module()));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (const std::string& said :
       {"drive C: " + scripted.root.path() + " (--drive C=DIR)",
        "DUSKMIRE.DAT: C:\\BBS\\DUSKMIRE\\DUSKMIRE.DAT = " + scripted.Module() + "/DUSKMIRE.DAT",
        "LordPath: C:\\LORD\\ = " + scripted.root.path() + "/lord: a directory",
        "3RDPARTY.DAT: C:\\LORD\\3RDPARTY.DAT = " + scripted.root.path() +
            "/lord/3RDPARTY.DAT: 4 lines, the module's entry once"}) {
    EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
  }
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;

  testing::PtyOptions menu;
  menu.cwd = typed.Module();
  menu.args = {typed.Drive()};
  const testing::PtyResult ran =
      testing::RunOnPty(menu, {"2", "C:\\LORD", "\r", "I", "Y", " ", "Q"});
  ASSERT_FALSE(ran.timed_out);
  ASSERT_EQ(ran.exit_code, 0);

  for (const char* file : {"bbs/duskmire/DUSKMIRE.DAT", "lord/3RDPARTY.DAT", "lord/LOGNOW.TXT"}) {
    EXPECT_EQ(scripted.Read(file), typed.Read(file)) << file;
  }
  EXPECT_EQ(scripted.Read("lord/LOGNOW.TXT"), kNews + NewsLines());
}

}  // namespace
}  // namespace duskmire
