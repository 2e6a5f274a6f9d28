#include "platform/posix/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace duskmire {
namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};
constexpr int kOtherSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};

// What the signal handlers need, prepared before they are installed so that they do only
// async-signal-safe work: write(), tcsetattr(), sigaction(), raise().
struct Shared {
  int in_fd = 0;
  int out_fd = 1;
  int pipe_r = -1;
  int pipe_w = -1;
  struct termios saved {};
  struct termios raw {};
  bool have_termios = false;
  // Two restore sequences: restore[restore_in_use] is whole and never written to; a new one
  // is made in the other and takes over with one store, so a handler that interrupts the
  // change still sends a whole sequence.
  char restore[2][64] = {};
  std::size_t restore_len[2] = {};
  volatile sig_atomic_t restore_in_use = 0;
  char start[16] = {};
  std::size_t start_len = 0;
  // Saves the terminal's modes that `start` changes: sent before it when the terminal is
  // taken over, never while it is still ours (that would save our own modes).
  char save[16] = {};
  std::size_t save_len = 0;
  // Invariant: 1 while the terminal is in our modes and must be given back.
  volatile sig_atomic_t active = 0;
  // The terminal is gone (SIGHUP, or end of input): write nothing more to it.
  volatile sig_atomic_t gone = 0;
  volatile sig_atomic_t signal_breaks = 0;
  // Given back for a stop: SIGCONT takes the terminal again.
  volatile sig_atomic_t stopped = 0;
  struct sigaction old_actions[NSIG] = {};
};
Shared g;
bool g_atexit_registered = false;

void WriteRaw(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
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

// The one way the terminal is given back; safe in a signal handler. `extra` goes out first,
// in the same write when it fits.
void GiveBack(const char* extra, std::size_t extra_len) {
  if (!g.active) return;
  g.active = 0;
  if (g.gone) return;
  if (extra_len > 0) WriteRaw(g.out_fd, extra, extra_len);
  const int in_use = g.restore_in_use;
  WriteRaw(g.out_fd, g.restore[in_use], g.restore_len[in_use]);
  if (g.have_termios) tcsetattr(g.in_fd, TCSADRAIN, &g.saved);
}

// Not called from a handler.
void SetRestore(const std::string& sequence) {
  const int next = 1 - g.restore_in_use;
  const std::size_t n = std::min(sequence.size(), sizeof g.restore[next]);
  std::memcpy(g.restore[next], sequence.data(), n);
  g.restore_len[next] = n;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the copy is done before the switch
  g.restore_in_use = next;
}

// `given_back`: the terminal was given back since it was last ours.
void TakeOver(bool given_back) {
  if (g.gone) return;
  if (g.have_termios) tcsetattr(g.in_fd, TCSADRAIN, &g.raw);
  if (given_back) WriteRaw(g.out_fd, g.save, g.save_len);
  WriteRaw(g.out_fd, g.start, g.start_len);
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

void OnCont(int) {
  const int saved_errno = errno;
  // After a stop the shell may have set its own modes: take the terminal again if it was
  // ours (still, after SIGSTOP, or until the stop, after SIGTSTP), never after the end.
  if (g.active || g.stopped) {
    const bool given_back = g.stopped;
    g.stopped = 0;
    TakeOver(given_back);
  }
  Note('c');
  errno = saved_errno;
}

void OnTstp(int) {
  const int saved_errno = errno;
  if (g.active) {
    g.stopped = 1;
    GiveBack(nullptr, 0);
  }
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  if (g.stopped) {
    g.stopped = 0;
    TakeOver(true);
  }
  errno = saved_errno;
}

void OnCrash(int sig) {
  GiveBack(nullptr, 0);
  signal(sig, SIG_DFL);
  raise(sig);
}

void RestoreAtExit() {
  GiveBack(nullptr, 0);
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, &g.old_actions[sig]);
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
  g.out_fd = out_fd;
  g.gone = 0;
  g.signal_breaks = 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g.pipe_r = fds[0];
    g.pipe_w = fds[1];
  }
  SetRestore(presenter_.RestoreSequence());
  const std::string start =
      TerminalPresenter::StartSequence() + presenter_.AltSendsEscapeSequence();
  std::memcpy(g.start, start.data(), start.size());
  g.start_len = start.size();
  const std::string save = presenter_.SaveModesSequence();
  std::memcpy(g.save, save.data(), save.size());
  g.save_len = save.size();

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
  for (int sig : kBreakSignals) Install(sig, OnBreakSignal, 0);
  Install(SIGWINCH, OnWinch, SA_RESTART);
  Install(SIGCONT, OnCont, SA_RESTART);
  Install(SIGTSTP, OnTstp, SA_RESTART);
  for (int sig : kCrashSignals) Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  if (!g_atexit_registered) {
    std::atexit(RestoreAtExit);
    g_atexit_registered = true;
  }
  if (g.have_termios) tcsetattr(in_fd, TCSADRAIN, &g.raw);
  g.active = 1;
  out_ = save + start;  // goes out with the first frame
  // The terminal's cursor shape, for the end: asked once, before the first frame sets a shape
  // of ours; the answer (if any) comes with the keys and is not waited for.
  const std::string query = presenter_.CursorStyleQuery();
  if (!query.empty()) {
    out_ += query;
    decoder_.ExpectCursorStyleAnswer();
  }

  struct winsize ws {};
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    presenter_.Resize(ws.ws_col, ws.ws_row);
  }
}

TerminalDevice::~TerminalDevice() {
  Restore();
  for (int sig : kBreakSignals) sigaction(sig, &g.old_actions[sig], nullptr);
  for (int sig : kOtherSignals) sigaction(sig, &g.old_actions[sig], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &g.old_actions[sig], nullptr);
  if (g.pipe_r >= 0) close(g.pipe_r);
  if (g.pipe_w >= 0) close(g.pipe_w);
  g.pipe_r = g.pipe_w = -1;
}

void TerminalDevice::Restore() noexcept {
  if (!g.active) return;
  if (g.gone) out_.clear();
  std::string last;
  last.swap(out_);
  GiveBack(last.data(), last.size());
}

void TerminalDevice::WriteDirect(std::string_view bytes) noexcept {
  if (g.gone) return;
  WriteRaw(out_fd_, bytes.data(), bytes.size());
}

void TerminalDevice::FlushOutput() {
  if (out_.empty()) return;
  if (!g.gone && g.active) WriteRaw(out_fd_, out_.data(), out_.size());
  out_.clear();
}

void TerminalDevice::Present(const Screen& screen) {
  last_screen_ = screen;
  have_screen_ = true;
  if (g.gone) return;
  presenter_.Frame(screen, out_);
}

void TerminalDevice::Repaint() {
  struct winsize ws {};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    presenter_.Resize(ws.ws_col, ws.ws_row);
  } else {
    presenter_.Invalidate();
  }
  if (have_screen_ && !g.gone) presenter_.Frame(last_screen_, out_);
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

void TerminalDevice::Pump(int timeout_ms, bool wake_on_input) {
  struct pollfd fds[2] = {{g.pipe_r, POLLIN, 0}, {in_fd_, POLLIN, 0}};
  const nfds_t count = wake_on_input ? 2 : 1;
  int r = ::poll(fds, count, timeout_ms);
  std::vector<KeyEvent> events;
  const std::int64_t now = NowMs();
  last_look_ms_ = now;
  if (r > 0 && (fds[0].revents & POLLIN)) HandleNotes();
  if (r > 0 && wake_on_input && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
    unsigned char buf[4096];
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i], now, events);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal went away under us: the PC way to end is the Ctrl-Break.
      g.gone = 1;
      ++key_breaks_;
    }
  }
  decoder_.Expire(now, events);
  for (const KeyEvent& e : events) {
    switch (e.kind) {
      case KeyEvent::kKey:
        keys_.push_back(e.key);
        break;
      case KeyEvent::kBreak:
        ++key_breaks_;
        break;
      case KeyEvent::kBell:
        out_ += '\a';
        break;
      case KeyEvent::kCursorStyle:
        SetRestore(presenter_.RestoreSequence(e.style));
        break;
    }
  }
}

bool TerminalDevice::BreakPending() const {
  return key_breaks_ > 0 || static_cast<unsigned long>(g.signal_breaks) > signal_breaks_taken_;
}

void TerminalDevice::Bell() {
  out_ += '\a';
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
    // Keys typed meanwhile stay in the kernel; a repaint still happens at once.
    Pump(static_cast<int>(left), false);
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
