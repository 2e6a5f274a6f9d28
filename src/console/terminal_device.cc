// First cut of the terminal device: raw input, full repaint per frame, plain bytes as keys.
#include "console/terminal_device.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>

namespace duskmire {
namespace {

// This state is at file scope, so every TerminalDevice works on the same descriptors, key queue
// and break flag.
int g_in = 0, g_out = 1;
struct termios g_saved;
bool g_raw = false;
std::deque<Key> g_keys;
// Stays set until TakeBreak clears it, so several Ctrl-C typed before that count as one break.
bool g_break = false;

// A write may take only part of the bytes, so the loop goes on from `off`; an error or a zero
// return drops the rest.
void WriteAll(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(fd, s.data() + off, s.size() - off);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

// Reads at most one buffer of input. A timeout of 0 only looks, and -1 blocks until something
// comes; a timeout or a failed poll leaves the queue as it was.
void Fill(int timeout_ms) {
  struct pollfd p = {g_in, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  unsigned char buf[256];
  ssize_t n = ::read(g_in, buf, sizeof buf);
  for (ssize_t i = 0; i < n; ++i) {
    unsigned char c = buf[i];
    // Raw mode stops the terminal from turning Ctrl-C into a signal, so it arrives here as byte 3.
    // It sets the flag and never enters the key queue.
    if (c == 3) {
      g_break = true;
    } else {
      if (c == 0x7F) c = 8;
      if (c == 10) c = 13;
      g_keys.push_back(Key{c, 0});
    }
  }
}

}  // namespace

TerminalDevice::TerminalDevice(int in_fd, int out_fd) {
  g_in = in_fd;
  g_out = out_fd;
  // This fails when the input is no terminal; g_raw then stays false and Restore does nothing.
  if (tcgetattr(g_in, &g_saved) == 0) {
    struct termios raw = g_saved;
    cfmakeraw(&raw);
    tcsetattr(g_in, TCSAFLUSH, &raw);
    g_raw = true;
  }
}

TerminalDevice::~TerminalDevice() { Restore(); }

void TerminalDevice::Restore() noexcept {
  if (!g_raw) return;
  g_raw = false;
  WriteAll(g_out, "\x1b[0m\x1b[?25h");
  // TCSAFLUSH first lets the output drain and drops unread input, so keys typed ahead do not reach
  // whatever reads the terminal next.
  tcsetattr(g_in, TCSAFLUSH, &g_saved);
}

void TerminalDevice::WriteDirect(std::string_view bytes) noexcept {
  WriteAll(g_out, std::string(bytes));
}

void TerminalDevice::Present(const Screen& s) {
  // PC colours have blue in bit 0 and red in bit 2, ANSI colours the other way round: PC blue 1 is
  // ANSI 4.
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string out = "\x1b[H";
  // No attribute equals -1, so the first cell sends its colours.
  int last = -1;
  for (int row = 1; row <= kRows; ++row) {
    char pos[16];
    std::snprintf(pos, sizeof pos, "\x1b[%d;1H", row);
    out += pos;
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& c = s.at(col, row);
      if (c.attr != last) {
        char sgr[32];
        int fg = c.attr & 15, bg = (c.attr >> 4) & 7;
        // Attribute 1Eh has foreground 14 and background 1, which gives 90 + kAnsi[6] = 93 and 40
        // + kAnsi[1] = 44.
        std::snprintf(sgr, sizeof sgr, "\x1b[0;%d;%dm", fg >= 8 ? 90 + kAnsi[fg & 7] : 30 + kAnsi[fg],
                      40 + kAnsi[bg]);
        out += sgr;
        last = c.attr;
      }
      out += c.ch >= 32 && c.ch < 127 ? static_cast<char>(c.ch) : ' ';
    }
  }
  char pos[16];
  std::snprintf(pos, sizeof pos, "\x1b[%d;%dH", s.cursor_row, s.cursor_col);
  out += pos;
  WriteAll(g_out, out);
}

void TerminalDevice::Bell() { WriteAll(g_out, "\a"); }
void TerminalDevice::ToneOn(unsigned) { Bell(); }
void TerminalDevice::ToneOff() {}

void TerminalDevice::Sleep(unsigned ms) {
  // nanosleep wants the nanoseconds below one second: 1500 ms becomes 1 s and 500000000 ns.
  struct timespec ts = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

bool TerminalDevice::KeyAvailable() {
  if (g_keys.empty()) Fill(0);
  return !g_keys.empty();
}

void TerminalDevice::WaitForKey() {
  while (g_keys.empty() && !g_break) Fill(-1);
}

Key TerminalDevice::TakeKey() {
  WaitForKey();
  Key k = g_keys.front();
  g_keys.pop_front();
  return k;
}

bool TerminalDevice::TakeBreak() {
  if (g_keys.empty()) Fill(0);
  bool b = g_break;
  g_break = false;
  return b;
}

}  // namespace duskmire
