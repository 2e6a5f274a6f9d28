#include "platform/posix/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/signalfd.h>
#endif
#include <termios.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace duskmire {
namespace {

// Signals whose default would end the process without a word: they end it as Ctrl-Break
// does, through the console, so the terminal is given back and the exit code is 255.
constexpr int kBreakSignals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Signals that mean the program itself went wrong: the terminal is given back, then the
// signal's own default (a core dump) follows.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
                                 SIGILL,  SIGQUIT, SIGSYS, SIGTRAP};
constexpr int kOtherSignals[] = {SIGWINCH, SIGCONT, SIGXFSZ};

// Enough for the give-back and a re-raise, with the sanitizers' larger frames.
constexpr std::size_t kAltStackSize = 64 * 1024;
alignas(16) char g_alt_stack[kAltStackSize];

// What the signal handlers need, prepared before they are installed so that they do only
// async-signal-safe work: write(), tcsetattr(), sigaction(), sigprocmask(), raise().
struct Shared {
  int in_fd = 0;
  int out_fd = 1;  // non-blocking, of the terminal's own when it could be opened
  int pipe_r = -1;
  int pipe_w = -1;
  struct termios saved {};
  struct termios raw {};
  bool have_termios = false;
  char restore[64] = {};
  std::size_t restore_len = 0;
  char start[16] = {};
  std::size_t start_len = 0;
  // Invariant: 1 while the terminal is in our modes and must be given back.
  volatile sig_atomic_t active = 0;
  // A frame was drawn: the screen modes are ours and the restoring bytes are due.
  volatile sig_atomic_t drawn = 0;
  // The terminal may be gone (SIGHUP, or end of input): draw nothing more, and give the
  // restoring bytes one attempt that does not block.
  volatile sig_atomic_t gone = 0;
  volatile sig_atomic_t signal_breaks = 0;
  // Given back for a stop: SIGCONT takes the terminal again.
  volatile sig_atomic_t stopped = 0;
  // A SIGCONT came while the SIGTSTP handler ran or was about to (see OnTstp).
  volatile sig_atomic_t cont_in_tstp = 0;
  // Readable while a SIGTSTP, kept blocked, is pending (see TerminalDevice::StopNow); -1
  // where the stop goes through OnTstp instead.
  int stop_fd = -1;
  struct sigaction old_actions[NSIG] = {};
  stack_t old_alt_stack{};
};
Shared g;
bool g_atexit_registered = false;

// Writes what the terminal takes now; never waits (the descriptor is non-blocking).
void WriteNow(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(g.out_fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Notes for the main loop: 'w' resize, 'c' continued, 'b' a break signal.
void Note(char c) {
  if (g.pipe_w >= 0) {
    ssize_t r = ::write(g.pipe_w, &c, 1);
    (void)r;
  }
}

// The termios part of the give-back. TCSANOW: the bytes already written were processed
// when they were written, and waiting for them to drain could wait for ever on a terminal
// that no longer reads.
void RestoreModes() {
  if (g.have_termios) tcsetattr(g.in_fd, TCSANOW, &g.saved);
}

// The one way the terminal is given back from a signal handler or atexit; the device's
// Restore is the same with the pending frame sent first.
void GiveBackNow() {
  if (!g.active) return;
  g.active = 0;
  if (g.drawn) WriteNow(g.restore, g.restore_len);
  RestoreModes();
}

void TakeOver() {
  if (g.gone) return;
  if (g.have_termios) tcsetattr(g.in_fd, TCSANOW, &g.raw);
  if (g.drawn) WriteNow(g.start, g.start_len);
  g.active = 1;
}

void OnBreakSignal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGHUP) g.gone = 1;
  g.signal_breaks = g.signal_breaks + 1;
  Note('b');
  errno = saved_errno;
}

void OnWinch(int) {
  const int saved_errno = errno;
  Note('w');
  errno = saved_errno;
}

// Runs with SIGTSTP blocked, so the SIGTSTP handler never starts inside this one (where
// SIGCONT would be blocked and a SIGCONT could go unseen).
void OnCont(int, siginfo_t*, void* context) {
  const int saved_errno = errno;
  // SIGTSTP blocked where this interrupted: inside the SIGTSTP handler, or on top of it
  // before its first instruction (the kernel sets up the later signal's frame last). That
  // handler takes the terminal; it only needs to know that a SIGCONT came.
  const auto* interrupted = static_cast<const ucontext_t*>(context);
  if (g.stop_fd < 0 && sigismember(&interrupted->uc_sigmask, SIGTSTP)) {
    g.cont_in_tstp = 1;
  } else if (g.active || g.stopped) {
    // After a stop the shell may have set its own modes: take the terminal again if it was
    // ours (still, after SIGSTOP, or until the stop, after SIGTSTP), never after the end.
    g.stopped = 0;
    TakeOver();
  }
  Note('c');
  errno = saved_errno;
}

// A SIGCONT must end the stop whenever it comes after the SIGTSTP, also while this handler
// is still giving the terminal back; but a stop signal, once sent, discards a pending
// SIGCONT, so the stop cannot simply be raised at the end. Instead the stop is queued first
// of all (pending, since SIGTSTP is blocked in its handler):
// - a SIGCONT after that discards it, as it discards any pending stop, and the unblocking
//   below finds nothing to act on;
// - a SIGCONT before that has run its handler by the test below (on top of this one, or
//   when a system call or an interruption returns), and the queued stop is then dropped by
//   ignoring it for a moment.
// Only a SIGCONT sent in the microsecond before the kill(), still on its way to this
// processor when the kill() begins, can be lost.
void OnTstp(int) {
  const int saved_errno = errno;
  struct sigaction dfl {
  }, ign{}, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  kill(getpid(), SIGTSTP);
  bool stop = true;
  if (g.cont_in_tstp) {
    sigaction(SIGTSTP, &ign, nullptr);  // discards the pending stop
    sigaction(SIGTSTP, &dfl, nullptr);
    stop = false;
  }
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  sigprocmask(SIG_BLOCK, &cont, nullptr);  // its handler waits until the terminal is ours
  if (stop && g.active) {
    g.stopped = 1;
    GiveBackNow();
  }
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until SIGCONT, unless discarded
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (g.stopped) {
    g.stopped = 0;
    TakeOver();
  }
  g.cont_in_tstp = 0;
  errno = saved_errno;
}

void OnCrash(int sig) {
  GiveBackNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void RestoreAtExit() {
  GiveBackNow();
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, &g.old_actions[sig]);
}

void Reinstate(int sig) {
  sigaction(sig, &g.old_actions[sig], nullptr);
}

// The real-time signals end the process by default too; their numbers are known at run time.
template <typename F>
void ForEachBreakSignal(F f) {
  for (int sig : kBreakSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// A descriptor of the terminal on `fd` of our own, in non-blocking mode: setting O_NONBLOCK
// on `fd` itself would change it for the shell and every other program sharing it. -1 when
// `fd` is no terminal or its device cannot be opened.
int OpenOwnOutput(int fd) {
  if (!isatty(fd)) return -1;
  const char* name = ttyname(fd);
  if (!name) return -1;
  int own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat a {
  }, b{};
  if (fstat(fd, &a) != 0 || fstat(own, &b) != 0 || a.st_rdev != b.st_rdev) {
    ::close(own);
    return -1;
  }
  return own;
}

std::int64_t NowMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

TerminalDevice::TerminalDevice(int in_fd, int out_fd)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      presenter_(TerminalTraits::FromEnvironment(std::getenv("TERM"), std::getenv("COLORTERM"),
                                                 std::getenv("STY"))),
      decoder_(KeyDecoder::EscDelayFromEnv(std::getenv("ESCDELAY"))) {
  g.in_fd = in_fd;
  const int own = OpenOwnOutput(out_fd);
  g.out_fd = own >= 0 ? own : out_fd;
  g.gone = 0;
  g.drawn = 0;
  g.signal_breaks = 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g.pipe_r = fds[0];
    g.pipe_w = fds[1];
  }
  const std::string restore = presenter_.RestoreSequence();
  std::memcpy(g.restore, restore.data(), restore.size());
  g.restore_len = restore.size();
  const std::string start = TerminalPresenter::StartSequence();
  std::memcpy(g.start, start.data(), start.size());
  g.start_len = start.size();

  g.have_termios = tcgetattr(in_fd, &g.saved) == 0;
  if (g.have_termios) {
    // cfmakeraw, spelled out: bytes as typed, Ctrl-C/Ctrl-Z/Ctrl-S as keys, no echo, and
    // no output processing (the presenter positions everything itself).
    g.raw = g.saved;
    g.raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    g.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    g.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    g.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    g.raw.c_cflag |= CS8;
    g.raw.c_cc[VMIN] = 1;
    g.raw.c_cc[VTIME] = 0;
  }
  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  sigaltstack(&alt, &g.old_alt_stack);
  ForEachBreakSignal([](int sig) { Install(sig, OnBreakSignal, 0); });
  Install(SIGWINCH, OnWinch, SA_RESTART);
  {
    struct sigaction sa {};
    sa.sa_sigaction = OnCont;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGTSTP);
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(SIGCONT, &sa, &g.old_actions[SIGCONT]);
  }
#ifdef __linux__
  {
    // SIGTSTP stays blocked and is acted on by the main loop (StopNow).
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    g.stop_fd = signalfd(-1, &tstp, SFD_CLOEXEC | SFD_NONBLOCK);
    if (g.stop_fd < 0) sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  }
#endif
  if (g.stop_fd < 0) Install(SIGTSTP, OnTstp, SA_RESTART);
  // A write past the file size limit then fails with EFBIG: a full disk, error 101.
  {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGXFSZ, &ign, &g.old_actions[SIGXFSZ]);
  }
  for (int sig : kCrashSignals) Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  if (!g_atexit_registered) {
    std::atexit(RestoreAtExit);
    g_atexit_registered = true;
  }
  if (g.have_termios) tcsetattr(in_fd, TCSANOW, &g.raw);
  g.active = 1;

  struct winsize ws {};
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    presenter_.Resize(ws.ws_col, ws.ws_row);
    term_rows_ = ws.ws_row;
  }
}

TerminalDevice::~TerminalDevice() {
  Restore();
  ForEachBreakSignal(Reinstate);
  if (g.stop_fd >= 0) {
    close(g.stop_fd);
    g.stop_fd = -1;
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  } else {
    Reinstate(SIGTSTP);
  }
  for (int sig : kOtherSignals) Reinstate(sig);
  for (int sig : kCrashSignals) Reinstate(sig);
  sigaltstack(&g.old_alt_stack, nullptr);
  if (g.pipe_r >= 0) close(g.pipe_r);
  if (g.pipe_w >= 0) close(g.pipe_w);
  g.pipe_r = g.pipe_w = -1;
  if (g.out_fd != out_fd_) close(g.out_fd);
  g.out_fd = out_fd_;
}

void TerminalDevice::Restore() noexcept {
  if (!g.active) return;
  std::string last;
  last.swap(out_);
  if (g.gone) last.clear();
  if (g.drawn) last.append(g.restore, g.restore_len);
  WriteOut(last);
  g.active = 0;
  RestoreModes();
}

void TerminalDevice::WriteDirect(std::string_view bytes) noexcept {
  WriteOut(bytes);
}

bool TerminalDevice::WriteOut(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    ssize_t w = ::write(g.out_fd, bytes.data(), bytes.size());
    if (w > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !g.gone && !BreakPending()) {
      // The terminal takes no more for now (a slow link, a paused emulator): wait for it,
      // and meanwhile read the keys and notes, so that a Ctrl-C or a signal ends the wait.
      struct pollfd fds[3] = {{g.out_fd, POLLOUT, 0}, {g.pipe_r, POLLIN, 0}, {in_fd_, POLLIN, 0}};
      const nfds_t count = input_ended_ ? 2 : 3;
      if (::poll(fds, count, -1) < 0 && errno != EINTR) return false;
      try {
        if (fds[1].revents & POLLIN) HandleNotes();
        if (count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput();
      } catch (...) {
        return false;
      }
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) g.gone = 1;  // EIO: hung up
    return false;
  }
  return true;
}

void TerminalDevice::FlushOutput() {
  if (out_.empty()) return;
  std::string pending;
  pending.swap(out_);
  if (!g.gone && g.active) WriteOut(pending);
}

Screen TerminalDevice::View(const Screen& screen) const {
  const int rows = term_rows_;
  if (rows >= kRows || screen.cursor_row <= rows) return screen;
  const int top = screen.cursor_row - rows + 1;
  Screen view = screen;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const int from = row + top - 1;
      view.at(col, row) = from <= kRows ? screen.at(col, from) : Cell{};
    }
  }
  view.cursor_row = screen.cursor_row - top + 1;
  return view;
}

void TerminalDevice::Present(const Screen& screen) {
  last_screen_ = screen;
  have_screen_ = true;
  if (g.gone) return;
  if (!g.drawn) {
    // The screen modes go out with the first frame, in its write.
    out_.insert(0, g.start, g.start_len);
    g.drawn = 1;
  }
  presenter_.Frame(View(screen), out_);
  FlushOutput();
}

void TerminalDevice::Repaint() {
  struct winsize ws {};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    presenter_.Resize(ws.ws_col, ws.ws_row);
    term_rows_ = ws.ws_row;
  } else {
    presenter_.Invalidate();
  }
  if (have_screen_ && !g.gone) presenter_.Frame(View(last_screen_), out_);
}

void TerminalDevice::HandleNotes() {
  char notes[64];
  bool repaint = false;
  for (;;) {
    ssize_t n = ::read(g.pipe_r, notes, sizeof notes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) repaint = repaint || notes[i] == 'w' || notes[i] == 'c';
  }
  if (repaint) Repaint();
}

void TerminalDevice::ReadInput() {
  if (input_ended_) return;
  unsigned char buf[4096];
  ssize_t n = ::read(in_fd_, buf, sizeof buf);
  const std::int64_t now = NowMs();
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    // The terminal went away under us: the PC way to end is the Ctrl-Break.
    g.gone = 1;
    input_ended_ = true;
    ++key_breaks_;
    return;
  }
  std::vector<KeyEvent> events;
  for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i], now, events);
  Queue(events);
}

void TerminalDevice::Queue(const std::vector<KeyEvent>& events) {
  bool dropped = false;
  for (const KeyEvent& e : events) {
    switch (e.kind) {
      case KeyEvent::kKey:
        if (keys_.size() < kKeyBufferSize) {
          keys_.push_back(e.key);
        } else {
          dropped = true;
        }
        break;
      case KeyEvent::kBreak:
        ++key_breaks_;
        break;
      case KeyEvent::kBell:
        out_ += '\a';
        break;
    }
  }
  if (dropped) out_ += '\a';
}

void TerminalDevice::Pump(int timeout_ms) {
  // The terminal last, so that it can be left out once it has hung up.
  struct pollfd fds[3] = {{g.pipe_r, POLLIN, 0}, {g.stop_fd, POLLIN, 0}, {in_fd_, POLLIN, 0}};
  const nfds_t count = input_ended_ ? 2 : 3;
  int r = ::poll(fds, count, timeout_ms);
  last_look_ms_ = NowMs();
  if (r > 0 && (fds[1].revents & POLLIN)) StopNow();
  if (r > 0 && (fds[0].revents & POLLIN)) HandleNotes();
  if (r > 0 && count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput();
  std::vector<KeyEvent> events;
  decoder_.Expire(NowMs(), events);
  Queue(events);
}

// The stop as the kernel makes it: the SIGTSTP stays pending while the terminal is given
// back, so a SIGCONT that comes meanwhile discards it (as it discards any pending stop) and
// the unblocking finds nothing; otherwise the unblocking stops the process there and then,
// and a SIGCONT continues it. Nothing here can lose a SIGCONT.
void TerminalDevice::StopNow() {
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) != 0 || !sigismember(&pending, SIGTSTP)) return;
  FlushOutput();
  if (g.active) {
    g.stopped = 1;
    GiveBackNow();
  }
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until SIGCONT, unless discarded
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  if (g.stopped) {  // not yet taken again by the SIGCONT handler
    g.stopped = 0;
    TakeOver();
  }
  Repaint();
}

bool TerminalDevice::BreakPending() const {
  return key_breaks_ > 0 || static_cast<unsigned long>(g.signal_breaks) > signal_breaks_taken_;
}

void TerminalDevice::Bell() {
  out_ += '\a';
  FlushOutput();
}
void TerminalDevice::ToneOn(unsigned) {
  Bell();
}
void TerminalDevice::ToneOff() {}

void TerminalDevice::Sleep(unsigned ms) {
  FlushOutput();
  const std::int64_t end = NowMs() + ms;
  for (;;) {
    const std::int64_t left = end - NowMs();
    if (left <= 0 || BreakPending()) return;
    // Keys typed meanwhile are read and queued, so a Ctrl-C among them ends the sleep.
    Pump(static_cast<int>(left));
    FlushOutput();
  }
}

bool TerminalDevice::KeyAvailable() {
  if (keys_.empty()) Pump(0);
  return !keys_.empty();
}

void TerminalDevice::WaitForKey() {
  for (;;) {
    if (!keys_.empty() || BreakPending()) return;
    FlushOutput();
    int timeout = -1;
    if (auto deadline = decoder_.Deadline()) {
      const std::int64_t left = *deadline - NowMs();
      timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    Pump(timeout);
  }
}

Key TerminalDevice::TakeKey() {
  WaitForKey();
  if (keys_.empty()) return Key{0, kUnknownScan};  // a break came instead
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

// Asked before every character written. A Ctrl-C can only be seen by reading the terminal,
// which costs a system call; a look every few milliseconds finds it as soon as a person
// would notice, without a poll per character of a frame.
bool TerminalDevice::TakeBreak() {
  constexpr std::int64_t kLookEveryMs = 20;
  if (last_look_ms_ < 0 || NowMs() - last_look_ms_ >= kLookEveryMs) Pump(0);
  if (static_cast<unsigned long>(g.signal_breaks) > signal_breaks_taken_) {
    ++signal_breaks_taken_;
    return true;
  }
  if (key_breaks_ > 0) {
    --key_breaks_;
    return true;
  }
  return false;
}

}  // namespace duskmire
