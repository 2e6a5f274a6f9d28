// Holds a file open the way a LORD node does through an emulator that shares everything:
// reading, writing and deleting allowed to others, no lock taken. It says "holding" once the
// file is open and lets it go when a line arrives on standard input, saying "let go". The
// third program of the sharing tests under wine.
//
// Usage: hold_file_open FILE
#include <cstdio>

#include "platform/win32/windows_api.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hold_file_open FILE\n");
    return 2;
  }
  HANDLE h = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("cannot open %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  std::printf("holding %s\n", argv[1]);
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n' && c != '\r'; c = std::getchar()) {
  }
  CloseHandle(h);
  std::printf("let go\n");
  std::fflush(stdout);
  return 0;
}
