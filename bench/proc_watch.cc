#include "proc_watch.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {
namespace {

// A poll with a time-out up to this long is a pause, not a wait for input.
constexpr int kLongestPauseMs = 30;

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

}  // namespace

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
  // poll with a time-out of 0 only looks, and one of up to 30 ms is a pause (a beep, a look
  // every few milliseconds at a list that others append to), as the tests' support takes
  // it; a longer poll, select or epoll wait blocks for input.
  if (nr == 7) {
    const int timeout = static_cast<int>(arg(a2));
    return timeout < 0 || timeout > kLongestPauseMs;
  }
  if (nr == 23 || nr == 232 || nr == 270 || nr == 271 || nr == 281) return true;
  // read, of the terminal only (descriptor 0).
  return nr == 0 && arg(a0) == 0;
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

}  // namespace bench
