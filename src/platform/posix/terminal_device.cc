#include "platform/posix/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/signalfd.h>
#include <sys/sysmacros.h>
#endif
#include <termios.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/screen_view.h"
#include "platform/posix/break_signals.h"
#include "platform/posix/crash_removal.h"

namespace duskmire {
namespace {

// The crash signals (break_signals.h): the terminal is given back, then the signal's own
// default (a core dump) follows; sent by kill(1) or sigqueue(3) they end the run as SIGTERM
// does. They keep a handler even where the other signals come through a signalfd: a fault
// the kernel raises cannot wait blocked in one.
constexpr int kCrashFlags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;

// A test build of the program (DUSK_SIGNALS_BY_HANDLERS) takes the signals by handlers on
// Linux too, the way every other POSIX system takes them, so that the tests of the program
// run that way as well.
#ifdef DUSK_SIGNALS_BY_HANDLERS
constexpr bool kSignalsByHandlers = true;
#else
constexpr bool kSignalsByHandlers = false;
#endif

// Room for a whole frame of the menu (some 600 bytes), so that the first grows no buffer.
constexpr std::size_t kOutputReserve = 2048;

// At the end a terminal that takes no output is waited for this long, no longer.
constexpr int kEndWaitMs = 2000;
// After a break the last frame with its "^C" and the restoring bytes wait this long in all
// for a terminal that takes no output (an SSH link dead but not closed): the program is gone
// within 2 s of the break, whatever the terminal does.
constexpr int kBreakEndWaitMs = 1500;

// Enough for the give-back and a re-raise, with the sanitizers' larger frames.
constexpr std::size_t kAltStackSize = 64 * 1024;
alignas(16) char g_alt_stack[kAltStackSize];

// What the signal handlers need, prepared before they are installed so that they do only
// async-signal-safe work: write(), tcsetattr(), sigaction(), sigprocmask(), raise().
struct HandlerState {
  int in_fd = 0;
  int out_fd = 1;  // non-blocking, of the terminal's own when it could be opened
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
  char start[32] = {};
  std::size_t start_len = 0;
  // Saves the terminal's modes that `start` changes: sent before it when the terminal is
  // taken over, never while it is still ours (that would save our own modes).
  char save[16] = {};
  std::size_t save_len = 0;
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
  // Where the signals are kept blocked and told by signalfds (Linux): readable while a
  // SIGTSTP is pending (see TerminalDevice::StopNow), and while a break signal, SIGWINCH or
  // SIGCONT is. `blocked_signals` are those the device blocked (not those that were blocked
  // already), unblocked again at the end. All -1 where handlers take the signals instead.
  int stop_fd = -1;
  int signal_fd = -1;
  sigset_t blocked_signals{};
  struct sigaction old_actions[NSIG] = {};
  stack_t old_alt_stack{};
};
HandlerState handler_state;
bool g_atexit_registered = false;

// Writes what the terminal takes now; never waits (the descriptor is non-blocking).
void WriteNow(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(handler_state.out_fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Notes for the main loop: 'w' resize, 'c' continued, 'b' a break signal.
void Note(char c) {
  if (handler_state.pipe_w >= 0) {
    ssize_t r = ::write(handler_state.pipe_w, &c, 1);
    (void)r;
  }
}

// The termios part of the give-back. TCSANOW: the bytes already written were processed
// when they were written, and waiting for them to drain could wait for ever on a terminal
// that no longer reads.
void RestoreModes() {
  if (handler_state.have_termios) tcsetattr(handler_state.in_fd, TCSANOW, &handler_state.saved);
}

// The one way the terminal is given back from a signal handler or atexit; the device's
// Restore is the same with the pending frame sent first.
void GiveBackNow() {
  if (!handler_state.active) return;
  handler_state.active = 0;
  if (handler_state.drawn) {
    const int in_use = handler_state.restore_in_use;
    WriteNow(handler_state.restore[in_use], handler_state.restore_len[in_use]);
  }
  RestoreModes();
}

// Not called from a handler.
void SetRestore(const std::string& sequence) {
  const int next = 1 - handler_state.restore_in_use;
  const std::size_t n = std::min(sequence.size(), sizeof handler_state.restore[next]);
  std::memcpy(handler_state.restore[next], sequence.data(), n);
  handler_state.restore_len[next] = n;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the copy is done before the switch
  handler_state.restore_in_use = next;
}

// `given_back`: the terminal was given back since it was last ours.
void TakeOver(bool given_back) {
  if (handler_state.gone) return;
  if (handler_state.have_termios) tcsetattr(handler_state.in_fd, TCSANOW, &handler_state.raw);
  if (handler_state.drawn) {
    if (given_back) WriteNow(handler_state.save, handler_state.save_len);
    WriteNow(handler_state.start, handler_state.start_len);
  }
  handler_state.active = 1;
}

// A signal that would end the program, taken as a Ctrl-Break; a hang-up also means the
// terminal is gone. Async-signal-safe: from OnBreakSignal or from the signalfd.
void CountBreakSignal(int sig) {
  if (sig == SIGHUP) handler_state.gone = 1;
  handler_state.signal_breaks = handler_state.signal_breaks + 1;
}

void OnBreakSignal(int sig) {
  const int saved_errno = errno;
  CountBreakSignal(sig);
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
  if (sigismember(&interrupted->uc_sigmask, SIGTSTP)) {
    handler_state.cont_in_tstp = 1;
  } else if (handler_state.active || handler_state.stopped) {
    // After a stop the shell may have set its own modes: take the terminal again if it was
    // ours (still, after SIGSTOP, or until the stop, after SIGTSTP), never after the end.
    const bool given_back = handler_state.stopped;
    handler_state.stopped = 0;
    TakeOver(given_back);
  }
  Note('c');
  errno = saved_errno;
}

// The stop where SIGTSTP cannot be left pending for the main loop (no signalfd; see
// TerminalDevice::StopNow for the way without a window). A SIGCONT must end the stop
// whenever it comes after the SIGTSTP, also while this handler is still giving the terminal
// back; but a stop signal, once sent, discards a pending
// SIGCONT, so the stop cannot simply be raised at the end. Instead the stop is queued first
// of all (pending, since SIGTSTP is blocked in its handler):
// - a SIGCONT after that discards it, as it discards any pending stop, and the unblocking
//   below finds nothing to act on;
// - a SIGCONT before that has run its handler by the test below (on top of this one, or
//   when a system call or an interruption returns), and the queued stop is then dropped by
//   ignoring it for a moment.
// Only a SIGCONT sent while the kill() is in the kernel, before it queues the stop (which
// discards a SIGCONT still pending), can be lost: a microsecond or so, longer where the
// processor is taken away just then (seen under load, about once in 3,000 stops and
// continues 0.2 ms apart). No handler can close that window; the signalfds have none.
// A lost SIGCONT leaves the program stopped until the next (the shell's fg).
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
  if (handler_state.cont_in_tstp) {
    sigaction(SIGTSTP, &ign, nullptr);  // discards the pending stop
    sigaction(SIGTSTP, &dfl, nullptr);
    stop = false;
  }
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  sigprocmask(SIG_BLOCK, &cont, nullptr);  // its handler waits until the terminal is ours
  if (stop && handler_state.active) {
    handler_state.stopped = 1;
    GiveBackNow();
  }
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until SIGCONT, unless discarded
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (handler_state.stopped) {
    handler_state.stopped = 0;
    TakeOver(true);
  }
  handler_state.cont_in_tstp = 0;
  errno = saved_errno;
}

void OnCrash(int sig, siginfo_t* info, void*) {
  if (info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE)) {
    // Sent, not raised by a fault: ended as SIGTERM ends the program, by passing SIGTERM on,
    // which comes through the signalfd or its handler and wakes the main loop as any break
    // signal does. SA_RESETHAND took the handler away: it is put back first.
    const int saved_errno = errno;
    struct sigaction again {};
    again.sa_sigaction = OnCrash;
    sigemptyset(&again.sa_mask);
    again.sa_flags = kCrashFlags;
    sigaction(sig, &again, nullptr);
    kill(getpid(), SIGTERM);
    errno = saved_errno;
    return;
  }
  // A crash: the removal's temporary list goes first, then the terminal is given back.
  crash_removal::RemoveNow();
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
  sigaction(sig, &sa, &handler_state.old_actions[sig]);
}

void Reinstate(int sig) {
  sigaction(sig, &handler_state.old_actions[sig], nullptr);
}

// The real-time signals end the process by default too; their numbers are known at run time.
template <typename F>
void ForEachBreakSignal(F f) {
  for (int sig : kBreakSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// A descriptor of the terminal on `fd` of our own, in non-blocking mode: setting O_NONBLOCK
// on `fd` itself would change it for the shell and every other program sharing it. -1 when
// `fd` is no terminal or its device cannot be opened. The device opened must be the very
// node `fd` has open (same file system and inode): a container can have another /dev/pts
// whose terminals bear the same numbers.
int OpenOwnOutput(int fd) {
  struct stat mine {};
  if (fstat(fd, &mine) != 0 || !S_ISCHR(mine.st_mode)) return -1;
  auto open_same = [&mine](const char* name) {
    const int own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return -1;
    struct stat got {};
    if (fstat(own, &got) != 0 || got.st_dev != mine.st_dev || got.st_ino != mine.st_ino ||
        got.st_rdev != mine.st_rdev) {
      ::close(own);
      return -1;
    }
    return own;
  };
#ifdef __linux__
  // A pseudo-terminal (majors 136 to 143) is /dev/pts/N: found without asking /proc, which
  // ttyname does and which costs more than the rest of taking the terminal over.
  const unsigned major_no = major(mine.st_rdev), minor_no = minor(mine.st_rdev);
  if (major_no >= 136 && major_no <= 143) {
    const std::string name = "/dev/pts/" + std::to_string((major_no - 136) * 256 + minor_no);
    if (const int own = open_same(name.c_str()); own >= 0) return own;
  }
#endif
  if (!isatty(fd)) return -1;
  const char* name = ttyname(fd);
  return name ? open_same(name) : -1;
}

std::int64_t MsOf(clockid_t clock) {
  struct timespec ts {};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t NowMs() {
  return MsOf(CLOCK_MONOTONIC);
}

// A clock good to a few milliseconds (it never runs ahead of NowMs), for the break checks
// made at every written character (several hundred for one menu): on Linux it costs a
// fraction of the precise one.
std::int64_t CoarseNowMs() {
#ifdef CLOCK_MONOTONIC_COARSE
  return MsOf(CLOCK_MONOTONIC_COARSE);
#else
  return NowMs();
#endif
}

// Every signal that would end the process becomes a Ctrl-Break; SIGWINCH repaints, SIGTSTP
// gives the terminal back and stops, SIGCONT takes it again. On Linux these stay blocked and
// two signalfds, watched with the keyboard, tell of them: a few system calls where a handler
// for each would take fifty (the real-time signals included) and a self-pipe more, and the
// main loop sees them at its next look as it would see a handler's note. SIGTSTP has a
// signalfd of its own so that it can stay pending while the terminal is given back (see
// TerminalDevice::StopNow). False, with nothing changed, where that cannot be done.
bool TakeSignalsByFd() {
#ifdef __linux__
  sigset_t all, before;
  sigemptyset(&all);
  ForEachBreakSignal([&all](int sig) { sigaddset(&all, sig); });
  sigaddset(&all, SIGWINCH);
  sigaddset(&all, SIGCONT);
  sigaddset(&all, SIGTSTP);
  if (sigprocmask(SIG_BLOCK, &all, &before) != 0) return false;
  sigemptyset(&handler_state.blocked_signals);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&all, sig) == 1 && sigismember(&before, sig) == 0)
      sigaddset(&handler_state.blocked_signals, sig);
  }
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigdelset(&all, SIGTSTP);
  handler_state.signal_fd = signalfd(-1, &all, SFD_CLOEXEC | SFD_NONBLOCK);
  handler_state.stop_fd = signalfd(-1, &tstp, SFD_CLOEXEC | SFD_NONBLOCK);
  if (handler_state.signal_fd >= 0 && handler_state.stop_fd >= 0) return true;
  for (int* fd : {&handler_state.signal_fd, &handler_state.stop_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  sigprocmask(SIG_UNBLOCK, &handler_state.blocked_signals, nullptr);
#endif
  return false;
}

// The same by a handler for each signal, which notes it in the self-pipe.
void TakeSignalsByHandlers() {
  int fds[2];
#ifdef __linux__
  const bool piped = pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
#else
  const bool piped = pipe(fds) == 0;
  if (piped) {
    for (int fd : fds) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
#endif
  if (piped) {
    handler_state.pipe_r = fds[0];
    handler_state.pipe_w = fds[1];
  }
  ForEachBreakSignal([](int sig) { Install(sig, OnBreakSignal, 0); });
  Install(SIGWINCH, OnWinch, SA_RESTART);
  struct sigaction sa {};
  sa.sa_sigaction = OnCont;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGTSTP);
  sa.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(SIGCONT, &sa, &handler_state.old_actions[SIGCONT]);
  Install(SIGTSTP, OnTstp, SA_RESTART);
}

}  // namespace

TerminalDevice::TerminalDevice(int in_fd, int out_fd, const struct termios* in_modes)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      presenter_(TerminalTraits::FromEnvironment(std::getenv("TERM"), std::getenv("COLORTERM"),
                                                 std::getenv("STY"))),
      decoder_(KeyDecoder::EscDelayFromEnv(std::getenv("ESCDELAY"))) {
  handler_state.in_fd = in_fd;
  const int own = OpenOwnOutput(out_fd);
  handler_state.out_fd = own >= 0 ? own : out_fd;
  handler_state.gone = 0;
  handler_state.drawn = 0;
  handler_state.signal_breaks = 0;
  out_.reserve(kOutputReserve);
  SetRestore(presenter_.RestoreSequence());
  const std::string start =
      TerminalPresenter::StartSequence() + presenter_.AltSendsEscapeSequence();
  const std::size_t start_len = std::min(start.size(), sizeof handler_state.start);
  std::memcpy(handler_state.start, start.data(), start_len);
  handler_state.start_len = start_len;
  const std::string save = presenter_.SaveModesSequence();
  const std::size_t save_len = std::min(save.size(), sizeof handler_state.save);
  std::memcpy(handler_state.save, save.data(), save_len);
  handler_state.save_len = save_len;

  if (in_modes != nullptr) {
    handler_state.saved = *in_modes;
    handler_state.have_termios = true;
  } else {
    handler_state.have_termios = tcgetattr(in_fd, &handler_state.saved) == 0;
  }
  if (handler_state.have_termios) {
    // cfmakeraw, spelled out: bytes as typed, Ctrl-C/Ctrl-Z/Ctrl-S as keys, no echo, and
    // no output processing (the presenter positions everything itself).
    handler_state.raw = handler_state.saved;
    handler_state.raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    handler_state.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    handler_state.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    handler_state.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    handler_state.raw.c_cflag |= CS8;
    handler_state.raw.c_cc[VMIN] = 1;
    handler_state.raw.c_cc[VTIME] = 0;
  }
  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  sigaltstack(&alt, &handler_state.old_alt_stack);
  if (kSignalsByHandlers || !TakeSignalsByFd()) TakeSignalsByHandlers();
  // A write past the file size limit then fails with EFBIG: a full disk, error 101.
  {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGXFSZ, &ign, &handler_state.old_actions[SIGXFSZ]);
  }
  for (int sig : kCrashSignals) {
    struct sigaction sa {};
    sa.sa_sigaction = OnCrash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = kCrashFlags;
    sigaction(sig, &sa, &handler_state.old_actions[sig]);
  }
  if (!g_atexit_registered) {
    std::atexit(RestoreAtExit);
    g_atexit_registered = true;
  }
  if (handler_state.have_termios) tcsetattr(in_fd, TCSANOW, &handler_state.raw);
  handler_state.active = 1;

  struct winsize ws {};
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    presenter_.Resize(ws.ws_col, ws.ws_row);
    term_rows_ = ws.ws_row;
  }
}

TerminalDevice::~TerminalDevice() {
  Restore();
  // A terminal that hangs up sends SIGHUP to its session's leader, and may send it after the
  // program has seen the end of its input and is ending for it. That SIGHUP is the same
  // hang-up: it must not end the program a second time, by its default (status 129 for 255).
  const bool hung_up = handler_state.gone;
  if (hung_up) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGHUP, &ign, nullptr);  // also discards one pending
  }
  if (handler_state.signal_fd >= 0) {
    close(handler_state.signal_fd);
    close(handler_state.stop_fd);
    handler_state.signal_fd = handler_state.stop_fd = -1;
    sigprocmask(SIG_UNBLOCK, &handler_state.blocked_signals, nullptr);
  } else {
    ForEachBreakSignal([hung_up](int sig) {
      if (!hung_up || sig != SIGHUP) Reinstate(sig);
    });
    for (int sig : {SIGWINCH, SIGCONT, SIGTSTP}) Reinstate(sig);
    if (handler_state.pipe_r >= 0) close(handler_state.pipe_r);
    if (handler_state.pipe_w >= 0) close(handler_state.pipe_w);
    handler_state.pipe_r = handler_state.pipe_w = -1;
  }
  Reinstate(SIGXFSZ);
  for (int sig : kCrashSignals) Reinstate(sig);
  sigaltstack(&handler_state.old_alt_stack, nullptr);
  if (handler_state.out_fd != out_fd_) close(handler_state.out_fd);
  handler_state.out_fd = out_fd_;
}

void TerminalDevice::Restore(std::string_view report) noexcept {
  if (!handler_state.active) {
    WriteOut(report, kEndWaitMs);
    return;
  }
  std::string last;
  last.swap(out_);
  bell_waiting_ = false;
  if (handler_state.gone) last.clear();
  if (handler_state.drawn) {
    const int in_use = handler_state.restore_in_use;
    last.append(handler_state.restore[in_use], handler_state.restore_len[in_use]);
  }
  WriteOut(last, kEndWaitMs);
  WriteOut(report, kEndWaitMs);
  handler_state.active = 0;
  RestoreModes();
}

bool TerminalDevice::WriteOut(std::string_view bytes, int wait_ms) noexcept {
  std::int64_t deadline = wait_ms < 0 ? -1 : NowMs() + wait_ms;
  if (end_deadline_ms_ >= 0 && (deadline < 0 || end_deadline_ms_ < deadline)) {
    deadline = end_deadline_ms_;
  }
  while (!bytes.empty()) {
    ssize_t w = ::write(handler_state.out_fd, bytes.data(), bytes.size());
    if (w > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !handler_state.gone &&
        !BreakPending()) {
      // The terminal takes no more for now (a slow link, a paused emulator): wait for it,
      // and meanwhile read the keys and notes, so that a Ctrl-C or a signal ends the wait.
      int timeout = -1;
      if (deadline >= 0) {
        const std::int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        timeout = static_cast<int>(left);
      }
      struct pollfd fds[4] = {{handler_state.out_fd, POLLOUT, 0},
                              {handler_state.pipe_r, POLLIN, 0},
                              {handler_state.signal_fd, POLLIN, 0},
                              {in_fd_, POLLIN, 0}};
      const nfds_t count = input_ended_ ? 3 : 4;
      if (::poll(fds, count, timeout) < 0 && errno != EINTR) return false;
      try {
        if (fds[2].revents & POLLIN) TakeSignals();
        if (fds[1].revents & POLLIN) HandleNotes();
        if (count == 4 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput();
      } catch (...) {
        return false;
      }
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) handler_state.gone = 1;  // EIO: hung up
    return false;
  }
  return true;
}

void TerminalDevice::FlushOutput() {
  if (out_.empty()) return;
  std::string pending;
  pending.swap(out_);
  bell_waiting_ = false;
  // What did not go out is not on the screen: the next frame draws everything.
  if (!handler_state.gone && handler_state.active && !WriteOut(pending)) presenter_.Invalidate();
  // The buffer is kept for the next frame (unless a repaint meanwhile filled another).
  if (out_.empty()) {
    pending.clear();
    out_.swap(pending);
  }
}

const Screen& TerminalDevice::View(const Screen& screen) {
  const int top = ViewTopRow(screen.cursor_row, term_rows_);
  if (top == 1) return screen;
  if (!view_) view_ = std::make_unique<Screen>();
  MoveRowsToTop(screen, top, *view_);
  return *view_;
}

void TerminalDevice::Present(const Screen& screen) {
  last_screen_ = screen;
  have_screen_ = true;
  if (handler_state.gone) return;
  if (!handler_state.drawn) {
    // The screen modes go out with the first frame, in its write, after saving those the
    // terminal had. The terminal's cursor shape, for the end, is asked for here too, before
    // the frame sets a shape of ours; the answer (if any) comes with the keys and is not
    // waited for.
    std::string first(handler_state.save, handler_state.save_len);
    first.append(handler_state.start, handler_state.start_len);
    const std::string query = presenter_.CursorStyleQuery();
    if (!query.empty()) {
      first += query;
      decoder_.ExpectCursorStyleAnswer();
    }
    out_.insert(0, first);
    handler_state.drawn = 1;
  }
  presenter_.Frame(View(screen), out_);
  FlushOutput();
}

void TerminalDevice::PresentLast(const Screen& screen) {
  if (end_deadline_ms_ < 0) end_deadline_ms_ = NowMs() + kBreakEndWaitMs;
  Present(screen);
  Restore();
}

void TerminalDevice::QueueBell() {
  if (bell_waiting_) return;
  out_ += '\a';
  bell_waiting_ = true;
}

void TerminalDevice::Repaint() {
  struct winsize ws {};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    presenter_.Resize(ws.ws_col, ws.ws_row);
    term_rows_ = ws.ws_row;
  } else {
    presenter_.Invalidate();
  }
  if (have_screen_ && !handler_state.gone) presenter_.Frame(View(last_screen_), out_);
}

void TerminalDevice::TakeSignals(bool after_stop) {
#ifdef __linux__
  signalfd_siginfo info[8];
  bool repaint = false, continued = false;
  for (;;) {
    const ssize_t n = ::read(handler_state.signal_fd, info, sizeof info);
    if (n <= 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof info[0]; ++i) {
      const int sig = static_cast<int>(info[i].ssi_signo);
      if (sig == SIGWINCH) {
        repaint = true;
      } else if (sig == SIGCONT) {
        continued = true;
      } else {
        CountBreakSignal(sig);
      }
    }
  }
  if (after_stop) return;
  // After a stop (SIGSTOP) the shell may have set its own modes: the terminal is taken
  // again if it is still ours, never after the end.
  if (continued && handler_state.active) TakeOver(false);
  if (repaint || continued) Repaint();
#else
  (void)after_stop;
#endif
}

void TerminalDevice::HandleNotes() {
  char notes[64];
  bool repaint = false;
  for (;;) {
    ssize_t n = ::read(handler_state.pipe_r, notes, sizeof notes);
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
    handler_state.gone = 1;
    input_ended_ = true;
    keys_.PutBreak();
    return;
  }
  std::vector<KeyEvent> events;
  for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i], now, events);
  Queue(events);
}

void TerminalDevice::Queue(const std::vector<KeyEvent>& events) {
  for (const KeyEvent& e : events) {
    switch (e.kind) {
      case KeyEvent::kKey:
        keys_.Put(e.key);
        break;
      case KeyEvent::kBreak:
        keys_.PutBreak();
        break;
      case KeyEvent::kBell:
        QueueBell();
        break;
      case KeyEvent::kCursorStyle:
        SetRestore(presenter_.RestoreSequence(e.style));
        break;
    }
  }
  if (keys_.EndRead()) QueueBell();
}

void TerminalDevice::Pump(int timeout_ms) {
  // The terminal last, so that it can be left out once it has hung up.
  struct pollfd fds[4] = {{handler_state.pipe_r, POLLIN, 0},
                          {handler_state.stop_fd, POLLIN, 0},
                          {handler_state.signal_fd, POLLIN, 0},
                          {in_fd_, POLLIN, 0}};
  const nfds_t count = input_ended_ ? 3 : 4;
  int r = ::poll(fds, count, timeout_ms);
  // The precise clock here: after a wait the coarse one can lag until the next tick, and
  // TakeBreak, comparing with it, would look again at once.
  NoteLook(NowMs());
  if (r > 0 && (fds[2].revents & POLLIN)) TakeSignals();
  if (r > 0 && (fds[1].revents & POLLIN)) StopNow();
  if (r > 0 && (fds[0].revents & POLLIN)) HandleNotes();
  if (r > 0 && count == 4 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput();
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
  if (handler_state.active) {
    handler_state.stopped = 1;
    GiveBackNow();
  }
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until SIGCONT, unless discarded
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  // The SIGCONT that ended the stop (or discarded it) waits in the signalfd, kept blocked
  // as it is: taken here with whatever came meanwhile, the terminal being taken below.
  TakeSignals(true);
  if (handler_state.stopped) {
    handler_state.stopped = 0;
    TakeOver(true);
  }
  Repaint();
}

unsigned long TerminalDevice::BreaksFromOutside() const {
  return static_cast<unsigned long>(handler_state.signal_breaks);
}

void TerminalDevice::Bell() {
  QueueBell();
  FlushOutput();
}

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

void TerminalDevice::LookAtInput() {
  // Two looks within the same millisecond (the menu discards typed-ahead keys, then reads
  // one) see the same keys: the second costs no system call.
  if (last_look_ms() < 0 || NowMs() != last_look_ms()) Pump(0);
}

void TerminalDevice::WaitForInput() {
  FlushOutput();
  // A terminal slow to take the frame was waited for reading the keys: a key or a break
  // that came meanwhile is news enough, and no reason to block.
  int timeout = -1;
  if (!keys_.empty() || BreakPending()) {
    timeout = 0;
  } else if (auto deadline = decoder_.Deadline()) {
    const std::int64_t left = *deadline - NowMs();
    timeout = left < 0 ? 0 : static_cast<int>(left);
  }
  Pump(timeout);
}

std::int64_t TerminalDevice::LookClockMs() const {
  return CoarseNowMs();
}

}  // namespace duskmire
