/*
 * Forks the program into a session without a terminal and collects its output through pipes. The
 * constructor starts it, HasOpen can look at it through /proc while it runs, and Finish reads the
 * pipes until both end or time runs out, then reaps the child and sets finished_. The destructor
 * kills and reaps a child that Finish did not, then closes the parent's pipe ends.
 */
#include "support/script_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace duskmire::testing {

ScriptProcess::ScriptProcess(const std::vector<std::string>& args, const ScriptOptions& options)
    : binary_(std::filesystem::canonical(options.binary)), timeout_ms_(options.timeout_ms) {
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      (options.stdin_never_ends && pipe2(in_pipe, O_CLOEXEC) != 0)) {
    return;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // HOME is dropped here because the fresh directory is added below; the DUSKMIRE_ variables go
    // so that the test's own settings do not reach the program.
    if (entry.starts_with("DUSKMIRE_") || entry.starts_with("HOME=")) continue;
    env.emplace_back(entry);
  }
  env.push_back("HOME=" + home_.path());
  for (const auto& [k, v] : options.env) env.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers refer into the strings of env, so env must not change from here until the exec.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(options.binary.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    setsid();  // a session without a controlling terminal
    const int in = options.stdin_never_ends ? in_pipe[0] : open("/dev/null", O_RDONLY);
    const int out = options.stdout_file.empty()
                        ? out_pipe[1]
                        : open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(options.cwd.c_str()) != 0) _exit(126);
    // dup2 leaves close-on-exec off on the copies, so descriptors 0 to 2 survive the exec while
    // the pipes' originals close.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err_pipe[1], 2);
    // Every signal as a shell that runs a script leaves it: default, none blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    execve(options.binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a write end, read would never report the end of the output and Finish
  // would run to its time-out.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_ = out_pipe[0];
  err_ = err_pipe[0];
  if (options.stdin_never_ends) {
    close(in_pipe[0]);
    in_ = in_pipe[1];
  }
}

ScriptProcess::~ScriptProcess() {
  // After Finish the pid is reaped and may belong to another process, so it must not be signalled.
  if (pid_ > 0 && !finished_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {out_, err_, in_}) {
    if (fd >= 0) close(fd);
  }
}

bool ScriptProcess::HasOpen(const std::string& path) const {
  std::error_code ec;
  const std::filesystem::path want = std::filesystem::canonical(path, ec);
  if (ec) return false;
  // Until the exec the child holds what the test holds, the test's own lock included.
  const std::string proc = "/proc/" + std::to_string(pid_);
  if (std::filesystem::read_symlink(proc + "/exe", ec) != binary_ || ec) return false;
  const std::string fds = proc + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(entry.path(), link_ec) == want) return true;
  }
  return false;
}

ScriptResult ScriptProcess::Finish() {
  ScriptResult r;
  if (pid_ <= 0) return r;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // poll skips a negative descriptor, so a pipe that has ended no longer wakes the loop.
    // Watching both pipes together keeps the program from blocking on a full one while the other
    // is read.
    pollfd fds[2] = {{out_open ? out_ : -1, POLLIN, 0}, {err_open ? err_ : -1, POLLIN, 0}};
    poll(fds, 2, 50);
    char buf[4096];
    for (int k = 0; k < 2; ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      } else {
        (k == 0 ? out_open : err_open) = false;
      }
    }
    if (std::chrono::steady_clock::now() > give_up) {
      r.timed_out = true;
      kill(pid_, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  finished_ = true;
  // A program killed by SIGKILL (9) gives 137.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

ScriptResult RunScript(const std::vector<std::string>& args, const ScriptOptions& options) {
  ScriptProcess p(args, options);
  return p.Finish();
}

}  // namespace duskmire::testing
