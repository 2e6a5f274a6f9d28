// The real program on a real terminal emulator (tmux): what the menu looks like there, the
// bytes one key sends, the terminal after each way out, resizing, stopping and continuing,
// keys as tmux encodes them, and a run without a terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_run.h"
#include "support/signal_paths.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::SignalPath;
using testing::TempDir;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command and returns what it printed.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// One cell as tmux reports it: fg/bg are palette indexes (-1 the default colour), or
// 0x1000000 | rgb.
struct ShownCell {
  char32_t ch = U' ';
  int fg = -1, bg = -1;
  bool blink = false;
};
using ShownScreen = std::vector<std::vector<ShownCell>>;

// Reads `capture-pane -e -p` output: text with SGR sequences between the characters.
ShownScreen ParseCapture(const std::string& text) {
  ShownScreen rows(1);
  ShownCell pen;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of("ABCDHJKmsu", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> ps;
        std::stringstream ss(text.substr(i + 2, end - i - 2));
        std::string part;
        while (std::getline(ss, part, ';')) ps.push_back(part.empty() ? 0 : std::stoi(part));
        if (ps.empty()) ps.push_back(0);
        for (std::size_t k = 0; k < ps.size(); ++k) {
          int p = ps[k];
          if (p == 0)
            pen = ShownCell{};
          else if (p == 5)
            pen.blink = true;
          else if (p == 25)
            pen.blink = false;
          else if (p >= 30 && p <= 37)
            pen.fg = p - 30;
          else if (p >= 90 && p <= 97)
            pen.fg = p - 90 + 8;
          else if (p == 39)
            pen.fg = -1;
          else if (p >= 40 && p <= 47)
            pen.bg = p - 40;
          else if (p >= 100 && p <= 107)
            pen.bg = p - 100 + 8;
          else if (p == 49)
            pen.bg = -1;
          else if ((p == 38 || p == 48) && k + 1 < ps.size()) {
            int v = -1;
            if (ps[k + 1] == 5 && k + 2 < ps.size()) {
              v = ps[k + 2];
              k += 2;
            } else if (ps[k + 1] == 2 && k + 4 < ps.size()) {
              v = 0x1000000 | (ps[k + 2] << 16) | (ps[k + 3] << 8) | ps[k + 4];
              k += 4;
            }
            (p == 38 ? pen.fg : pen.bg) = v;
          }
        }
      }
      i = end + 1;
      continue;
    }
    char32_t cp = c;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) cp = c & (0x3F >> more);
    for (int k = 0; k < more && i + 1 < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
    }
    ++i;
    ShownCell cell = pen;
    cell.ch = cp;
    rows.back().push_back(cell);
  }
  return rows;
}

// A tmux server of our own (its own socket) with one 80x25 window that runs the program
// through a small script: terminal modes are saved before and after, the exit status is kept,
// then "DONE" is printed in the terminal's colours and the pane stays open.
class TmuxRun {
 public:
  // `job_control`: the script runs as a job of an interactive bash, in a process group of
  // its own (as under a login shell), so a stop is not discarded as it is for an orphaned
  // process group. `program`: the program built one way or the other (signal_paths.h).
  explicit TmuxRun(const std::string& env = "", bool job_control = false, int rows = 25,
                   const std::string& program = DUSK_SETUP_BINARY) {
    static int counter = 0;
    socket_ = "dusk-term-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    dir_.WriteFile("run.sh", "unset COLORTERM ESCDELAY\nexport TERM=xterm-256color " + env +
                                 "\nstty -g > before\nsh -c 'echo $$ > pid; exec " + program +
                                 "'\necho $? > rc\nstty -g > after\nprintf DONE\nexec sleep 600\n");
    const std::string command = job_control ? "bash --norc --noprofile -i" : "sh run.sh";
    Tmux("-f /dev/null new-session -d -x 80 -y " + std::to_string(rows) + " -c " +
         Quote(dir_.path()) + " " + Quote(command));
    if (job_control) {
      Keys("-l 'sh run.sh'");
      Keys("Enter");
    }
  }
  ~TmuxRun() { Tmux("kill-server"); }

  std::string Tmux(const std::string& args) const {
    return Shell("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  void Keys(const std::string& keys) const { Tmux("send-keys " + keys); }
  // Sends `keys` once the program waits for a key again after the keys sent this way before:
  // keys typed ahead would be discarded by a field's FlushKeys.
  void KeysWhenIdle(const std::string& keys) {
    const pid_t pid = Pid();
    const std::string tty = Format("#{pane_tty}");
    // Waiting anew, and the keys sent before read: a poll on the terminal also wakes (and
    // sleeps again) when tmux takes output, before sent keys have reached the terminal.
    long switches = 0, reads = 0;
    WaitFor([&] {
      return testing::SleepsOnTerminal(pid, tty, &switches, &reads) && switches > switches_ &&
             reads > reads_;
    });
    switches_ = switches;
    reads_ = reads;
    Keys(keys);
  }
  std::string Format(const std::string& f) const { return Trim(Tmux("display -p " + Quote(f))); }
  std::string Text() const { return Tmux("capture-pane -p"); }
  ShownScreen Cells() const { return ParseCapture(Tmux("capture-pane -e -p")); }
  // Row `row` (1-based) as text, trailing blanks removed.
  std::string Row(int row) const {
    std::istringstream in(Text());
    std::string line;
    for (int i = 0; i < row && std::getline(in, line);) ++i;
    return Trim(line);
  }

  // Polls until `done` holds; false after ten seconds.
  bool WaitFor(const std::function<bool()>& done) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  bool WaitForText(const std::string& s) const {
    return WaitFor([&] { return Text().find(s) != std::string::npos; });
  }
  bool WaitForMenu() const { return WaitForText("Q.  Quit Setup Program"); }
  // The script has saved the modes after the run (it prints DONE only then).
  bool WaitForEnd() const { return WaitForText("DONE"); }
  // The program's process, once started.
  pid_t Pid() const {
    WaitFor([&] { return dir_.Exists("pid"); });
    return static_cast<pid_t>(std::stol(dir_.ReadFile("pid")));
  }
  std::string TtyModes() const { return Trim(Shell("stty -g < " + Format("#{pane_tty}"))); }

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string socket_;
  long switches_ = -1;  // the program's sleeps when KeysWhenIdle last sent keys
  long reads_ = -1;     // and the bytes it had read then
};

// Everything tmux shows of a run that is waiting in the menu.
TEST(TerminalTmuxTest, TheMenuAsTheEmulatorShowsIt) {
  TmuxRun run;
  ASSERT_TRUE(run.WaitForMenu()) << run.Text();
  EXPECT_EQ(run.Row(1), "  Duskmire - Installation");
  EXPECT_EQ(run.Row(7), "  5.  Show Intro Screen  : Yes");
  EXPECT_EQ(run.Row(13), "  Q.  Quit Setup Program");
  const ShownScreen cells = run.Cells();
  ASSERT_GE(cells.size(), 13u);
  const struct {
    int col, row, fg, bg;
    const char* what;
  } spots[] = {
      {3, 1, 2, 0, "title in green"},           {14, 1, 15, 0, "\"Installation\" in bright white"},
      {1, 2, 10, 0, "the rule in light green"}, {5, 7, 2, 0, "label in green"},
      {28, 7, 10, 0, "\"Yes\" in light green"},
  };
  for (const auto& s : spots) {
    ASSERT_GE(cells[s.row - 1].size(), static_cast<std::size_t>(s.col)) << s.what;
    const ShownCell& c = cells[s.row - 1][s.col - 1];
    EXPECT_EQ(c.fg, s.fg) << s.what;
    EXPECT_EQ(c.bg, s.bg) << s.what;
    EXPECT_FALSE(c.blink) << s.what;
  }
  // The cursor waits below the menu, visible; autowrap is off and no other mode is on.
  EXPECT_EQ(run.Format("#{cursor_x},#{cursor_y}"), "0,13");
  EXPECT_EQ(run.Format("#{cursor_flag}"), "1");
  EXPECT_EQ(run.Format("#{wrap_flag}"), "0");
  EXPECT_EQ(run.Format("#{alternate_on}#{keypad_cursor_flag}#{keypad_flag}#{mouse_any_flag}"),
            "0000");
  // The wait for a key sleeps in the kernel: poll with no time-out.
  std::ifstream syscall("/proc/" + std::to_string(run.Pid()) + "/syscall");
  long number = -1;
  std::string a1, a2, a3;
  syscall >> number >> a1 >> a2 >> a3;
#ifdef SYS_poll
  EXPECT_TRUE(number == SYS_poll || number == SYS_ppoll) << number;
#else
  EXPECT_EQ(number, SYS_ppoll);
#endif
  EXPECT_TRUE(a3 == "0xffffffff" || a3 == "0xffffffffffffffff") << "no time-out: " << a3;
  run.Keys("q");
}

TEST(TerminalTmuxTest, OneToggleSendsTheChangedCellsNotAScreen) {
  TmuxRun run;
  ASSERT_TRUE(run.WaitForMenu());
  run.Tmux("pipe-pane -O " + Quote("cat > " + run.dir() / "toggle.out"));
  run.Keys("5");
  ASSERT_TRUE(run.WaitForText("Show Intro Screen  : No!"));
  ASSERT_TRUE(run.WaitFor(
      [&] { return run.dir().ReadFile("toggle.out").find("No!") != std::string::npos; }));
  run.Tmux("pipe-pane");
  const std::string sent = run.dir().ReadFile("toggle.out");
  EXPECT_LT(sent.size(), 40u) << "three cells and the cursor";
  EXPECT_EQ(sent.find("Duskmire"), std::string::npos) << "no repaint of the menu";
  EXPECT_EQ(run.Cells()[6][27].fg, 10);
  EXPECT_EQ(run.Format("#{cursor_x},#{cursor_y}"), "0,13");
  run.Keys("q");
}

// After every way out: the exit status, and the terminal as it was: same termios, autowrap
// on, cursor shown, the terminal's own colours for what comes next. After SIGHUP the terminal
// is taken to be gone: no frame is drawn any more, but it is given back all the same (a
// `kill -HUP` leaves it there). A signal that would dump core ends the run as SIGTERM does
// when kill(1) sends it; raised as by a fault of the program (tgkill, as raise() and abort()
// send it) it is a crash, which ends by the signal once the terminal is given back.
struct WayOut {
  const char* what;
  const char* keys;  // tmux send-keys arguments, or none
  int signal;
  bool readonly_config;
  int status;
  const char* shown;         // on the screen afterwards
  bool frames_after = true;  // "^C" is drawn
  bool crash = false;        // the signal raised inside the program, not sent by kill(1)
};

// The tests of the program's signals, for the program built each way.
class TerminalTmuxSignalTest : public ::testing::TestWithParam<SignalPath> {
 protected:
  void CheckWayOut(const WayOut& way) const;
  const std::string program_ = GetParam().program;
};
INSTANTIATE_TEST_SUITE_P(BothWays, TerminalTmuxSignalTest,
                         ::testing::ValuesIn(testing::kSignalPaths), testing::SignalPathName);

void TerminalTmuxSignalTest::CheckWayOut(const WayOut& way) const {
  SCOPED_TRACE(way.what);
  TmuxRun run("", false, 25, program_);
  if (way.readonly_config) {
    // A read-only DUSKMIRE.DAT cannot be opened nor created: the run stops at once.
    run.dir().WriteFile("DUSKMIRE.DAT", "x");
    chmod((run.dir() / "DUSKMIRE.DAT").c_str(), 0444);
    run.Tmux("respawn-pane -k -c " + Quote(run.dir().path()) + " 'sh run.sh'");
  } else {
    ASSERT_TRUE(run.WaitForMenu());
  }
  if (way.keys) run.Keys(way.keys);
  if (way.signal && way.crash) {
    ASSERT_EQ(syscall(SYS_tgkill, run.Pid(), run.Pid(), way.signal), 0);
  } else if (way.signal) {
    kill(run.Pid(), way.signal);
  }
  ASSERT_TRUE(run.WaitForEnd()) << run.Text();
  EXPECT_EQ(std::stoi(run.dir().ReadFile("rc")), way.status);
  EXPECT_NE(run.Text().find(way.shown), std::string::npos) << run.Text();
  EXPECT_EQ(run.dir().ReadFile("before"), run.dir().ReadFile("after")) << "stty -g";
  if (!way.frames_after) {
    EXPECT_EQ(run.Text().find("^C"), std::string::npos) << "no frame after SIGHUP";
  }
  EXPECT_EQ(run.Format("#{wrap_flag}#{cursor_flag}"), "11");
  // "DONE" comes in the terminal's own colours.
  const ShownScreen cells = run.Cells();
  bool found = false;
  for (const auto& row : cells) {
    for (std::size_t i = 0; i + 3 < row.size(); ++i) {
      if (row[i].ch == U'D' && row[i + 1].ch == U'O' && row[i + 2].ch == U'N' &&
          row[i + 3].ch == U'E') {
        found = true;
        EXPECT_EQ(row[i].fg, -1);
        EXPECT_EQ(row[i].bg, -1);
        EXPECT_FALSE(row[i].blink);
      }
    }
  }
  EXPECT_TRUE(found);
}

TEST_P(TerminalTmuxSignalTest, TheTerminalAfterEachWayOut) {
  const WayOut ways[] = {
      {"Q", "q", 0, false, 0, "Q.  Quit Setup Program"},
      {"Esc", "Escape", 0, false, 0, "Q.  Quit Setup Program"},
      {"Ctrl-C", "C-c", 0, false, 255, "^C"},
      {"SIGINT", nullptr, SIGINT, false, 255, "^C"},
      {"SIGTERM", nullptr, SIGTERM, false, 255, "^C"},
      {"run-time error", nullptr, 0, true, 5, "Runtime error 005 at "},
      {"kill -SEGV", nullptr, SIGSEGV, false, 255, "^C"},
      {"kill -QUIT", nullptr, SIGQUIT, false, 255, "^C"},
      {"a crash (SIGSEGV)", nullptr, SIGSEGV, false, 128 + SIGSEGV, "Q.  Quit", true, true},
      {"abort (SIGABRT)", nullptr, SIGABRT, false, 128 + SIGABRT, "Q.  Quit", true, true},
      {"SIGHUP", nullptr, SIGHUP, false, 255, "Q.  Quit", false},
  };
  for (const auto& way : ways) CheckWayOut(way);
}

// Every other signal whose default would kill the process ends it as SIGTERM does.
TEST_P(TerminalTmuxSignalTest, EverySignalThatWouldKillEndsAsCtrlBreak) {
  const WayOut ways[] = {
      {"SIGUSR1", nullptr, SIGUSR1, false, 255, "^C"},
      {"SIGUSR2", nullptr, SIGUSR2, false, 255, "^C"},
      {"SIGALRM", nullptr, SIGALRM, false, 255, "^C"},
      {"SIGVTALRM", nullptr, SIGVTALRM, false, 255, "^C"},
      {"SIGPROF", nullptr, SIGPROF, false, 255, "^C"},
      {"SIGXCPU", nullptr, SIGXCPU, false, 255, "^C"},
      {"SIGPIPE", nullptr, SIGPIPE, false, 255, "^C"},
      {"SIGRTMIN+3", nullptr, SIGRTMIN + 3, false, 255, "^C"},
  };
  for (const auto& way : ways) CheckWayOut(way);
}

// The resizes come as SIGWINCH.
TEST_P(TerminalTmuxSignalTest, ASmallerTerminalShowsWhatFitsAndEverythingOnceEnlarged) {
  TmuxRun run("", false, 25, program_);
  ASSERT_TRUE(run.WaitForMenu());
  const std::string rule = run.Row(2);
  ASSERT_GT(rule.size(), 50u);
  run.Tmux("resize-window -x 50 -y 10");
  ASSERT_TRUE(run.WaitFor([&] { return run.Format("#{pane_width}x#{pane_height}") == "50x10"; }));
  run.Keys("6");  // still working: the toggle shows in what fits
  EXPECT_TRUE(run.WaitForText("Expert Prompt Mode : No!")) << run.Text();
  // Ten rows: those that end at the cursor's row 14, so rows 5 to 14, the left 50 columns.
  EXPECT_EQ(run.Row(1), "  3.  Password for IGM   :");
  EXPECT_EQ(run.Row(4), "  6.  Expert Prompt Mode : No!");
  EXPECT_EQ(run.Row(5), rule.substr(0, 50));
  EXPECT_EQ(run.Row(9), "  Q.  Quit Setup Program");
  EXPECT_EQ(run.Format("#{cursor_x},#{cursor_y}"), "0,9");
  run.Tmux("resize-window -x 80 -y 25");
  EXPECT_TRUE(run.WaitFor([&] {
    return run.Row(2) == rule && run.Row(13) == "  Q.  Quit Setup Program";
  })) << run.Text();
  EXPECT_EQ(run.Row(8), "  6.  Expert Prompt Mode : No!");
  EXPECT_EQ(run.Format("#{cursor_x},#{cursor_y}"), "0,13");
  run.Keys("q");
}

// 80x24, the default size of xterm, PuTTY and macOS Terminal: the menu from row 1, and help
// page 1, whose pause stands on row 25, as rows 2 to 25 of the 80x25 screen, cell by cell.
TEST(TerminalTmuxTest, On24RowsTheHelpShowsTheLast24RowsOfTheScreen) {
  TmuxRun full;
  TmuxRun shorter("", false, 24);
  ASSERT_TRUE(full.WaitForMenu());
  ASSERT_TRUE(shorter.WaitForMenu()) << shorter.Text();
  EXPECT_EQ(shorter.Row(1), "  Duskmire - Installation");
  EXPECT_EQ(shorter.Row(13), "  Q.  Quit Setup Program");
  EXPECT_EQ(shorter.Format("#{cursor_x},#{cursor_y}"), "0,13");
  full.Keys("h");
  shorter.Keys("h");
  ASSERT_TRUE(full.WaitForText("<MORE>"));
  ASSERT_TRUE(shorter.WaitForText("<MORE>")) << shorter.Text();
  const ShownScreen want = full.Cells();
  const ShownScreen got = shorter.Cells();
  ASSERT_GE(want.size(), 25u);
  ASSERT_GE(got.size(), 24u);
  EXPECT_NE(std::string(full.Row(1)).find("Installation Help"), std::string::npos);
  EXPECT_EQ(shorter.Row(24), "<MORE>");
  for (int row = 1; row <= 24; ++row) {
    const auto& w = want[static_cast<std::size_t>(row)];  // row + 1 of the full screen
    const auto& g = got[static_cast<std::size_t>(row - 1)];
    for (std::size_t col = 0; col < 80; ++col) {
      const ShownCell a = col < w.size() ? w[col] : ShownCell{};
      const ShownCell b = col < g.size() ? g[col] : ShownCell{};
      const bool blank = a.ch == U' ' && b.ch == U' ';
      EXPECT_TRUE(a.ch == b.ch && (blank || (a.fg == b.fg && a.bg == b.bg && a.blink == b.blink)))
          << "row " << row << " column " << col + 1 << ": '" << static_cast<char>(b.ch) << "' fg "
          << b.fg << " bg " << b.bg << ", want '" << static_cast<char>(a.ch) << "' fg " << a.fg
          << " bg " << a.bg;
    }
  }
  EXPECT_EQ(full.Format("#{cursor_x},#{cursor_y}"), "6,24");  // behind <MORE>
  EXPECT_EQ(shorter.Format("#{cursor_x},#{cursor_y}"), "6,23");
  full.Keys("q");
  shorter.Keys("q");
}

TEST_P(TerminalTmuxSignalTest, StoppedFromOutsideItGivesTheTerminalBackAndTakesItAgain) {
  TmuxRun run("", true, 25, program_);
  ASSERT_TRUE(run.WaitForMenu());
  const std::string before = run.dir().ReadFile("before");
  const pid_t pid = run.Pid();
  ASSERT_NE(run.TtyModes() + "\n", before) << "raw while running";
  kill(pid, SIGTSTP);
  EXPECT_TRUE(run.WaitFor([&] { return run.TtyModes() + "\n" == before; }));
  EXPECT_EQ(run.Format("#{wrap_flag}"), "1");
  kill(pid, SIGCONT);
  EXPECT_TRUE(run.WaitFor([&] { return run.TtyModes() + "\n" != before; }));
  EXPECT_TRUE(run.WaitFor([&] { return run.Format("#{wrap_flag}") == "0"; }));
  run.Keys("5");
  EXPECT_TRUE(run.WaitForText("Show Intro Screen  : No!")) << run.Text();
  run.Keys("q");
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_EQ(run.dir().ReadFile("after"), before);
}

// Keys as tmux encodes them reach the field editor as PC keys.
TEST(TerminalTmuxTest, EditingKeysAndUtf8TypedThroughTmux) {
  TmuxRun run;
  ASSERT_TRUE(run.WaitForMenu());
  run.KeysWhenIdle("1");
  run.KeysWhenIdle("-l ab");
  run.KeysWhenIdle("Home");
  run.KeysWhenIdle("-l x");
  run.KeysWhenIdle("End");
  run.KeysWhenIdle("Left");
  run.KeysWhenIdle("DC");  // Del: removes the b
  run.KeysWhenIdle("Enter");
  EXPECT_TRUE(run.WaitFor([&] { return run.Row(3) == "  1.  Path To IGM        : XA\\"; }))
      << run.Text();
  run.KeysWhenIdle("3");
  run.KeysWhenIdle("-l " + Quote("é£"));
  run.KeysWhenIdle("Enter");
  EXPECT_TRUE(run.WaitFor([&] { return run.Row(5) == "  3.  Password for IGM   : é£"; }))
      << run.Text();
  run.Keys("q");
  ASSERT_TRUE(run.WaitForEnd());
  const std::string record = run.dir().ReadFile("DUSKMIRE.DAT");
  EXPECT_NE(record.find("\x82\x9c"), std::string::npos) << "stored as code page 437";
}

TEST(TerminalTmuxTest, WithoutATerminalOneLineOnStandardErrorAndStatus1) {
  TempDir dir;
  const std::string cmd =
      "cd " + Quote(dir.path()) + " && " + DUSK_SETUP_BINARY + " </dev/null >out 2>err; echo $?";
  EXPECT_EQ(Trim(Shell(cmd)), "1");
  const std::string err = dir.ReadFile("err");
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  EXPECT_EQ(dir.ReadFile("out"), "");
  EXPECT_FALSE(dir.Exists("DUSKMIRE.DAT"));
}

}  // namespace
}  // namespace duskmire
