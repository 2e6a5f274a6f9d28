#include "support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace duskmire::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The system call the process is blocked in, from /proc; -1 when running or unknown.
long BlockedSyscall(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(in >> first) || first == "running") return -1;
  char* end = nullptr;
  long n = std::strtol(first.c_str(), &end, 10);
  return end && *end == 0 ? n : -1;
}

bool IsInputWait(long syscall) {
  // read, poll, select, pselect6, ppoll, epoll_wait, epoll_pwait
  return syscall == 0 || syscall == 7 || syscall == 23 || syscall == 270 || syscall == 271 ||
         syscall == 232 || syscall == 281;
}

// `pid` or, with `descendants`, any process below it waits for input.
bool WaitsForInput(pid_t pid, bool descendants) {
  if (IsInputWait(BlockedSyscall(pid))) return true;
  if (!descendants) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child;
  while (in >> child) {
    if (WaitsForInput(child, true)) return true;
  }
  return false;
}

}  // namespace

PtyProcess::PtyProcess(const PtyOptions& options)
    : timeout_ms_(options.timeout_ms), watch_descendants_(options.watch_descendants) {
  struct winsize ws = {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    if (chdir(options.cwd.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    execl(options.binary.c_str(), options.binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyProcess::Drain(int wait_ms) {
  struct pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return;
  char buf[65536];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    output_.append(buf, static_cast<std::size_t>(n));
  }
}

bool PtyProcess::WaitIdle() {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  int stable = 0;
  while (Clock::now() < deadline) {
    Drain(2);
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    if (exited_) return true;
    if (WaitsForInput(pid_, watch_descendants_)) {
      if (++stable >= 3) return true;
    } else {
      stable = 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  return false;
}

void PtyProcess::Type(const std::string& bytes) {
  WaitIdle();
  if (exited_) return;
  ssize_t n = write(master_, bytes.data(), bytes.size());
  (void)n;
  // Give the kernel time to wake the program, so the next idle test sees the new wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void PtyProcess::TypeKeys(const std::vector<std::string>& keys) {
  for (const auto& k : keys) Type(k);
}

void PtyProcess::Signal(int sig) {
  kill(pid_, sig);
}

PtyResult PtyProcess::Finish() {
  PtyResult r;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  while (!exited_ && Clock::now() < deadline) {
    Drain(5);
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  }
  if (!exited_) {
    r.timed_out = true;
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
