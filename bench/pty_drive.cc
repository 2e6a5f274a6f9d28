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
//                        waits again; report bytes, least bytes and milliseconds
//     --idle NAME=SECS   stay idle SECS seconds; report clock ticks, CPU nanoseconds and
//                        wake-ups of the program meanwhile
//     --dump FILE        write every screen seen (after start-up and after each key)
//     --expect FILE      compare every screen seen with one dumped earlier
//     --save-start FILE  write the bytes of the first screen, as they came, to FILE
//     --startup N        instead of keys: N cold starts, each timed from fork to the
//                        moment the terminal has received the whole first screen
//     --quiet-steps      print only the summary lines (start-up, exit)
//     --self-test        check the least-bytes arithmetic on a few known screens and end
//
// Waiting is seen in /proc/PID/syscall: the program is blocked in poll, ppoll, select,
// pselect6, epoll_wait or a read of descriptor 0, and has been scheduled since the key was
// typed (its context-switch count moved), so a key is never taken as answered before the
// program has even woken up.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 25;
constexpr int kCols = 80;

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

// ---- the process as /proc shows it ----------------------------------------------------------

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<pid_t> Children(pid_t pid) {
  std::vector<pid_t> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child;
  while (in >> child) out.push_back(child);
  return out;
}

// The process itself and, with `descendants`, every process below it.
std::vector<pid_t> Tree(pid_t pid, bool descendants) {
  std::vector<pid_t> out{pid};
  if (!descendants) return out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (pid_t c : Children(out[i])) out.push_back(c);
  }
  return out;
}

bool BlockedOnInput(pid_t pid) {
  // Asleep in the kernel: not running, and not stopped at a traced system call's entry, where
  // a poll that would not block looks the same as one that does.
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size() ||
      stat[close_paren + 2] != 'S') {
    return false;
  }
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/syscall"));
  std::string nr_text, a0, a1, a2;
  if (!(in >> nr_text >> a0 >> a1 >> a2) || nr_text == "running") return false;
  long nr = std::strtol(nr_text.c_str(), nullptr, 10);
  auto arg = [](const std::string& a) { return std::strtoull(a.c_str(), nullptr, 16); };
  // poll with a time-out of 0 only looks; any other poll, select or epoll wait blocks.
  if (nr == 7) return arg(a2) != 0;
  if (nr == 23 || nr == 232 || nr == 270 || nr == 271 || nr == 281) return true;
  // read, of the terminal only (descriptor 0).
  return nr == 0 && arg(a0) == 0;
}

struct Usage {
  unsigned long long ticks = 0;   // utime + stime, in clock ticks
  unsigned long long cpu_ns = 0;  // time on a CPU (schedstat)
  unsigned long long switches = 0;
};

Usage UsageOf(pid_t pid) {
  Usage u;
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close_paren = stat.rfind(')');
  if (close_paren != std::string::npos) {
    std::istringstream in(stat.substr(close_paren + 2));
    std::string field;
    // Fields from 3 (state) on; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i == 14 || i == 15) u.ticks += std::stoull(field);
    }
  }
  std::istringstream sched(ReadFile("/proc/" + std::to_string(pid) + "/schedstat"));
  sched >> u.cpu_ns;
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      u.switches += std::stoull(line.substr(line.find(':') + 1));
    }
  }
  return u;
}

Usage TreeUsage(pid_t pid, bool descendants) {
  Usage sum;
  for (pid_t p : Tree(pid, descendants)) {
    Usage u = UsageOf(p);
    sum.ticks += u.ticks;
    sum.cpu_ns += u.cpu_ns;
    sum.switches += u.switches;
  }
  return sum;
}

// ---- the terminal's screen, through libvterm ------------------------------------------------

struct Cell {
  std::uint32_t ch = ' ';
  int fg = -1;  // -1 default, 0-255 indexed, 0x1000000 | rgb otherwise
  int bg = -1;
  bool blink = false;
  bool reverse = false;
  bool bold = false;
  bool operator==(const Cell&) const = default;
};

struct Shot {
  Cell cells[kRows][kCols];
  int row = 0, col = 0;  // 0-based
  bool visible = true;
  int shape = 0;  // VTERM_PROP_CURSORSHAPE_*
  bool blink = true;
};

int ColourCode(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

class Emulator {
 public:
  Emulator() : vt_(vterm_new(kRows, kCols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static VTermScreenCallbacks callbacks = {};
    callbacks.settermprop = &Emulator::OnProp;
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  Shot Snap() const {
    Shot s;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        Cell& out = s.cells[r][c];
        out.ch = cell.chars[0] ? cell.chars[0] : ' ';
        out.fg = ColourCode(cell.fg, true);
        out.bg = ColourCode(cell.bg, false);
        out.blink = cell.attrs.blink;
        out.reverse = cell.attrs.reverse;
        out.bold = cell.attrs.bold;
      }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    s.row = pos.row;
    s.col = pos.col;
    s.visible = visible_;
    s.shape = shape_;
    s.blink = blink_;
    return s;
  }

  // The terminal's current pen as a cell, for the cost of the first colour change.
  Cell Pen() const {
    VTermState* st = vterm_obtain_state(vt_);
    VTermValue v;
    Cell pen;
    vterm_state_get_penattr(st, VTERM_ATTR_FOREGROUND, &v);
    pen.fg = ColourCode(v.color, true);
    vterm_state_get_penattr(st, VTERM_ATTR_BACKGROUND, &v);
    pen.bg = ColourCode(v.color, false);
    vterm_state_get_penattr(st, VTERM_ATTR_BLINK, &v);
    pen.blink = v.boolean;
    return pen;
  }

 private:
  static int OnProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->visible_ = val->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->shape_ = val->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->blink_ = val->boolean;
    return 1;
  }
  VTerm* vt_;
  VTermScreen* screen_;
  bool visible_ = true;
  int shape_ = 0;
  bool blink_ = true;
};

int Utf8Length(std::uint32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// CSI row;col H, with the shorter forms for column 1 and for the home position. 0-based in.
int CupCost(int row, int col) {
  if (row == 0 && col == 0) return 3;
  if (col == 0) return 3 + Digits(row + 1);
  return 4 + Digits(row + 1) + Digits(col + 1);
}

int ColourParamCost(int code, bool fg) {
  if (code < 0) return 2;                   // 39 / 49
  if (code < 8) return 2;                   // 3N / 4N
  if (code < 16) return fg ? 2 : 3;         // 9N / 10N
  if (code < 256) return 5 + Digits(code);  // 38;5;N
  return 17;                                // 38;2;r;g;b at its longest
}

// Bytes of the shortest SGR that takes the pen from `from` to `to` (0 when nothing changes).
int SgrCost(const Cell& from, const Cell& to) {
  int params = 0, len = 0;
  if (from.fg != to.fg) len += ColourParamCost(to.fg, true), ++params;
  if (from.bg != to.bg) len += ColourParamCost(to.bg, false), ++params;
  if (from.blink != to.blink) len += to.blink ? 1 : 2, ++params;
  if (from.reverse != to.reverse) len += to.reverse ? 1 : 2, ++params;
  if (from.bold != to.bold) len += to.bold ? 1 : 2, ++params;
  return params == 0 ? 0 : 3 + len + (params - 1);
}

struct Least {
  int exact = 0;       // changed cells, their colours, cursor moves and the cursor's return
  int cells_move = 0;  // only the changed cells' characters and one cursor move
  int changed = 0;     // number of changed cells
};

bool Blank(const Cell& c) {
  return c.ch == ' ' && !c.reverse;
}

// Two cells look the same: a blank shows only its background.
bool Same(const Cell& a, const Cell& b) {
  if (Blank(a) && Blank(b)) return a.bg == b.bg;
  return a == b;
}

using Grid = Cell[kRows][kCols];

// Bytes that take a terminal showing `base` to `after`, with `pen` and the cursor where they
// are: one cursor move per run of changed cells (a short gap is cheaper to rewrite than to
// jump over), the colour changes the cells need, and an erase to the end of the row (CSI K)
// where a row ends in blanks of one background and that is cheaper than writing them.
int DiffBytes(const Grid& base, const Grid& after, Cell pen, int& cur_row, int& cur_col) {
  int total = 0;
  for (int r = 0; r < kRows; ++r) {
    // The row's tail of blanks in one background, which CSI K can give.
    int tail = kCols;
    while (tail > 0 && Blank(after[r][tail - 1]) && after[r][tail - 1].bg == after[r][kCols - 1].bg)
      --tail;
    auto row_cost = [&](int limit, Cell& p, int& row, int& col) {
      int cost = 0;
      int c = 0;
      while (c < limit) {
        if (Same(base[r][c], after[r][c])) {
          ++c;
          continue;
        }
        int end = c + 1;
        for (int k = end; k < limit; ++k) {
          if (Same(base[r][k], after[r][k])) continue;
          int gap = 0;
          for (int g = end; g < k; ++g) gap += Utf8Length(after[r][g].ch);
          if (gap <= CupCost(r, k))
            end = k + 1;
          else
            break;
        }
        if (row != r || col != c) cost += CupCost(r, c);
        for (int k = c; k < end; ++k) {
          cost += SgrCost(p, after[r][k]) + Utf8Length(after[r][k].ch);
          p = after[r][k];
        }
        row = r;
        col = std::min(end, kCols - 1);
        c = end;
      }
      return cost;
    };
    Cell pen_a = pen, pen_b = pen;
    int ra = cur_row, ca = cur_col, rb = cur_row, cb = cur_col;
    int a = row_cost(kCols, pen_a, ra, ca);
    int b = row_cost(tail, pen_b, rb, cb);
    int first_tail = -1;
    for (int k = tail; k < kCols && first_tail < 0; ++k)
      if (!Same(base[r][k], after[r][k])) first_tail = k;
    if (first_tail >= 0) {
      if (rb != r || cb != first_tail) b += CupCost(r, first_tail);
      Cell blank = after[r][kCols - 1];
      b += SgrCost(pen_b, blank) + 3;
      pen_b = blank;
      rb = r, cb = first_tail;
      if (b < a) {
        total += b, pen = pen_b, cur_row = rb, cur_col = cb;
        continue;
      }
    }
    total += a, pen = pen_a, cur_row = ra, cur_col = ca;
  }
  return total;
}

// The fewest bytes, short of scrolling, that take a terminal from `before` to `after`: the
// cheaper of drawing the changes over what is shown, or clearing the screen (CSI 2J in the
// commonest background) and drawing what is not blank; then the cursor's final position,
// shape and visibility.
Least LeastBytes(const Shot& before, const Shot& after, Cell pen) {
  Least l;
  bool first = true;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (Same(before.cells[r][c], after.cells[r][c])) continue;
      if (first) l.cells_move += CupCost(r, c), first = false;
      l.cells_move += Utf8Length(after.cells[r][c].ch);
      ++l.changed;
    }
  }
  int row = before.row, col = before.col;
  int over = DiffBytes(before.cells, after.cells, pen, row, col);

  // The commonest background of the blanks, for a clear.
  std::vector<std::pair<int, int>> counts;
  for (const auto& line : after.cells) {
    for (const Cell& x : line) {
      if (!Blank(x)) continue;
      auto it =
          std::find_if(counts.begin(), counts.end(), [&](auto& p) { return p.first == x.bg; });
      if (it == counts.end())
        counts.push_back({x.bg, 1});
      else
        ++it->second;
    }
  }
  int best = over;
  int end_row = row, end_col = col;
  if (!counts.empty()) {
    int bg = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
               return a.second < b.second;
             })->first;
    static Grid cleared;
    Cell blank;
    blank.bg = bg;
    for (auto& line : cleared)
      for (Cell& x : line) x = blank;
    Cell clear_pen = pen;
    clear_pen.bg = bg;
    int r2 = before.row, c2 = before.col;
    int fresh = SgrCost(pen, clear_pen) + 4 + DiffBytes(cleared, after.cells, clear_pen, r2, c2);
    if (fresh < best) best = fresh, end_row = r2, end_col = c2;
  }
  l.exact = best;
  if (after.visible && (end_row != after.row || end_col != after.col)) {
    l.exact += CupCost(after.row, after.col);
  }
  if (before.visible != after.visible) l.exact += 6;  // CSI ?25h / CSI ?25l
  if (after.visible && (before.shape != after.shape || before.blink != after.blink)) {
    l.exact += 5;  // CSI N SP q
  }
  return l;
}

void DumpShot(std::ostream& out, const Shot& s) {
  out << "screen " << s.row << ' ' << s.col << ' ' << s.visible << ' ' << s.shape << ' ' << s.blink
      << '\n';
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& x = s.cells[r][c];
      out << (c ? " " : "") << x.ch << ',' << x.fg << ',' << x.bg << ',' << x.blink << ','
          << x.reverse << ',' << x.bold;
    }
    out << '\n';
  }
}

bool ReadShot(std::istream& in, Shot& s) {
  std::string word;
  if (!(in >> word) || word != "screen") return false;
  in >> s.row >> s.col >> s.visible >> s.shape >> s.blink;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      Cell& x = s.cells[r][c];
      char comma;
      int blink, reverse, bold;
      in >> x.ch >> comma >> x.fg >> comma >> x.bg >> comma >> blink >> comma >> reverse >> comma >>
          bold;
      x.blink = blink, x.reverse = reverse, x.bold = bold;
    }
  }
  return static_cast<bool>(in);
}

// The cells two screens disagree on, for the peer's check that it showed the same thing.
int Differences(const Shot& a, const Shot& b) {
  int n = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) n += !Same(a.cells[r][c], b.cells[r][c]);
  }
  return n + (a.row != b.row || a.col != b.col);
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
    double seconds = 0;
  };
  std::vector<Step> steps;
  std::string dump, expect, save_start;
  int startup_runs = 0;
  bool quiet = false;
  std::vector<std::string> argv;
};

class Child {
 public:
  explicit Child(const Options& o) : descendants_(o.descendants) {
    struct winsize ws = {};
    ws.ws_row = kRows;
    ws.ws_col = kCols;
    std::vector<char*> args;
    for (const auto& a : o.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    started_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) Die(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) {
      if (chdir(o.dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      unsetenv("COLORTERM");
      for (const auto& kv : o.env) putenv(const_cast<char*>(kv.c_str()));
      execvp(args[0], args.data());
      _exit(127);
    }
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

  // Waits until the program waits for input again (or ends); returns its output meanwhile.
  std::string WaitIdle(bool after_key) {
    std::string out;
    auto deadline = Clock::now() + std::chrono::seconds(600);
    for (;;) {
      out += Take();
      if (Reap(false)) break;
      bool woke = !after_key || TreeUsage(pid_, descendants_).switches != switches_;
      if (woke) {
        bool waiting = false;
        for (pid_t p : Tree(pid_, descendants_)) waiting = waiting || BlockedOnInput(p);
        if (waiting) {
          out += Take();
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
    Child c(o);
    expected = c.WaitIdle(false).size();
    c.Kill();
  }
  std::printf("startup bytes=%zu\n", expected);
  std::vector<double> ms;
  for (int i = 0; i < o.startup_runs; ++i) {
    Child c(o);
    c.TakeAtLeast(expected);
    ms.push_back(MsSince(c.started()));
    c.Kill();
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("startup runs=%d median_ms=%.3f min_ms=%.3f max_ms=%.3f\n", o.startup_runs,
              sorted[sorted.size() / 2], sorted.front(), sorted.back());
  return 0;
}

int RunSteps(const Options& o) {
  std::ofstream dump;
  if (!o.dump.empty()) dump.open(o.dump);
  std::ifstream expect;
  if (!o.expect.empty()) expect.open(o.expect);
  int mismatched = 0;

  Emulator vt;
  Child c(o);
  Shot before = vt.Snap();
  auto see = [&](const std::string& name, const std::string& out, double ms) {
    Cell pen = vt.Pen();
    vt.Feed(out);
    Shot after = vt.Snap();
    Least l = LeastBytes(before, after, pen);
    if (!o.quiet) {
      std::printf("key %s bytes=%zu least=%d cells_move=%d changed=%d ms=%.3f\n", name.c_str(),
                  out.size(), l.exact, l.cells_move, l.changed, ms);
    }
    if (dump.is_open()) DumpShot(dump, after);
    if (expect.is_open()) {
      Shot want;
      if (!ReadShot(expect, want)) {
        expect.close();  // past the screens dumped: nothing more to compare
      } else if (int d = Differences(want, after)) {
        std::fprintf(stderr, "pty_drive: screen after %s differs in %d places\n", name.c_str(), d);
        ++mismatched;
      }
    }
    before = after;
  };

  std::string first = c.WaitIdle(false);
  if (!o.save_start.empty()) std::ofstream(o.save_start, std::ios::binary) << first;
  see("start", first, MsSince(c.started()));
  for (const auto& step : o.steps) {
    if (c.exited()) break;
    if (step.idle) {
      Usage u0 = TreeUsage(c.pid(), o.descendants);
      std::this_thread::sleep_for(std::chrono::duration<double>(step.seconds));
      Usage u1 = TreeUsage(c.pid(), o.descendants);
      std::string late = c.Take();
      std::printf("idle %s secs=%.1f ticks=%llu cpu_ns=%llu wakeups=%llu late_bytes=%zu\n",
                  step.name.c_str(), step.seconds, u1.ticks - u0.ticks, u1.cpu_ns - u0.cpu_ns,
                  u1.switches - u0.switches, late.size());
      continue;
    }
    auto t0 = Clock::now();
    c.Type(step.keys);
    std::string out = c.WaitIdle(true);
    see(step.name, out, MsSince(t0));
  }
  if (!c.WaitExit(10000)) {
    std::printf("exit code=running maxrss_kb=0\n");
    return 1;
  }
  std::printf("exit code=%d maxrss_kb=%ld user_ms=%.1f sys_ms=%.1f mismatched_screens=%d\n",
              ExitCode(c.status()), c.maxrss_kb(), c.user_ms(), c.sys_ms(), mismatched);
  return mismatched ? 1 : 0;
}

// Known screens and the least bytes between them, worked out by hand.
int SelfTest() {
  struct Case {
    const char* what;
    void (*change)(Shot&);
    int least;
  };
  const Case cases[] = {
      {"nothing changes", [](Shot&) {}, 0},
      // CSI 7;28H, three characters, CSI 14H back to the waiting cursor.
      {"three cells in one run",
       [](Shot& s) {
         for (int c = 27; c < 30; ++c) s.cells[6][c].ch = 'N';
       },
       7 + 3 + 5},
      // The gap of two unchanged cells is cheaper to rewrite than a second CSI 7;33H.
      {"two runs with a short gap",
       [](Shot& s) {
         s.cells[6][27].ch = 'a';
         s.cells[6][30].ch = 'b';
       },
       7 + 4 + 5},
      // CSI 3;10H, then CSI 42m and the character, then the cursor back.
      {"a colour change",
       [](Shot& s) {
         s.cells[2][9].ch = 'x';
         s.cells[2][9].bg = 2;
       },
       7 + 5 + 1 + 5},
      // Only the cursor: CSI 1;5H.
      {"the cursor moves", [](Shot& s) { s.row = 0, s.col = 4; }, 6},
  };
  int failed = 0;
  for (const Case& k : cases) {
    static Shot before, after;
    before = Shot{};
    before.row = 13, before.col = 0;
    after = before;
    k.change(after);
    Least l = LeastBytes(before, after, Cell{});
    if (l.exact != k.least) {
      std::fprintf(stderr, "pty_drive self-test: %s: least %d, want %d\n", k.what, l.exact,
                   k.least);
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
    } else if (a == "--key" || a == "--idle") {
      std::string v = value(a.c_str());
      std::size_t eq = v.find('=');
      if (eq == std::string::npos) Die(a + " wants NAME=VALUE");
      Options::Step s;
      s.idle = a == "--idle";
      s.name = v.substr(0, eq);
      if (s.idle)
        s.seconds = std::stod(v.substr(eq + 1));
      else
        s.keys = Unescape(v.substr(eq + 1));
      o.steps.push_back(s);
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
