// time_run: the wall time of whole processes, for the peers of the removal: each command runs
// from fork to its end as a shell would run it, with its CPU time and peak memory.
//
//   time_run -- PROGRAM [ARGS...]
//     prints: ms=WALL user_ms=U sys_ms=S maxrss_kb=K code=EXIT
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  if (first >= argc) {
    std::fprintf(stderr, "usage: time_run -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[first], argv + first);
    _exit(127);
  }
  int status = 0;
  struct rusage ru = {};
  if (wait4(pid, &status, 0, &ru) != pid) return 2;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  auto tv_ms = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3;
  };
  std::printf("ms=%.3f user_ms=%.1f sys_ms=%.1f maxrss_kb=%ld code=%d\n", ms, tv_ms(ru.ru_utime),
              tv_ms(ru.ru_stime), ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  return 0;
}
