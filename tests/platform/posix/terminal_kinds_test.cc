// The real program on a pseudo-terminal, as particular terminals drive it: the bytes that
// urxvt, PuTTY and st send for their keys, telnet clients' Enter and a lone LF, the
// no-break space, a terminal that answers the cursor-style request and one that does not,
// xterm's meta-sends-escape mode, and GNU screen's colours.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/lord_files.h"
#include "support/module_record.h"
#include "support/pty_run.h"
#include "support/signal_paths.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::ProgramIn;
using testing::PtyOptions;
using testing::PtyProcess;
using testing::RunOnPty;
using testing::SignalPath;
using testing::TempDir;

PtyOptions In(const TempDir& dir, std::vector<std::pair<std::string, std::string>> env = {},
              const char* program = DUSK_SETUP_BINARY) {
  PtyOptions o = ProgramIn(dir);
  o.binary = program;
  o.env = std::move(env);
  return o;
}

// The tests that end or stop the program by signals, for the program built each way.
class TerminalKindsSignalTest : public ::testing::TestWithParam<SignalPath> {};
INSTANTIATE_TEST_SUITE_P(BothWays, TerminalKindsSignalTest,
                         ::testing::ValuesIn(testing::kSignalPaths), testing::SignalPathName);

bool Has(const std::string& output, const std::string& bytes) {
  return output.find(bytes) != std::string::npos;
}

// DUSKMIRE.DAT: where its texts lie (a length byte, then the characters), and the intro
// switch that key 6 toggles.
constexpr std::size_t kRecord = 282;
constexpr std::size_t kLordPath = 143;
constexpr std::size_t kPassword = 184;
constexpr std::size_t kShowIntro = 233;

void PutText(std::string& rec, std::size_t at, std::string_view text) {
  rec[at] = static_cast<char>(text.size());
  std::memcpy(&rec[at + 1], text.data(), text.size());
}

std::string GetText(const std::string& rec, std::size_t at) {
  return rec.substr(at + 1, static_cast<std::uint8_t>(rec[at]));
}

// A directory whose DUSKMIRE.DAT names C:\LORD\ and the password SECRET, the intro off.
void WriteRecord(const TempDir& dir) {
  std::string rec(kRecord, '\0');
  PutText(rec, kLordPath, "C:\\LORD\\");
  PutText(rec, kPassword, "SECRET");
  dir.WriteFile("DUSKMIRE.DAT", rec);
}

std::string Record(const TempDir& dir) {
  std::string rec = dir.ReadFile("DUSKMIRE.DAT");
  EXPECT_EQ(rec.size(), kRecord);
  rec.resize(kRecord);
  return rec;
}

int Bells(const std::string& output) {
  return static_cast<int>(std::count(output.begin(), output.end(), '\a'));
}

// The cursor shapes set with DECSCUSR, in order.
std::vector<int> CursorShapes(const std::string& output) {
  static const std::regex kShape("\x1b\\[([0-9]) q");
  std::vector<int> shapes;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), kShape);
       it != std::sregex_iterator(); ++it) {
    shapes.push_back(std::stoi((*it)[1]));
  }
  return shapes;
}

// Alt with special keys as urxvt sends them (PuTTY's are the same): ESC, then the key.
const std::string kAltUp = "\x1b\x1b[A";
const std::string kAltLeft = "\x1b\x1b[D";
const std::string kAltF4Ss3 = "\x1b\x1bOS";
const std::string kAltF4Csi = "\x1b\x1b[14~";

// At the menu they are extended keys, which the menu ignores: none of them quits.
TEST(TerminalKindsTest, AltWithSpecialKeysInUrxvtsFormDoesNotQuitTheMenu) {
  TempDir dir;
  WriteRecord(dir);
  auto r = RunOnPty(In(dir), {kAltUp, kAltLeft, kAltF4Ss3, kAltF4Csi, "6", "q"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Record(dir)[kShowIntro], 1) << "the run ended before key 6";
  EXPECT_EQ(Bells(r.output), 0);
}

// Whether the program waits for a key: blocked in poll() on the terminal and its signals
// without a time-out. A beep's pause polls the same descriptors for its length, and a key
// typed then is dropped as typed ahead.
bool WaitsForAKey(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fds, nfds, timeout;
  if (!(in >> number >> fds >> nfds >> timeout)) return false;
  // poll's time-out in milliseconds, -1 for none; ppoll's a pointer, null for none.
  const unsigned long t = std::stoul(timeout, nullptr, 16);
  bool unbounded = number == SYS_ppoll && t == 0;
#ifdef SYS_poll
  unbounded = unbounded || (number == SYS_poll && (t & 0xFFFFFFFFu) == 0xFFFFFFFFu);
#endif
  return unbounded && std::stoul(nfds, nullptr, 16) >= 2;
}

// Types each key once the program waits for one (and not for the end of a beep).
void TypeAtKeyWaits(PtyProcess& p, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    for (int tries = 0; tries < 2000 && !WaitsForAKey(p.pid()); ++tries) {
      if (!p.WaitIdle()) break;  // it ended, or time ran out: Finish tells
    }
    p.Type(key);
  }
}

// In a field they are the field's extended keys: Alt+Up and Alt+Left beep and keep the text;
// Alt+F4 (107, upper-cased 75) acts as Left.
TEST(TerminalKindsTest, AltWithSpecialKeysInUrxvtsFormKeepsTheFieldsText) {
  TempDir dir;
  WriteRecord(dir);
  PtyProcess p(In(dir));
  TypeAtKeyWaits(p, {"2", "x", kAltUp, kAltLeft, kAltF4Ss3, "y", kAltF4Csi, "z", "\r", "q"});
  auto r = p.Finish();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(GetText(Record(dir), kLordPath), "ZYX\\");
  EXPECT_EQ(Bells(r.output), 2);
}

// st outside the keypad's application mode: Home CSI H, Del CSI P, Ins CSI 4h.
TEST(TerminalKindsTest, StsInsAndDelEditAField) {
  TempDir dir;
  WriteRecord(dir);
  auto r = RunOnPty(In(dir, {{"TERM", "st-256color"}}),
                    {"2", "\x1b[H", "\x1b[P", "\x1b[4h", "d", "\r", "q"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(GetText(Record(dir), kLordPath), "D\\LORD\\");
  EXPECT_EQ(Bells(r.output), 0);
  const std::vector<int> shapes = CursorShapes(r.output);
  EXPECT_NE(std::find(shapes.begin(), shapes.end(), 1), shapes.end())
      << "Ins did not switch to the block cursor of overwrite mode";
}

// A lone LF is Ctrl+J (code 10), which every field refuses with the beep, however the
// field filters.
TEST(TerminalKindsTest, ALoneLfIsCtrlJAndAFieldRefusesIt) {
  struct Run {
    const char* what;
    std::vector<std::string> keys;
    std::size_t at;
    std::string text;  // the field's text afterwards
  };
  const Run runs[] = {
      {"a path", {"2", "x", "\n", "y", "\r", "q"}, kLordPath, "XY\\"},
      {"the password", {"3", "a", "\n", "\r", "q"}, kPassword, "A"},
  };
  for (const Run& run : runs) {
    TempDir dir;
    WriteRecord(dir);
    PtyProcess p(In(dir));
    TypeAtKeyWaits(p, run.keys);
    auto r = p.Finish();
    ASSERT_FALSE(r.timed_out) << run.what;
    EXPECT_EQ(r.exit_code, 0) << run.what;
    EXPECT_EQ(GetText(Record(dir), run.at), run.text) << run.what;
    EXPECT_EQ(Bells(r.output), 1) << run.what;
  }
  // The number of fights: digits only.
  TempDir dir;
  WriteRecord(dir);
  PtyProcess p(In(dir));
  TypeAtKeyWaits(p, {"4", "7", "\n", "\r", "q"});
  auto r = p.Finish();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(testing::FightsIn(Record(dir)), 7);
  EXPECT_EQ(Bells(r.output), 1);
}

// Enter is CR; telnet clients send CR LF or CR NUL, and the second byte belongs to that
// Enter also when it comes in a read of its own, after the program has acted on the CR. At
// the announcement question Ctrl+J is any other key: the question is asked again.
TEST(TerminalKindsTest, TelnetsCrLfAndCrNulAreOneEnter) {
  struct Run {
    const char* what;
    std::vector<std::string> answer;  // typed one after the other, each at a wait
    bool announced;
  };
  const Run runs[] = {
      {"CR LF in one read", {"\r\n"}, true},
      {"CR NUL in one read", {std::string("\r\0", 2)}, true},
      {"CR, then its LF at the pause", {"\r", "\n"}, true},
      {"CR, then its NUL at the pause", {"\r", std::string(1, '\0')}, true},
      {"Ctrl+J, then N", {"\n", "N"}, false},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    TempDir dir;
    dir.WriteFile("DUSKMIRE.DAT", testing::ConfigRecord("C:\\IGM\\", ""));
    dir.WriteFile("3RDPARTY.DAT", "");
    dir.WriteFile("LOGNOW.TXT", "");
    PtyProcess p(In(dir));
    std::vector<std::string> keys = {"I"};
    keys.insert(keys.end(), run.answer.begin(), run.answer.end());
    // The pause after the install takes the first key after the answer; a byte of the
    // Enter taken for a key would have ended it, and this Q would quit the program.
    keys.push_back("q");
    TypeAtKeyWaits(p, keys);
    ASSERT_TRUE(p.WaitIdle());
    EXPECT_FALSE(p.Ended()) << "a byte of the Enter ended the pause";
    p.Type("q");
    auto r = p.Finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(dir.ReadFile("LOGNOW.TXT"), run.announced ? testing::NewsLines() : "");
    std::size_t asked = 0;
    for (std::size_t at = 0; (at = r.output.find("announed", at)) != std::string::npos; ++at)
      ++asked;
    EXPECT_EQ(asked, run.announced ? 1u : 2u);
  }
}

// The no-break space is the PC's FFh: typed, the fields' filter refuses it (it was once taken
// for a space); stored in a setting, it is drawn as itself.
TEST(TerminalKindsTest, TheNoBreakSpaceIsFFh) {
  TempDir dir;
  std::string rec(kRecord, '\0');
  PutText(rec, kLordPath, "C:\\LORD\\");
  PutText(rec, kPassword, "X\xffY");
  dir.WriteFile("DUSKMIRE.DAT", rec);
  PtyProcess p(In(dir));
  TypeAtKeyWaits(p, {"3", "a", "\xc2\xa0", "b", "\r", "q"});
  auto r = p.Finish();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(GetText(Record(dir), kPassword), "AB");
  EXPECT_EQ(Bells(r.output), 1);
  EXPECT_TRUE(Has(r.output, "X\xc2\xa0Y")) << "FFh not drawn as U+00A0";
}

// Sends `sig` to the thread `pid` with tgkill, as the program's own raise() or abort() does:
// a signal that kill(1) does not send (its si_code is SI_TKILL), taken as the program's own
// crash.
void RaiseInside(pid_t pid, int sig) {
  ASSERT_EQ(syscall(SYS_tgkill, pid, pid, sig), 0);
}

// The cursor shape given back at the end: the one the terminal reported, or its default,
// also when a signal ends the run (a crash: from the handler itself). The answer comes while
// a field is open and must not touch it.
TEST_P(TerminalKindsSignalTest, TheCursorShapeTheTerminalReportsIsTheOneGivenBack) {
  const std::string query = "\x1bP$q q\x1b\\";
  struct Run {
    const char* what;
    const char* term;
    std::string answer;  // typed while the field is open; empty: none
    bool asked;
    int restored;    // the last shape set, -1 for none
    int signal = 0;  // sent instead of the keys that end the run
    int status = 0;
    bool crash = false;  // the signal raised as by a fault of the program, not by kill(1)
  };
  const Run runs[] = {
      {"answers 4 (steady underline)", "xterm", "\x1bP1$r4 q\x1b\\", true, 4},
      {"answers 2 in two parts", "xterm-256color", "\x1bP1$r2", true, 2},
      {"never answers", "xterm", "", true, 0},
      {"the Linux console is not asked", "linux", "", false, -1},
      {"answers 6, then SIGTERM", "xterm", "\x1bP1$r6 q\x1b\\", true, 6, SIGTERM, 255},
      {"answers 6, then kill -SEGV", "xterm", "\x1bP1$r6 q\x1b\\", true, 6, SIGSEGV, 255},
      {"answers 6, then a crash", "xterm", "\x1bP1$r6 q\x1b\\", true, 6, SIGSEGV, 128 + SIGSEGV,
       true},
  };
  for (const Run& run : runs) {
    TempDir dir;
    WriteRecord(dir);
    PtyProcess p(In(dir, {{"TERM", run.term}}, GetParam().program));
    p.Type("3");
    if (!run.answer.empty()) {
      p.Type(run.answer);
      if (run.answer.back() != '\\') p.Type(" q\x1b\\");
    }
    if (run.signal) {
      ASSERT_TRUE(p.WaitIdle()) << run.what;
      if (run.crash) {
        RaiseInside(p.pid(), run.signal);
      } else {
        p.Signal(run.signal);
      }
    } else {
      p.Type("\r");
      p.Type("q");
    }
    auto r = p.Finish();
    ASSERT_FALSE(r.timed_out) << run.what;
    EXPECT_EQ(r.exit_code, run.status) << run.what;
    EXPECT_EQ(Has(r.output, query), run.asked) << run.what;
    if (!run.asked) {
      EXPECT_FALSE(Has(r.output, "\x1bP")) << run.what;
    }
    EXPECT_EQ(GetText(Record(dir), kPassword), "SECRET") << run.what;
    EXPECT_EQ(Bells(r.output), 0) << run.what;
    const std::vector<int> shapes = CursorShapes(r.output);
    EXPECT_EQ(shapes.empty() ? -1 : shapes.back(), run.restored) << run.what;
    if (run.restored > 0) {
      EXPECT_EQ(std::count(shapes.begin(), shapes.end(), 0), 0) << run.what;
    }
  }
}

// Whether the process has stopped (state T in /proc/PID/stat).
bool Stopped(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t end_of_name = stat.rfind(')');
  return end_of_name != std::string::npos && stat.compare(end_of_name, 4, ") T ") == 0;
}

// The meta-sends-escape mode changes in `output`, in order: s saved, h on, r put back.
std::string MetaModeChanges(const std::string& output) {
  static const std::regex kChange("\x1b\\[\\?1036([shlr])");
  std::string changes;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), kChange);
       it != std::sregex_iterator(); ++it) {
    changes += (*it)[1].str();
  }
  return changes;
}

// xterm's meta-sends-escape mode is saved and switched on while the program runs, and put
// back whenever it gives the terminal back: at the end, and for a stop (then saved and on
// again). A SIGSTOP gives nothing back, so after it the mode is switched on again but not
// saved again, which would save the program's own setting.
TEST_P(TerminalKindsSignalTest, XtermsMetaSendsEscapeIsOnOnlyWhileRunning) {
  struct Run {
    const char* what;
    const char* term;
    int stop;  // SIGTSTP, or SIGSTOP followed by SIGCONT
    const char* changes;
  };
  const Run runs[] = {
      {"xterm", "xterm", 0, "shr"},
      {"xterm, SIGTSTP", "xterm-256color", SIGTSTP, "shrshr"},
      {"xterm, SIGSTOP", "xterm", SIGSTOP, "shhr"},
      {"the Linux console", "linux", 0, ""},
  };
  for (const Run& run : runs) {
    TempDir dir;
    PtyProcess p(In(dir, {{"TERM", run.term}}, GetParam().program));
    if (run.stop) {
      ASSERT_TRUE(p.WaitIdle()) << run.what;
      p.Signal(run.stop);
    }
    // Outside a job-control shell SIGTSTP does not stop (the kernel drops it for an orphaned
    // process group, which a new session is), but its handler still gives the terminal back
    // and takes it again. A SIGCONT would discard a SIGTSTP still pending.
    if (run.stop == SIGSTOP) {
      for (int tries = 0; tries < 2000 && !Stopped(p.pid()); ++tries) p.WaitIdle();
      ASSERT_TRUE(Stopped(p.pid())) << run.what;
      p.Signal(SIGCONT);
    }
    p.Type("q");
    auto r = p.Finish();
    ASSERT_FALSE(r.timed_out) << run.what;
    EXPECT_EQ(r.exit_code, 0) << run.what;
    EXPECT_EQ(MetaModeChanges(r.output), run.changes) << run.what;
    if (*run.changes) {
      EXPECT_LT(r.output.find("\x1b[?1036h"), r.output.find("Duskmire"))
          << run.what << ": on before the first frame";
    }
  }
}

TEST(TerminalKindsTest, InsideGnuScreenTheColoursAreTheSixteenWhateverColortermSays) {
  struct Run {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    bool true_colour;
  };
  const Run runs[] = {
      {"xterm with COLORTERM=truecolor", {{"COLORTERM", "truecolor"}}, true},
      {"screen inside it",
       {{"TERM", "screen"}, {"COLORTERM", "truecolor"}, {"STY", "4242.pts-3.bbs"}},
       false},
      {"screen, COLORTERM=24bit",
       {{"TERM", "screen-256color"}, {"COLORTERM", "24bit"}, {"STY", "4242.pts-3.bbs"}},
       false},
  };
  for (const Run& run : runs) {
    TempDir dir;
    auto r = RunOnPty(In(dir, run.env), {"q"});
    ASSERT_FALSE(r.timed_out) << run.what;
    EXPECT_EQ(r.exit_code, 0) << run.what;
    const bool direct = Has(r.output, "38;2;") || Has(r.output, "48;2;");
    EXPECT_EQ(direct, run.true_colour) << run.what;
    // The menu's green and light green, as 16 colours or in 24 bits.
    EXPECT_TRUE(run.true_colour ? Has(r.output, "38;2;85;255;85m") : Has(r.output, "\x1b[92m"))
        << run.what;
    EXPECT_TRUE(run.true_colour ? Has(r.output, "38;2;0;170;0m") : Has(r.output, "\x1b[32m"))
        << run.what;
  }
}

}  // namespace
}  // namespace duskmire
