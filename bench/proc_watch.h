// What /proc tells about a process and those below it: whether it is blocked waiting for
// input, and the CPU it has used and how often it was scheduled.
#pragma once

#include <sys/types.h>

#include <vector>

namespace bench {

// The process itself and, with `descendants`, every process below it.
std::vector<pid_t> Tree(pid_t pid, bool descendants);

// Asleep in poll with no time-out or one longer than 30 ms (a shorter one is a pause), ppoll,
// select, pselect6, epoll_wait, or a read of descriptor 0; not running, and not stopped at a
// traced system call's entry.
bool BlockedOnInput(pid_t pid);

struct Usage {
  unsigned long long ticks = 0;   // utime + stime, in clock ticks
  unsigned long long cpu_ns = 0;  // time on a CPU (schedstat)
  unsigned long long switches = 0;
};
// The sum over Tree(pid, descendants).
Usage TreeUsage(pid_t pid, bool descendants);

}  // namespace bench
