// The real program on a pseudo-terminal, as the sysop sees it: a status text on the screen
// while its work runs, Ctrl-C heard through a flood of keys and during a copy, the ways a
// run ends when the terminal hangs up, a stop and continue at close range, limits of the
// process (file size, stack), and the terminal left alone when nothing was drawn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_run.h"
#include "support/signal_paths.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace duskmire {
namespace {

using testing::ProcessState;
using testing::PtyOptions;
using testing::PtyProcess;
using testing::PtyResult;
using testing::SignalPath;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kEntry =
    "C:\\IGM\\DUSKMIRE.EXE /N* C:\\IGM\\\r\n`2Explore the `0Duskmire`2!\r\n";

// DUSKMIRE.DAT naming C:\IGM\ as the module's directory and the current one as LORD's.
std::string Record() {
  std::string r(282, '\0');
  const std::string igm = "C:\\IGM\\";
  r[102] = static_cast<char>(igm.size());
  r.replace(103, igm.size(), igm);
  r[205] = 5;
  return r;
}

struct Lists {
  std::string before, after;
};

// A list of about `bytes` bytes of other modules' lines with the entry in the middle.
Lists ListOf(std::size_t bytes) {
  Lists l;
  for (int i = 0; l.after.size() < bytes; ++i) {
    const std::string line = "C:\\DOORS\\MOD" + std::to_string(i) + "\\START.BAT /N*\r\n";
    l.before += line;
    l.after += line;
    if (l.after.size() > bytes / 2 && l.before.size() == l.after.size()) l.before += kEntry;
  }
  return l;
}

// What /proc says of a process, for a failure message.
std::string ReadAny(const std::string& path) {
  std::ifstream in(path);
  std::string text, line;
  while (std::getline(in, line)) text += line + "\n";
  return text;
}

bool HaveStrace() {
  return std::system("strace -V >/dev/null 2>&1") == 0;
}

// Runs the program in `dir` (drive C) through `/bin/sh -c "<prefix> <program>"`.
class ProgramConsoleTest : public ::testing::Test {
 protected:
  PtyOptions In(const TempDir& dir, const std::string& prefix = "exec",
                const std::string& program = DUSK_SETUP_BINARY) {
    bin_.WriteFile("run", "#!/bin/sh\n" + prefix + " " + program + "\n");
    EXPECT_EQ(chmod((bin_ / "run").c_str(), 0755), 0);
    PtyOptions o;
    o.binary = bin_ / "run";
    o.cwd = dir.path();
    o.env = {{"DUSKMIRE_DRIVE_C", dir.path()}};
    if (prefix.find("strace") != std::string::npos) {
      // The leak check at exit cannot run under a tracer.
      o.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
      o.watch_descendants = true;
    }
    return o;
  }
  // Every read of a file takes `ms` milliseconds longer (the terminal is read with read()).
  static std::string SlowReads(int ms) {
    return "exec strace -f -qq -o /dev/null -e trace=pread64 -e inject=pread64:delay_exit=" +
           std::to_string(ms * 1000);
  }
  TempDir bin_;
};

// Polls `done` every millisecond for up to `ms`; reads the terminal meanwhile.
template <typename F>
bool WaitUntil(PtyProcess& p, int ms, F done) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    if (done()) return true;
    p.Output(1);
  }
  return done();
}

TEST_F(ProgramConsoleTest, TheStatusTextIsOnTheScreenWhileTheCopyRuns) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed (tools/install-deps installs it)";
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", Record());
  const Lists lists = ListOf(1 << 20);  // 16 blocks of the copy, each read slowed
  dir.WriteFile("3RDPARTY.DAT", lists.before);
  PtyProcess p(In(dir, SlowReads(100)));
  p.Type("U");
  // While the copy's temporary file exists the work is under way; the text must be out by
  // then and stay the only news until the copy is done.
  ASSERT_TRUE(WaitUntil(p, 10000, [&] { return dir.Exists("3RDPARTY.$$$"); }));
  const std::string shown = p.Output(0);
  const bool still_copying = dir.Exists("3RDPARTY.$$$");
  ASSERT_TRUE(still_copying) << "the copy ended before the terminal was read";
  EXPECT_NE(shown.find("Removing from"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Done!"), std::string::npos);
  p.TypeKeys({" ", "q"});
  const PtyResult r = p.Finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), lists.after);
}

// The removal's copy looks for a break between its blocks: a Ctrl-C typed as the copy
// begins ends it with 32 slowed reads (3.2 s) still to go, so the list is the old one.
TEST_F(ProgramConsoleTest, CtrlCEndsASlowedCopyAtOnceWithTheListWhole) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed (tools/install-deps installs it)";
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", Record());
  const Lists lists = ListOf(2 << 20);
  dir.WriteFile("3RDPARTY.DAT", lists.before);
  PtyProcess p(In(dir, SlowReads(100)));
  p.Type("U");
  ASSERT_TRUE(WaitUntil(p, 10000, [&] { return dir.Exists("3RDPARTY.$$$"); }));
  p.TypeNow("\x03");
  ASSERT_TRUE(WaitUntil(p, 10000, [&] { return p.Ended(); }));
  const PtyResult r = p.Finish();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), lists.before) << "the copy was not broken off";
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
}

// The rows a terminal shows after `output`, trailing blanks removed (ASCII only; anything
// else as '?').
std::vector<std::string> ShownRows(const std::string& output) {
  testing::VtermScreen emu(80, 25);
  emu.Feed(output);
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) {
    std::string text;
    for (char32_t c : emu.Text(1, row, 80)) text += c < 0x80 ? static_cast<char>(c) : '?';
    rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  return rows;
}

// Ctrl-C while the copy's progress figure is shown: the figure goes before the "^C" comes,
// so the status row ends in "file...^C" on the terminal, and the figure is never seen
// behind the "^C".
TEST_F(ProgramConsoleTest, ABreakDuringTheCopyTakesTheFigureOffBeforeTheCaret) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed (tools/install-deps installs it)";
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", Record());
  const Lists lists = ListOf(2 << 20);
  dir.WriteFile("3RDPARTY.DAT", lists.before);
  PtyProcess p(In(dir, SlowReads(100)));
  p.Type("U");
  // The figure shows once the copy has run half a second.
  ASSERT_TRUE(WaitUntil(p, 10000, [&] { return p.Output().find('%') != std::string::npos; }));
  p.TypeNow("\x03");
  const PtyResult r = p.Finish();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.output.find("^C"), r.output.rfind("^C")) << "more than one ^C";
  const std::size_t caret = r.output.find("^C");
  ASSERT_NE(caret, std::string::npos);
  EXPECT_EQ(r.output.find('%', caret), std::string::npos) << "the figure came after the ^C";
  const std::vector<std::string> rows = ShownRows(r.output);
  bool found = false;
  for (const std::string& row : rows) {
    if (row.find("Removing from") == std::string::npos) continue;
    found = true;
    EXPECT_EQ(row, "  Removing from 3RDPARTY.DAT file...^C");
  }
  EXPECT_TRUE(found) << "no status row";
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
}

// After a break during the copy the terminal is given back first, and then the program
// unwinds, deleting its temporary list on the way (which takes a while on a big one): the
// shell's prompt comes back at once. The order is read from a trace of the system calls.
TEST_F(ProgramConsoleTest, ABreakGivesTheTerminalBackBeforeTheTemporaryListGoes) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed (tools/install-deps installs it)";
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", Record());
  const Lists lists = ListOf(2 << 20);
  dir.WriteFile("3RDPARTY.DAT", lists.before);
  const std::string trace = bin_ / "trace";
  PtyProcess p(In(dir, "exec strace -f -qq -o " + trace +
                           " -e trace=pread64,ioctl,unlink,unlinkat"
                           " -e inject=pread64:delay_exit=100000"));
  p.Type("U");
  ASSERT_TRUE(WaitUntil(p, 10000, [&] { return dir.Exists("3RDPARTY.$$$"); }));
  p.TypeNow("\x03");
  const PtyResult r = p.Finish();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
  EXPECT_EQ(p.Modes(), p.ModesAtStart());
  std::vector<std::string> calls;
  {
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
  }
  std::size_t unlinked = calls.size(), last_settings = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].find("unlink") != std::string::npos &&
        calls[i].find("3RDPARTY.$$$") != std::string::npos)
      unlinked = i;
    if (calls[i].find("TCSETS") != std::string::npos) last_settings = i;
  }
  ASSERT_LT(unlinked, calls.size()) << "no unlink of the temporary list in the trace";
  ASSERT_LT(last_settings, calls.size()) << "no tcsetattr in the trace";
  EXPECT_LT(last_settings, unlinked) << calls[last_settings] << "\n" << calls[unlinked];
}

// Each refused key costs the field editor's 30 ms beep: 3000 of them would take 90 s, the
// 270 the keyboard buffer keeps 8 s. The Ctrl-C behind them is read with them and ends the
// run after a few beeps (each rings the terminal's bell once).
TEST_F(ProgramConsoleTest, CtrlCBehindAFloodOfRefusedKeysEndsTheRunAtOnce) {
  TempDir dir;
  PtyOptions o = In(dir);
  o.timeout_ms = 10000;
  PtyProcess p(o);
  p.Type("4");  // the number field: every x is refused
  ASSERT_TRUE(p.WaitIdle());
  p.TypeNow(std::string(3000, 'x'));
  p.TypeNow("\x03");
  ASSERT_TRUE(WaitUntil(p, 10000, [&] { return p.Ended(); }));
  const PtyResult r = p.Finish();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_LT(std::count(r.output.begin(), r.output.end(), '\a'), 100)
      << "the Ctrl-C came only after most of the keys kept were refused";
  EXPECT_NE(r.output.find("^C"), std::string::npos);
  EXPECT_EQ(p.Modes(), p.ModesAtStart());
}

// The tests of the program's signals, for the program built each way.
class ProgramSignalTest : public ProgramConsoleTest,
                          public ::testing::WithParamInterface<SignalPath> {
 protected:
  PtyOptions In(const TempDir& dir) { return ProgramConsoleTest::In(dir, "exec", program_); }
  const std::string program_ = GetParam().program;
};
INSTANTIATE_TEST_SUITE_P(BothWays, ProgramSignalTest, ::testing::ValuesIn(testing::kSignalPaths),
                         testing::SignalPathName);

// The terminal stalls (an SSH link dead but not closed: nothing reads what the program
// writes) while the program waits for it to take a frame. One Ctrl-C or one SIGTERM still
// ends the run within 2 s, the terminal's settings given back: the "^C", the frame and the
// restoring bytes wait a bounded time for it, not for ever.
TEST_P(ProgramSignalTest, AStalledTerminalStillEndsAtOneBreak) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "Ctrl-C");
    TempDir dir;
    PtyProcess p(In(dir));
    ASSERT_TRUE(p.WaitIdle());
    ASSERT_TRUE(p.Stall()) << "the terminal never filled";
    const Clock::time_point sent = Clock::now();
    if (by_signal) {
      p.Signal(SIGTERM);
    } else {
      p.TypeNow("\x03");
    }
    ASSERT_TRUE(WaitUntil(p, 10000, [&] { return p.Ended(); })) << "a hang";
    const auto took = Clock::now() - sent;
    std::cout << (by_signal ? "SIGTERM" : "Ctrl-C") << ": ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(p.Modes(), p.ModesAtStart());
    EXPECT_EQ(p.Finish().exit_code, 255);
  }
}

// While the terminal takes no output, keys past the keyboard buffer's bound are dropped
// with a bell for each read of the input that dropped any. A flood in many reads leaves one
// bell waiting for the terminal, not one for each read.
TEST_F(ProgramConsoleTest, AFloodWhileTheTerminalStallsLeavesOneBellWaiting) {
  TempDir dir;
  PtyProcess p(In(dir));
  ASSERT_TRUE(p.WaitIdle());
  const std::size_t shown = p.Output().size();
  ASSERT_TRUE(p.Stall()) << "the terminal never filled";
  for (int read = 0; read < 40; ++read) {
    p.TypeNow(std::string(300, 'x'));
    // Each piece is read by itself: the program reads the terminal while it waits.
    ASSERT_TRUE(WaitUntil(p, 10000, [&] { return testing::InputQueued(p.tty()) == 0; }));
  }
  p.ResumeOutput();
  ASSERT_TRUE(p.WaitIdle());
  const std::string after = p.Output().substr(shown);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\a'), 1);
  p.Type("q");
  EXPECT_EQ(p.Finish().exit_code, 0);
}

// The program that `tracer` (strace) runs: its first child.
pid_t TracedBy(pid_t tracer) {
  std::istringstream in(
      ReadAny("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children"));
  pid_t child = -1;
  in >> child;
  return child;
}

// A core-dumping signal sent by kill(1) (a script's `kill -QUIT`, `kill -ABRT`) is no crash
// but a request to end, as SIGTERM is: exit 255, "^C", the terminal given back. At the menu,
// and in the middle of the copy, where the temporary list goes and the old list stays.
TEST_P(ProgramSignalTest, CoreDumpingSignalsSentByKillEndTheRunAsSigtermDoes) {
  for (int sig : {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    PtyProcess p(ProgramConsoleTest::In(dir, "ulimit -c 0; exec", program_));
    ASSERT_TRUE(p.WaitIdle());
    p.Signal(sig);
    const PtyResult r = p.Finish();
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.output.find("^C"), std::string::npos);
    EXPECT_EQ(p.Modes(), p.ModesAtStart());
  }
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed (tools/install-deps installs it)";
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", Record());
  const Lists lists = ListOf(2 << 20);
  dir.WriteFile("3RDPARTY.DAT", lists.before);
  PtyProcess p(ProgramConsoleTest::In(dir, SlowReads(100), program_));
  p.Type("U");
  ASSERT_TRUE(WaitUntil(p, 10000, [&] { return dir.Exists("3RDPARTY.$$$"); }));
  const pid_t program = TracedBy(p.pid());
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGQUIT), 0);
  const PtyResult r = p.Finish();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), lists.before);
  EXPECT_EQ(p.Modes(), p.ModesAtStart());
}

// A real crash in the middle of the copy (here a SIGSEGV raised inside the program, with the
// si_code of raise(), which no kill(1) sends) removes the temporary list first, gives the
// terminal back, and then ends by the signal; the old list stays.
TEST_P(ProgramSignalTest, ACrashInTheCopyRemovesTheTemporaryList) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed (tools/install-deps installs it)";
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", Record());
  const Lists lists = ListOf(2 << 20);
  dir.WriteFile("3RDPARTY.DAT", lists.before);
  PtyProcess p(ProgramConsoleTest::In(dir, "ulimit -c 0; " + SlowReads(100), program_));
  p.Type("U");
  // Mid-copy: the temporary list holds the first of it. A crash between the call that makes
  // the file and the next, which arms its removal, would leave it; the copy is written
  // after both.
  ASSERT_TRUE(WaitUntil(p, 10000, [&] {
    struct stat st;
    return ::stat((dir / "3RDPARTY.$$$").c_str(), &st) == 0 && st.st_size > 0;
  }));
  const pid_t program = TracedBy(p.pid());
  ASSERT_GT(program, 0);
  ASSERT_EQ(syscall(SYS_tgkill, program, program, SIGSEGV), 0);
  const PtyResult r = p.Finish();
  EXPECT_EQ(r.exit_code, 128 + SIGSEGV);
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), lists.before);
  EXPECT_EQ(p.Modes(), p.ModesAtStart());
}

// The terminal hangs up: as the session's controlling process the program gets SIGHUP; as a
// job under a shell that stays it sees the end of its input. Either way it ends, and does
// not spin on a terminal that is gone.
TEST_P(ProgramSignalTest, AHungUpTerminalEndsTheRun) {
  for (bool as_job : {false, true}) {
    SCOPED_TRACE(as_job ? "as a job: end of input" : "controlling process: SIGHUP");
    TempDir dir;
    PtyOptions o = In(dir);
    o.job_control = as_job;
    o.timeout_ms = 5000;
    PtyProcess p(o);
    ASSERT_TRUE(p.WaitIdle());
    ASSERT_NE(p.Output().find("Quit Setup Program"), std::string::npos);
    p.HangUp();
    const PtyResult r = p.Finish();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT").size(), 0u) << "no key, no save";
  }
}

// SIGTSTP, then SIGCONT a moment later, while the first may still be giving the terminal
// back: the program must never stay stopped, and must own the terminal after. The program as
// built only: where handlers take the signals (every POSIX system but Linux), a SIGCONT sent
// while the SIGTSTP handler's own stop is being raised is discarded by it (see OnTstp), and
// 300 rounds under load meet that window now and then.
TEST_F(ProgramConsoleTest, StopAndContinueAtCloseRangeNeverLeaveItStopped) {
  TempDir dir;
  PtyOptions o = In(dir);
  o.job_control = true;
  o.timeout_ms = 3000;
  PtyProcess p(o);
  ASSERT_TRUE(p.WaitIdle());
  const std::string running = p.Modes();
  ASSERT_NE(running, p.ModesAtStart()) << "raw while running";
  for (int round = 0; round < 300; ++round) {
    p.Signal(SIGTSTP);
    const auto soon = Clock::now() + std::chrono::microseconds(200);
    while (Clock::now() < soon) {
    }
    p.Signal(SIGCONT);
    // Settled: waiting for a key again (a stopped program never gets there).
    ASSERT_TRUE(p.WaitIdle() && !p.Ended())
        << "still stopped after round " << round << "\n"
        << [&] {
             std::string st = ReadAny("/proc/" + std::to_string(p.pid()) + "/status");
             return st + ReadAny("/proc/" + std::to_string(p.pid()) + "/syscall") +
                    ReadAny("/proc/" + std::to_string(p.pid()) + "/wchan");
           }();
  }
  ASSERT_TRUE(WaitUntil(p, 3000, [&] { return p.Modes() == running; })) << "the terminal raw";
  // The Q only once the menu shows the toggle: a key that comes before the menu is drawn
  // again is typed ahead and discarded, and the last repaint may still be going out (the
  // program then reads keys while it waits to write).
  const std::size_t before = p.Output(0).size();
  p.Type("5");
  ASSERT_TRUE(WaitUntil(p, 3000, [&] {
    return p.Output(0).find("No!", before) != std::string::npos;
  })) << "the toggle shown";
  p.Type("q");
  const PtyResult r = p.Finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(p.Modes(), p.ModesAtStart());
}

// With SIGXFSZ at its default the limit would kill the program in the middle of the copy.
TEST_F(ProgramConsoleTest, ACopyPastTheFileSizeLimitStopsAsADiskFull) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", Record());
  const Lists lists = ListOf(256 << 10);
  dir.WriteFile("3RDPARTY.DAT", lists.before);
  // 64 blocks of 512 bytes: room for the record, not for the new list.
  PtyProcess p(In(dir, "trap - XFSZ; ulimit -f 64; exec"));
  p.Type("U");
  const PtyResult r = p.Finish();
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_NE(r.output.find("Runtime error 101 at 0004:001B."), std::string::npos)
      << "a write failing with EFBIG (27)";
  EXPECT_EQ(p.Modes(), p.ModesAtStart());
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), lists.before);
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
}

// A small stack: the removal's buffers live on the heap, so it runs through.
TEST_F(ProgramConsoleTest, ARemovalOnA96KiBStack) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", Record());
  const Lists lists = ListOf(300 << 10);
  dir.WriteFile("3RDPARTY.DAT", lists.before);
  PtyProcess p(In(dir, "ulimit -s 96; exec"));
  std::string waits;  // how long each key waited for the program, for a failure's message
  for (const char* key : {"U", " ", "q"}) {
    const Clock::time_point asked = Clock::now();
    const bool idle = p.WaitIdle();
    waits +=
        std::string(key) + (idle ? " after " : " (no wait seen) after ") +
        std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count()) +
        " ms; ";
    p.TypeNow(key);
  }
  const PtyResult r = p.Finish();
  std::string screen;
  for (const std::string& row : ShownRows(r.output)) screen += row + "\n";
  EXPECT_FALSE(r.timed_out) << waits << "the screen at the end:\n" << screen;
  EXPECT_EQ(p.Modes(), p.ModesAtStart()) << "exit " << r.exit_code;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), lists.after);
}

// The report's CR LF reaches the terminal once: it goes out before the terminal's settings
// are given back, so the output processing given back (ONLCR) adds no CR of its own, and a
// terminal set to -onlcr gets the same bytes. A stop before the first screen writes the
// report where the shell left the cursor, and nothing else (no clear, no modes); a stop
// later writes it behind the bytes that give the screen back. The line in the system's terms
// follows on standard error, once the terminal is the shell's again.
TEST_F(ProgramConsoleTest, TheReportsCrLfReachesTheTerminalOnce) {
  for (const char* prefix : {"exec", "stty -onlcr; exec"}) {
    SCOPED_TRACE(prefix);
    // Standard error's line ends as the terminal's settings make a line end.
    const std::string eol = std::string_view(prefix) == "exec" ? "\r\n" : "\n";
    {
      TempDir dir;
      ASSERT_EQ(mkdir((dir / "DUSKMIRE.DAT").c_str(), 0755), 0);
      PtyProcess p(In(dir, prefix));
      const PtyResult r = p.Finish();
      EXPECT_EQ(r.exit_code, 5);
      EXPECT_EQ(r.output,
                "Runtime error 005 at 0002:0015.\r\n"
                "duskmire-setup: Runtime error 005 (access denied) creating "
                "DUSKMIRE.DAT: " +
                    dir / "DUSKMIRE.DAT" + ": a directory, not a file" + eol);
    }
    TempDir dir;
    dir.WriteFile("DUSKMIRE.DAT", Record());  // and no 3RDPARTY.DAT for the install
    PtyProcess p(In(dir, prefix));
    p.Type("I");
    const PtyResult r = p.Finish();
    EXPECT_EQ(r.exit_code, 2);
    const std::size_t report = r.output.find("Runtime error 002 at ");
    ASSERT_NE(report, std::string::npos) << r.output;
    const std::string after = r.output.substr(report);
    const std::size_t end = after.find(".\r\n");
    ASSERT_NE(end, std::string::npos) << after;
    EXPECT_TRUE(after.substr(end + 3).starts_with(
        "duskmire-setup: Runtime error 002 (file not found) opening 3RDPARTY.DAT: "))
        << after;
    EXPECT_TRUE(after.ends_with(eol) && after.find("\r\r\n") == std::string::npos) << after;
    EXPECT_LT(r.output.rfind('\x1b'), report) << "the screen was given back after the report";
    if (std::string_view(prefix) == "exec") {
      EXPECT_EQ(p.Modes(), p.ModesAtStart());
    }
  }
}

TEST_F(ProgramConsoleTest, TermDumbSaysSoAndTouchesNothing) {
  TempDir dir;
  PtyOptions o = In(dir);
  o.env.emplace_back("TERM", "dumb");
  PtyProcess p(o);
  const PtyResult r = p.Finish();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("TERM=dumb"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line";
  EXPECT_EQ(p.Modes(), p.ModesAtStart());
  EXPECT_FALSE(dir.Exists("DUSKMIRE.DAT"));
}

}  // namespace
}  // namespace duskmire
