// append_lines: a writer that takes no lock, as LORD's nodes are: appends the numbered lines
// "w<ID> <N>\r\n" (N = 0, 1, ...) to PATH, each with a fresh O_APPEND open, one write and a
// close, and sleeps PAUSE_US microseconds after each (none for 0). At SIGTERM it ends after
// the line it is writing and writes how many lines it wrote to COUNT_FILE. With HOLD_US, a
// slow writer: it keeps the file open that long between the open and the write.
//
//   append_lines PATH ID PAUSE_US COUNT_FILE [HOLD_US]
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
volatile sig_atomic_t stop = 0;
}

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: append_lines PATH ID PAUSE_US COUNT_FILE [HOLD_US]\n");
    return 2;
  }
  const long hold_us = argc == 6 ? std::strtol(argv[5], nullptr, 10) : 0;
  const char* path = argv[1];
  const std::string id = argv[2];
  const long pause_us = std::strtol(argv[3], nullptr, 10);
  struct sigaction sa {};
  sa.sa_handler = [](int) { stop = 1; };
  sigaction(SIGTERM, &sa, nullptr);
  long n = 0;
  for (; !stop; ++n) {
    const std::string line = "w" + id + " " + std::to_string(n) + "\r\n";
    const int fd = open(path, O_WRONLY | O_APPEND);
    if (fd < 0) return 1;
    if (hold_us > 0) usleep(static_cast<useconds_t>(hold_us));
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    close(fd);
    if (pause_us > 0) usleep(static_cast<useconds_t>(pause_us));
  }
  std::FILE* out = std::fopen(argv[4], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%ld\n", n);
  return std::fclose(out) == 0 ? 0 : 1;
}
