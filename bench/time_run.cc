// time_run: the wall time of whole processes, for the peers of the removal. It runs one or
// more commands one after the other, each from fork to its end as a shell would run them
// (without the shell), and stops at the first that fails.
//
//   time_run -- PROGRAM [ARGS...] [\; PROGRAM [ARGS...]]...
//     prints: ms=WALL user_ms=U sys_ms=S maxrss_kb=K code=EXIT   (CPU summed, memory the
//     largest of the commands)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  if (first >= argc) {
    std::fprintf(stderr, "usage: time_run -- PROGRAM [ARGS...] [; PROGRAM [ARGS...]]...\n");
    return 2;
  }
  std::vector<std::vector<char*>> commands(1);
  for (int i = first; i < argc; ++i) {
    if (std::strcmp(argv[i], ";") == 0) {
      commands.emplace_back();
    } else {
      commands.back().push_back(argv[i]);
    }
  }
  auto tv_ms = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3;
  };
  double user = 0, sys = 0;
  long rss = 0;
  int code = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto& command : commands) {
    if (command.empty()) continue;
    command.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      execvp(command[0], command.data());
      _exit(127);
    }
    int status = 0;
    struct rusage ru = {};
    if (wait4(pid, &status, 0, &ru) != pid) return 2;
    user += tv_ms(ru.ru_utime);
    sys += tv_ms(ru.ru_stime);
    rss = std::max(rss, ru.ru_maxrss);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code != 0) break;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("ms=%.3f user_ms=%.1f sys_ms=%.1f maxrss_kb=%ld code=%d\n", ms, user, sys, rss, code);
  return code == 0 ? 0 : 1;
}
