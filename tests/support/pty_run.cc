#include "support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace duskmire::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string Proc(pid_t pid, const std::string& what) {
  return "/proc/" + std::to_string(pid) + "/" + what;
}

// A file of /proc read whole with plain system calls: the process may end meanwhile (ESRCH),
// which gives what was read so far rather than an exception from a stream.
std::string ReadProc(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// The fields of /proc/PID/syscall: the number and six arguments; empty when the process
// runs or is gone.
std::vector<unsigned long long> BlockedSyscall(pid_t pid) {
  std::istringstream in(ReadProc(Proc(pid, "syscall")));
  std::string word;
  std::vector<unsigned long long> fields;
  while (fields.size() < 7 && in >> word) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
    if (errno != 0 || !end || *end != 0) return {};
    fields.push_back(v);
  }
  return fields.size() == 7 ? fields : std::vector<unsigned long long>{};
}

}  // namespace

long ReadChars(pid_t pid) {
  std::istringstream in(ReadProc(Proc(pid, "io")));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("rchar:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

long VoluntarySwitches(pid_t pid) {
  std::istringstream in(ReadProc(Proc(pid, "status")));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

namespace {

// Waits shorter than this are a pause (the field editor's 30 ms beep, the last moments of a
// longer wait), not a wait for input; the rest of an escape sequence is waited for up to a
// second.
constexpr long kShortestInputWaitMs = 30;

bool ReadMemory(pid_t pid, unsigned long long address, void* to, std::size_t size) {
  const int mem = open(Proc(pid, "mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return false;
  const bool ok = pread(mem, to, size, static_cast<off_t>(address)) == static_cast<ssize_t>(size);
  close(mem);
  return ok;
}

// The pollfd array at `address` in `pid`, or nothing when its memory cannot be read.
std::vector<struct pollfd> PolledFds(pid_t pid, unsigned long long address,
                                     unsigned long long count) {
  std::vector<struct pollfd> p;
  if (count == 0 || count > 64) return p;
  const auto n = static_cast<std::size_t>(count);  // at most 64: fits a 32-bit size_t
  p.resize(n);
  if (!ReadMemory(pid, address, p.data(), n * sizeof(struct pollfd))) p.clear();
  return p;
}

std::string LinkOf(const std::string& path) {
  char buf[512];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

long InputQueued(const std::string& tty) {
  const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  int queued = 0;
  const bool ok = ioctl(fd, TIOCINQ, &queued) == 0;
  close(fd);
  return ok ? queued : 0;
}

std::string ModesOf(int fd) {
  struct termios t {};
  if (tcgetattr(fd, &t) != 0) return "";
  std::ostringstream out;
  out << std::hex << t.c_iflag << ':' << t.c_oflag << ':' << t.c_cflag << ':' << t.c_lflag;
  for (cc_t c : t.c_cc) out << ':' << static_cast<unsigned>(c);
  return out.str();
}

char ProcessState(pid_t pid) {
  const std::string stat = ReadProc(Proc(pid, "stat"));
  const std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size()) return 0;
  return stat[paren + 2];
}

PtyProcess::PtyProcess(const PtyOptions& options)
    : timeout_ms_(options.timeout_ms), watch_descendants_(options.watch_descendants) {
  struct winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.cols);
  int report[2] = {-1, -1};
  if (options.job_control && pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
  // Programs started later (by other PtyProcesses) must not hold this terminal's master:
  // closing it would then hang nothing up.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  modes_at_start_ = ModesOf(master_);
  std::vector<char*> argv{const_cast<char*>(options.binary.c_str())};
  for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    if (login_tty(slave) != 0) _exit(124);
    if (chdir(options.cwd.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    if (options.job_control) {
      // The session leader plays the shell: the program becomes its foreground job.
      signal(SIGTTOU, SIG_IGN);
      signal(SIGHUP, SIG_IGN);
      const pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        while (tcgetpgrp(STDIN_FILENO) != getpid()) {
          struct pollfd none = {-1, 0, 0};
          poll(&none, 1, 1);
        }
        signal(SIGTTOU, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        execv(options.binary.c_str(), argv.data());
        _exit(127);
      }
      setpgid(job, job);
      tcsetpgrp(STDIN_FILENO, job);
      if (write(report[1], &job, sizeof job) != sizeof job) _exit(125);
      int st = 0;
      while (waitpid(job, &st, 0) < 0 && errno == EINTR) {
      }
      _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
    }
    execv(options.binary.c_str(), argv.data());
    _exit(127);
  }
  close(slave);
  program_ = pid_;
  if (options.job_control) {
    close(report[1]);
    pid_t job = -1;
    if (read(report[0], &job, sizeof job) == sizeof job) program_ = job;
    close(report[0]);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (const char* name = ptsname(master_)) slave_name_ = name;
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !exited_) {
    if (program_ != pid_) kill(program_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyProcess::Drain(int wait_ms) {
  if (master_ < 0) return;
  if (stalled_) {
    // Nothing is read: only the pause.
    struct pollfd none = {-1, 0, 0};
    poll(&none, 1, wait_ms);
    return;
  }
  struct pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return;
  char buf[65536];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    output_.append(buf, static_cast<std::size_t>(n));
  }
}

std::vector<pid_t> PtyProcess::Watched() const {
  std::vector<pid_t> all = {program_};
  for (std::size_t i = 0; watch_descendants_ && i < all.size(); ++i) {
    std::istringstream in(ReadProc(Proc(all[i], "task/" + std::to_string(all[i]) + "/children")));
    pid_t child;
    while (in >> child) all.push_back(child);
  }
  return all;
}

namespace {

// What a process asleep in poll() or ppoll() waits for on the terminal `tty`.
struct TerminalPoll {
  bool polls = false;      // asleep in poll() or ppoll()
  bool long_wait = false;  // with no time-out, or one longer than kShortestInputWaitMs
  bool fds_known = false;  // its pollfd array could be read
  bool reads = false;      // the terminal is polled for input
  bool writes = false;     // the terminal is polled for output: a write that stalls
};

TerminalPoll PollOf(pid_t pid, const std::string& tty) {
  TerminalPoll t;
  if (ProcessState(pid) != 'S') return t;
  const std::vector<unsigned long long> call = BlockedSyscall(pid);
  if (call.empty()) return t;
#ifdef SYS_poll
  // poll(fds, nfds, timeout): a negative time-out waits for ever.
  if (call[0] == SYS_poll) {
    t.polls = true;
    const int timeout = static_cast<int>(call[3]);
    t.long_wait = timeout < 0 || timeout > kShortestInputWaitMs;
  }
#endif
  // ppoll(fds, nfds, timeout, sigmask, size): no timespec waits for ever.
  if (call[0] == SYS_ppoll) {
    t.polls = true;
    struct timespec ts {};
    t.long_wait = call[3] == 0 || (ReadMemory(pid, call[3], &ts, sizeof ts) &&
                                   ts.tv_sec * 1000 + ts.tv_nsec / 1000000 > kShortestInputWaitMs);
  }
  if (!t.polls) return t;
  const std::vector<struct pollfd> fds = PolledFds(pid, call[1], call[2]);
  t.fds_known = !fds.empty();
  for (const struct pollfd& p : fds) {
    if (p.fd < 0 || LinkOf(Proc(pid, "fd/" + std::to_string(p.fd))) != tty) continue;
    t.reads = t.reads || (p.events & POLLIN) != 0;
    t.writes = t.writes || (p.events & POLLOUT) != 0;
  }
  return t;
}

}  // namespace

bool BlockedOnTerminal(pid_t pid, const std::string& tty) {
  const TerminalPoll t = PollOf(pid, tty);
  if (!t.polls || !t.long_wait) return false;
  // Reading the terminal: it is among the polled descriptors for input. A poll that also
  // waits for the terminal to take output is a write that stalls (a frame going out), not
  // a wait for a key: a key typed then would come while the program still draws, and the
  // next question would discard it as typed ahead. (Memory not readable: the poll is taken
  // for what it is.) And nothing typed waits unread: the poll is about to end.
  const bool reads = !t.fds_known || (t.reads && !t.writes);
  return reads && InputQueued(tty) == 0;
}

bool BlockedWriting(pid_t pid, const std::string& tty) {
  return PollOf(pid, tty).writes;
}

bool SleepsOnTerminal(pid_t pid, const std::string& tty, long* switches, long* reads) {
  const long switches_before = VoluntarySwitches(pid), reads_before = ReadChars(pid);
  if (!BlockedOnTerminal(pid, tty)) return false;
  // The look at its state, its system call and its descriptors takes a while: it is of one
  // sleep only if the process neither slept anew nor read meanwhile. (A look begun in the
  // wait that typed bytes are about to end, and finished once it sleeps in the pause they
  // led to, would take that pause for the next wait.)
  *switches = VoluntarySwitches(pid);
  *reads = ReadChars(pid);
  return *switches == switches_before && *reads == reads_before;
}

bool PtyProcess::WaitsForInput(pid_t pid) {
  long switches = 0, reads = 0;
  if (!SleepsOnTerminal(pid, slave_name_, &switches, &reads)) return false;
  // It has slept again since the last bytes went in...
  auto typed = switches_at_type_.find(pid);
  if (typed != switches_at_type_.end() && switches <= typed->second) return false;
  // ...and it has read them. A poll on a terminal also wakes when the other side takes
  // output, and goes back to sleep when there is no input yet: typed bytes reach the
  // terminal's input queue a moment after the write (the kernel moves them there from a
  // worker), and until then neither that queue nor the sleep tells them from none.
  auto read = reads_at_type_.find(pid);
  return typed_bytes_ == 0 || read == reads_at_type_.end() ||
         reads - read->second >= static_cast<long>(typed_bytes_);
}

bool PtyProcess::Ended() {
  if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  return exited_;
}

void PtyProcess::MarkWaitsSeen() {
  switches_at_type_.clear();
  reads_at_type_.clear();
  typed_bytes_ = 0;
  for (pid_t p : Watched()) {
    switches_at_type_[p] = VoluntarySwitches(p);
    reads_at_type_[p] = ReadChars(p);
  }
}

bool PtyProcess::WaitIdle() {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  while (Clock::now() < deadline) {
    if (Ended()) return true;
    if (ProcessState(program_) == 'T') return false;  // stopped: it waits for nothing
    for (pid_t p : Watched()) {
      if (WaitsForInput(p)) {
        switches_at_type_.clear();
        reads_at_type_.clear();
        typed_bytes_ = 0;
        return true;
      }
    }
    Drain(1);  // also the pause between two looks
  }
  return false;
}

bool PtyProcess::Stall() {
  stalled_ = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  while (Clock::now() < deadline && !Ended()) {
    Signal(SIGWINCH);
    // Until the repaint has gone out (the program waits for a key anew) or stalls.
    while (Clock::now() < deadline && !Ended()) {
      if (BlockedWriting(program_, slave_name_)) return true;
      bool idle = false;
      for (pid_t p : Watched()) idle = idle || WaitsForInput(p);
      if (idle) break;
      Drain(1);
    }
  }
  return false;
}

void PtyProcess::TypeNow(const std::string& bytes) {
  MarkWaitsSeen();
  typed_bytes_ = bytes.size();
  std::size_t done = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  while (done < bytes.size() && master_ >= 0 && Clock::now() < deadline) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      Drain(1);  // the terminal's input is full: let the program read
    }
  }
}

void PtyProcess::Type(const std::string& bytes) {
  WaitIdle();
  if (exited_) return;
  TypeNow(bytes);
}

void PtyProcess::TypeKeys(const std::vector<std::string>& keys) {
  for (const auto& k : keys) Type(k);
}

const std::string& PtyProcess::Output(int wait_ms) {
  Drain(wait_ms);
  Drain(0);
  return output_;
}

std::string PtyProcess::Modes() const {
  return master_ >= 0 ? ModesOf(master_) : std::string();
}

void PtyProcess::HangUp() {
  Drain(0);
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtyProcess::Signal(int sig) {
  // Like typed bytes, a signal ends the wait it finds; the next wait is a new one.
  if (switches_at_type_.empty()) {
    for (pid_t p : Watched()) switches_at_type_[p] = VoluntarySwitches(p);
  }
  kill(program_, sig);
}

PtyResult PtyProcess::Finish() {
  PtyResult r;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  while (!Ended() && Clock::now() < deadline) {
    if (master_ >= 0) {
      Drain(5);
    } else {
      struct pollfd none = {-1, 0, 0};
      poll(&none, 1, 5);
    }
  }
  if (!exited_) {
    r.timed_out = true;
    if (program_ != pid_) kill(program_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    exited_ = true;
  }
  Drain(0);
  Drain(0);
  r.output = output_;
  r.exit_code = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  return r;
}

PtyResult RunOnPty(const PtyOptions& options, const std::vector<std::string>& keys) {
  PtyProcess p(options);
  p.TypeKeys(keys);
  return p.Finish();
}

}  // namespace duskmire::testing
