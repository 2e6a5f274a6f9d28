// pty_drive: runs a full-screen program on an 80x25 pseudo-terminal and types keys into it as a
// person would, one key at a time, each once the program is blocked waiting for input. For
// every key it reports what the program wrote to the terminal in answer and what the least
// bytes would be that show the same change; it can also leave the program idle for a while
// and report the CPU it used meanwhile, time cold starts, and dump each screen it saw.
//
//   pty_drive [options] -- PROGRAM [ARGS...]
//     --dir DIR          working directory of the program
//     --env NAME=VALUE   added to the program's environment (TERM is xterm-256color)
//     --descendants      the program runs below PROGRAM (strace -f): a descendant blocked
//                        on input counts as the program waiting
//     --key NAME=KEYS    type KEYS (escapes \r \n \e \t \\ \xHH), wait until the program
//                        waits again; report bytes, least bytes (least_bytes.h) and
//                        milliseconds
//     --until NAME=TEXT  after a --key: its time is taken when TEXT first shows on the screen
//                        (the wait for the program to wait again still follows)
//     --log FILE         write each key's bytes and the least's, escaped, to FILE
//     --idle NAME=SECS   stay idle SECS seconds; report clock ticks, CPU nanoseconds and
//                        wake-ups of the program meanwhile
//     --dump FILE        write every screen seen (after start-up and after each key)
//     --expect FILE      compare every screen seen with one dumped earlier
//     --save-start FILE  write the bytes of the first screen, as they came, to FILE
//     --startup N        instead of keys: N cold starts, each timed from fork to the
//                        moment the terminal has received the whole first screen (one
//                        line per start, then their median)
//     --quiet-steps      print only the summary lines (start-up, exit)
//     --self-test        check the least bytes on a few screens worked out by hand and end
//
// Waiting is seen in /proc/PID/syscall: the program is blocked in poll, ppoll, select,
// pselect6, epoll_wait or a read of descriptor 0, and has been scheduled since the key was
// typed (its context-switch count moved), so a key is never taken as answered before the
// program has even woken up (proc_watch.h). Every least is checked: its bytes, sent to a second
// emulator that was given everything the program sent before, must show the same screen and
// cursor as the program's bytes did.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "least_bytes.h"
#include "proc_watch.h"
#include "shot.h"
#include "support/vterm_screen.h"

namespace {

using bench::Cell;
using bench::kCols;
using bench::kRows;
using bench::Shot;
using bench::TreeUsage;
using bench::Usage;
using duskmire::testing::VtermScreen;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "pty_drive: %s\n", why.c_str());
  std::exit(2);
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 'e':
        out += '\x1b';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        if (i + 2 >= s.size()) Die("bad \\x escape in " + s);
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      }
      default:
        out += c;
    }
  }
  return out;
}

// ---- the program on its pseudo-terminal -----------------------------------------------------

struct Options {
  std::string dir = ".";
  std::vector<std::string> env;
  bool descendants = false;
  struct Step {
    bool idle = false;
    std::string name;
    std::string keys;
    std::string until;  // time to this text on the screen instead of to the wait
    double seconds = 0;
  };
  std::vector<Step> steps;
  std::string dump, expect, save_start, log;
  int startup_runs = 0;
  bool quiet = false;
  std::vector<std::string> argv;
};

// The file execvp would run for `name`: itself when it holds a "/", otherwise the first
// executable of that name along PATH.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    std::size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    std::string candidate =
        (to == from ? std::string(".") : dirs.substr(from, to - from)) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return name;
}

class Child {
 public:
  // With `light`, the program is started with vfork, which copies nothing of this (large)
  // driver, so that the driver's own size adds neither time nor noise to a start measured;
  // but the program's ru_maxrss then counts the driver's memory too, so every run that
  // reports memory is started with a whole fork.
  Child(const Options& o, bool light) : descendants_(o.descendants) {
    struct winsize ws = {};
    ws.ws_row = kRows;
    ws.ws_col = kCols;
    // Everything the child needs is made here, before it starts.
    std::vector<char*> args;
    for (const auto& a : o.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string path = FindProgram(o.argv[0]);
    // The driver's environment, TERM=xterm-256color and no COLORTERM, then --env (which wins).
    std::vector<std::string> env_text;
    std::vector<std::string> names = {"TERM=", "COLORTERM="};
    for (const auto& kv : o.env) names.push_back(kv.substr(0, kv.find('=') + 1));
    auto named = [&names](std::string_view v) {
      for (const auto& n : names) {
        if (v.rfind(n, 0) == 0) return true;
      }
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
      if (!named(*e)) env_text.emplace_back(*e);
    }
    bool term_given = false;
    for (const auto& kv : o.env) term_given = term_given || kv.rfind("TERM=", 0) == 0;
    if (!term_given) env_text.emplace_back("TERM=xterm-256color");
    for (const auto& kv : o.env) env_text.push_back(kv);
    std::vector<char*> envp;
    for (auto& v : env_text) envp.push_back(v.data());
    envp.push_back(nullptr);
    started_ = Clock::now();
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
      Die(std::string("openpty: ") + std::strerror(errno));
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    pid_ = light ? vfork() : fork();
    if (pid_ < 0) Die(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
      // Only system calls from here: after vfork the child shares the driver's memory until
      // it execs.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      if (chdir(o.dir.c_str()) != 0) _exit(126);
      execve(path.c_str(), args.data(), envp.data());
      _exit(127);
    }
    close(slave);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Child() {
    if (!exited_) {
      kill(pid_, SIGKILL);
      Reap(true);
    }
    close(master_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Everything written so far that has not been taken yet.
  std::string Take() {
    std::string out;
    char buf[65536];
    for (;;) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    return out;
  }

  // Blocks until at least `bytes` more bytes have arrived; returns them.
  std::string TakeAtLeast(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) Die("no output from the program");
      std::string more = Take();
      if (more.empty() && (p.revents & (POLLHUP | POLLERR))) Die("the program ended early");
      out += more;
    }
    return out;
  }

  void Type(const std::string& keys) {
    switches_ = TreeUsage(pid_, descendants_).switches;
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      Die("cannot type into the terminal");
    }
  }

  // Waits until the program waits for input again (or ends); returns its output meanwhile,
  // which is also given to `seen` as it comes.
  std::string WaitIdle(bool after_key, const std::function<void(const std::string&)>& seen = {}) {
    std::string out;
    auto deadline = Clock::now() + std::chrono::seconds(600);
    auto take = [&] {
      std::string more = Take();
      if (!more.empty() && seen) seen(more);
      out += more;
    };
    for (;;) {
      take();
      if (Reap(false)) break;
      bool woke = !after_key || TreeUsage(pid_, descendants_).switches != switches_;
      if (woke) {
        bool waiting = false;
        for (pid_t p : bench::Tree(pid_, descendants_))
          waiting = waiting || bench::BlockedOnInput(p);
        if (waiting) {
          take();
          break;
        }
      }
      if (Clock::now() > deadline) Die("the program never waited for input");
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return out;
  }

  // Waits at most `ms` for the end; true once the program has ended.
  bool WaitExit(int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!Reap(false)) {
      Take();
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void Kill() {
    if (exited_) return;
    kill(pid_, SIGKILL);
    Reap(true);
  }

  pid_t pid() const { return pid_; }
  bool exited() const { return exited_; }
  int status() const { return status_; }
  long maxrss_kb() const { return maxrss_kb_; }
  double user_ms() const { return user_ms_; }
  double sys_ms() const { return sys_ms_; }
  Clock::time_point started() const { return started_; }

 private:
  bool Reap(bool block) {
    if (exited_) return true;
    struct rusage ru = {};
    pid_t r = wait4(pid_, &status_, block ? 0 : WNOHANG, &ru);
    if (r == pid_) {
      exited_ = true;
      maxrss_kb_ = ru.ru_maxrss;
      user_ms_ = static_cast<double>(ru.ru_utime.tv_sec) * 1e3 +
                 static_cast<double>(ru.ru_utime.tv_usec) / 1e3;
      sys_ms_ = static_cast<double>(ru.ru_stime.tv_sec) * 1e3 +
                static_cast<double>(ru.ru_stime.tv_usec) / 1e3;
    }
    return exited_;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool descendants_;
  bool exited_ = false;
  int status_ = 0;
  long maxrss_kb_ = 0;
  double user_ms_ = 0, sys_ms_ = 0;
  unsigned long long switches_ = 0;
  Clock::time_point started_;
};

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunStartups(const Options& o) {
  // The first start learns how many bytes make the whole first screen.
  std::size_t expected;
  {
    Child c(o, true);
    expected = c.WaitIdle(false).size();
    c.Kill();
  }
  std::printf("startup bytes=%zu\n", expected);
  std::vector<double> ms;
  for (int i = 0; i < o.startup_runs; ++i) {
    Child c(o, true);
    c.TakeAtLeast(expected);
    ms.push_back(MsSince(c.started()));
    c.Kill();
    std::printf("start ms=%.3f cpu_ms=%.3f\n", ms.back(), c.user_ms() + c.sys_ms());
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("startup runs=%d median_ms=%.3f min_ms=%.3f max_ms=%.3f\n", o.startup_runs,
              sorted[sorted.size() / 2], sorted.front(), sorted.back());
  return 0;
}

int ColourCode(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

Shot Snap(const VtermScreen& vt) {
  Shot s;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const VTermScreenCell cell = vt.At(c + 1, r + 1);
      Cell& out = s.cells[r][c];
      out.ch = cell.chars[0] ? cell.chars[0] : ' ';
      out.fg = ColourCode(cell.fg, true);
      out.bg = ColourCode(cell.bg, false);
      out.blink = cell.attrs.blink;
      out.reverse = cell.attrs.reverse;
      out.bold = cell.attrs.bold;
    }
  }
  s.col = vt.Cursor().first - 1;
  s.row = vt.Cursor().second - 1;
  s.visible = vt.cursor_visible();
  s.shape = vt.cursor_shape();
  s.blink = vt.cursor_blink();
  return s;
}

// The terminal's pen, for the cost of the first colour change.
Cell PenOf(const VtermScreen& vt) {
  const VtermScreen::Pen p = vt.CurrentPen();
  Cell pen;
  pen.fg = ColourCode(p.fg, true);
  pen.bg = ColourCode(p.bg, false);
  pen.blink = p.blink;
  pen.reverse = p.reverse;
  pen.bold = p.bold;
  return pen;
}

// Both show the same: every cell, and the cursor where it is visible.
bool Shows(const Shot& got, const Shot& want) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      if (!bench::Same(got.cells[r][c], want.cells[r][c])) return false;
  if (got.visible != want.visible) return false;
  if (!want.visible) return true;
  return got.row == want.row && got.col == want.col && got.shape == want.shape &&
         got.blink == want.blink;
}

// The least from `before` (what `history` leaves a terminal showing) to `after`, and whether
// its bytes, sent after `history` to a fresh emulator, show `after`.
struct CheckedLeast {
  bench::Least least;
  bool ok = false;
};
CheckedLeast CheckLeast(const std::string& history, const Shot& before, const Shot& after,
                        const Cell& pen) {
  CheckedLeast out;
  out.least = bench::LeastBytes(before, after, pen);
  VtermScreen check(kCols, kRows);
  check.Feed(history);
  check.Feed(out.least.bytes);
  out.ok = Shows(Snap(check), after);
  return out;
}

bool OnScreen(const VtermScreen& vt, const std::string& text) {
  for (int r = 1; r <= kRows; ++r) {
    std::string row;
    for (int c = 1; c <= kCols; ++c) {
      const char32_t ch = vt.Char(c, r);
      row += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char ch : bytes) {
    if (ch == 0x1b) {
      out += "\\e";
    } else if (ch < 0x20 || ch == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

int RunSteps(const Options& o) {
  std::ofstream dump;
  if (!o.dump.empty()) dump.open(o.dump);
  std::ifstream expect;
  if (!o.expect.empty()) expect.open(o.expect);
  std::ofstream log;
  if (!o.log.empty()) log.open(o.log);
  int mismatched = 0, least_wrong = 0;

  VtermScreen vt(kCols, kRows);
  std::string history;  // everything the program sent, for checking each least
  Child c(o, false);
  Shot before = Snap(vt);
  Cell pen = PenOf(vt);
  auto see = [&](const std::string& name, const std::string& out, double ms) {
    Shot after = Snap(vt);
    CheckedLeast l = CheckLeast(history, before, after, pen);
    history += out;
    least_wrong += !l.ok;
    if (!o.quiet) {
      std::printf("key %s bytes=%zu least=%zu least_ok=%d changed=%d ms=%.3f\n", name.c_str(),
                  out.size(), l.least.bytes.size(), l.ok ? 1 : 0, l.least.changed, ms);
    }
    if (log.is_open()) {
      log << "key " << name << "\n  sent  " << Escaped(out) << "\n  least "
          << Escaped(l.least.bytes) << "\n";
    }
    if (dump.is_open()) DumpShot(dump, after);
    // A peer's screen after it ended is the terminal's own (ncurses leaves its alternate
    // screen): only the screens it showed while running are compared.
    if (expect.is_open() && !c.exited()) {
      Shot want;
      if (!ReadShot(expect, want)) {
        expect.close();  // past the screens dumped: nothing more to compare
      } else if (int d = Differences(want, after)) {
        std::fprintf(stderr, "pty_drive: screen after %s differs in %d places\n", name.c_str(), d);
        ++mismatched;
      }
    }
    before = after;
    pen = PenOf(vt);
  };
  auto feed = [&](const std::string& bytes) { vt.Feed(bytes); };

  std::string first = c.WaitIdle(false, feed);
  if (!o.save_start.empty()) std::ofstream(o.save_start, std::ios::binary) << first;
  see("start", first, MsSince(c.started()));
  for (const auto& step : o.steps) {
    if (c.exited()) break;
    if (step.idle) {
      Usage u0 = TreeUsage(c.pid(), o.descendants);
      std::this_thread::sleep_for(std::chrono::duration<double>(step.seconds));
      Usage u1 = TreeUsage(c.pid(), o.descendants);
      std::string late = c.Take();
      vt.Feed(late);
      history += late;
      std::printf("idle %s secs=%.1f ticks=%llu cpu_ns=%llu wakeups=%llu late_bytes=%zu\n",
                  step.name.c_str(), step.seconds, u1.ticks - u0.ticks, u1.cpu_ns - u0.cpu_ns,
                  u1.switches - u0.switches, late.size());
      continue;
    }
    auto t0 = Clock::now();
    double shown_ms = -1;
    c.Type(step.keys);
    std::string out = c.WaitIdle(true, [&](const std::string& bytes) {
      vt.Feed(bytes);
      if (!step.until.empty() && shown_ms < 0 && OnScreen(vt, step.until)) shown_ms = MsSince(t0);
    });
    const double ms = MsSince(t0);
    if (!step.until.empty() && shown_ms < 0) Die("\"" + step.until + "\" never showed");
    see(step.name, out, step.until.empty() ? ms : shown_ms);
  }
  if (!c.WaitExit(10000)) {
    std::printf("exit code=running maxrss_kb=0\n");
    return 1;
  }
  std::printf(
      "exit code=%d maxrss_kb=%ld user_ms=%.1f sys_ms=%.1f mismatched_screens=%d "
      "wrong_leasts=%d\n",
      ExitCode(c.status()), c.maxrss_kb(), c.user_ms(), c.sys_ms(), mismatched, least_wrong);
  return mismatched || least_wrong ? 1 : 0;
}

// Screens made by sending bytes to a terminal, and the least bytes between them, worked out
// by hand.
int SelfTest() {
  std::string rows;
  for (int r = 1; r <= kRows; ++r)
    rows += "\x1b[" + std::to_string(r) + "Hrow " + std::to_string(r);
  const std::string twenty(20, 'x'), blanks(20, ' ');
  const struct {
    const char* what;
    std::string setup, change;
    std::size_t least;
  } cases[] = {
      {"nothing changes", "\x1b[14H", "", 0},
      // CSI 7;28H, three characters, CSI 14H back to the waiting cursor.
      {"three cells in one run", "\x1b[14H", "\x1b[7;28HNNN\x1b[14H", 7 + 3 + 5},
      // The gap of two unchanged cells is cheaper to rewrite than CSI 31G.
      {"two runs with a short gap", "\x1b[14H", "\x1b[7;28Ha\x1b[7;31Hb\x1b[14H", 7 + 4 + 5},
      // CSI 3;10H, then CSI 42m and the character, then the cursor back.
      {"a colour change", "\x1b[14H", "\x1b[3;10H\x1b[42mx\x1b[m\x1b[14H", 7 + 5 + 1 + 5},
      // Only the cursor: CSI ;5H.
      {"the cursor to row 1", "\x1b[14H", "\x1b[1;5H", 5},
      // Two BS.
      {"the cursor two columns back", "\x1b[14;11H", "\x1b[14;9H", 2},
      // CSI 7;9H CSI 22X, CSI 14H: the erase begins in the blanks before the twenty, where
      // the move is a byte shorter.
      {"twenty cells blanked", rows + "\x1b[7;11H" + twenty + "\x1b[7;40Hend\x1b[14H",
       "\x1b[7;11H" + blanks + "\x1b[14H", 6 + 5 + 5},
      // CSI 11S.
      {"the screen scrolled up 11 rows", rows + "\x1b[14H", "\x1b[11S", 5},
      // CSI 44m CSI 2J.
      {"the screen cleared in blue", rows + "\x1b[14H", "\x1b[44m\x1b[2J", 5 + 4},
  };
  int failed = 0;
  for (const auto& k : cases) {
    VtermScreen vt(kCols, kRows);
    vt.Feed(k.setup);
    const Shot before = Snap(vt);
    const Cell pen = PenOf(vt);
    vt.Feed(k.change);
    const CheckedLeast l = CheckLeast(k.setup, before, Snap(vt), pen);
    if (l.least.bytes.size() != k.least || !l.ok) {
      std::fprintf(stderr, "pty_drive self-test: %s: least %zu (%s), want %zu%s\n", k.what,
                   l.least.bytes.size(), Escaped(l.least.bytes).c_str(), k.least,
                   l.ok ? "" : "; it does not give the same screen");
      ++failed;
    }
  }
  return failed ? 1 : 0;
}

Options Parse(int argc, char** argv) {
  Options o;
  int i = 1;
  auto value = [&](const char* opt) -> std::string {
    if (i + 1 >= argc) Die(std::string(opt) + " needs a value");
    return argv[++i];
  };
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) o.argv.push_back(argv[i]);
      break;
    } else if (a == "--dir") {
      o.dir = value("--dir");
    } else if (a == "--env") {
      o.env.push_back(value("--env"));
    } else if (a == "--descendants") {
      o.descendants = true;
    } else if (a == "--key" || a == "--idle" || a == "--until") {
      std::string v = value(a.c_str());
      std::size_t eq = v.find('=');
      if (eq == std::string::npos) Die(a + " wants NAME=VALUE");
      Options::Step s;
      s.idle = a == "--idle";
      s.name = v.substr(0, eq);
      if (s.idle) {
        s.seconds = std::stod(v.substr(eq + 1));
      } else if (a == "--until") {
        if (o.steps.empty() || o.steps.back().idle) Die("--until follows a --key");
        o.steps.back().until = v.substr(eq + 1);
        continue;
      } else {
        s.keys = Unescape(v.substr(eq + 1));
      }
      o.steps.push_back(s);
    } else if (a == "--log") {
      o.log = value("--log");
    } else if (a == "--dump") {
      o.dump = value("--dump");
    } else if (a == "--expect") {
      o.expect = value("--expect");
    } else if (a == "--save-start") {
      o.save_start = value("--save-start");
    } else if (a == "--startup") {
      o.startup_runs = std::stoi(value("--startup"));
    } else if (a == "--quiet-steps") {
      o.quiet = true;
    } else {
      Die("unknown option " + a);
    }
  }
  if (o.argv.empty()) Die("no program given (after --)");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  if (argc == 2 && std::string(argv[1]) == "--self-test") return SelfTest();
  Options o = Parse(argc, argv);
  return o.startup_runs > 0 ? RunStartups(o) : RunSteps(o);
}
