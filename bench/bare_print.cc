// bare_print: the floor for start-up. Writes the bytes of a file to the terminal in one write,
// as the setup program writes its first screen, then waits for a key and ends.
//
//   bare_print FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_print FILE\n");
    return 2;
  }
  static char buf[1 << 16];
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  if (n <= 0) return 1;
  if (write(STDOUT_FILENO, buf, static_cast<size_t>(n)) != n) return 1;
  char key;
  return read(STDIN_FILENO, &key, 1) == 1 ? 0 : 1;
}
