// The terminal device on a real pseudo-terminal, in this process: when bytes reach the
// terminal, what it is left with, the keyboard buffer's bound, and the sleep that hears a
// Ctrl-C.
#include "platform/posix/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "console/console.h"

namespace duskmire {
namespace {

std::string Modes(int fd) {
  struct termios t {};
  tcgetattr(fd, &t);
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

// A pseudo-terminal of 80x25; the device runs on its slave side, the test types and reads
// on the master side.
struct TerminalDeviceTest : ::testing::Test {
  void SetUp() override {
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    modes_before = Modes(slave);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  // Everything the device has written so far.
  std::string Sent() {
    std::string out;
    char buf[8192];
    for (;;) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Types `bytes` and waits until all of them wait in the terminal's input queue, so that
  // the device's next look reads them at once.
  void Typed(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int queued = 0;
    while ((ioctl(slave, FIONREAD, &queued) != 0 || queued < static_cast<int>(bytes.size())) &&
           std::chrono::steady_clock::now() < deadline) {
      struct pollfd none = {-1, 0, 0};
      poll(&none, 1, 1);
    }
    ASSERT_EQ(queued, static_cast<int>(bytes.size()));
  }
  int master = -1, slave = -1;
  std::string modes_before;
};

TEST_F(TerminalDeviceTest, AFrameIsOnTheTerminalWhenTheFlushReturns) {
  TerminalDevice device(slave, slave);
  Console con(device);
  con.Flush();
  EXPECT_EQ(Sent(), "") << "nothing before the first change";
  con.Write("Removing from 3RDPARTY.DAT file...");
  con.Flush();
  const std::string first = Sent();
  EXPECT_NE(first.find("Removing from 3RDPARTY.DAT file..."), std::string::npos);
  EXPECT_LT(first.find("\x1b[?7l"), first.find("Removing"))
      << "the modes come with the first frame";
  con.Write('\a');
  EXPECT_NE(Sent().find('\a'), std::string::npos) << "a bell goes out at once";
  device.Restore();
  EXPECT_EQ(Modes(slave), modes_before);
  EXPECT_NE(Sent().find("\x1b[?7h"), std::string::npos) << "autowrap back on";
}

TEST_F(TerminalDeviceTest, WithoutAFrameTheTerminalGetsNoByteAndItsModesBack) {
  {
    TerminalDevice device(slave, slave);
    EXPECT_NE(Modes(slave), modes_before) << "raw while running";
    device.Restore("Runtime error 005 at 0002:0015.");
    EXPECT_EQ(Modes(slave), modes_before);
    device.Restore();  // given back already: nothing more
  }
  EXPECT_EQ(Sent(), "Runtime error 005 at 0002:0015.");
}

// The buffer takes a paste of 255 behind 15 keys typed ahead, and drops what comes beyond
// it with one bell; a Ctrl-C behind a flood is never dropped.
TEST_F(TerminalDeviceTest, TheKeyboardBufferHoldsAWholePasteAndDropsAFloodWithABell) {
  static_assert(KeyboardBuffer::kCapacity == 270);
  const struct {
    const char* what;
    std::size_t typed;
    std::size_t kept;
    bool bell;
  } cases[] = {
      {"a paste of 255 behind 15", 270, 270, false},
      {"one key too many", 271, 270, true},
      {"a flood", 3000, 270, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalDevice device(slave, slave);
    Typed(std::string(c.typed, 'a'));
    std::size_t kept = 0;
    while (device.KeyAvailable()) {
      EXPECT_EQ(device.TakeKey(), (Key{'a', 0}));
      ++kept;
    }
    EXPECT_EQ(kept, c.kept);
    device.Sleep(0);  // sends what is pending
    EXPECT_EQ(Sent().find('\a') != std::string::npos, c.bell);
    EXPECT_FALSE(device.TakeBreak());
  }
  TerminalDevice device(slave, slave);
  Typed(std::string(3000, 'x') + "\x03");
  EXPECT_TRUE(device.KeyAvailable());
  EXPECT_TRUE(device.TakeBreak()) << "the Ctrl-C behind 3000 keys";
}

// A sleep reads the keyboard: a Ctrl-C typed during a long one ends it. (The bound of ten
// seconds only tells a sleep that ended from one of a minute.)
TEST_F(TerminalDeviceTest, ASleepEndsAtACtrlCTypedMeanwhile) {
  TerminalDevice device(slave, slave);
  Typed("12\x03");
  const auto start = std::chrono::steady_clock::now();
  device.Sleep(60000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(device.TakeBreak());
  EXPECT_TRUE(device.KeyAvailable()) << "the keys before it were taken in";
}

// A terminal that takes no more output (a stalled link): the device waits for it, but a
// Ctrl-C typed meanwhile ends the wait, and the frame is given up.
TEST_F(TerminalDeviceTest, ACtrlCEndsTheWaitForATerminalThatTakesNoOutput) {
  TerminalDevice device(slave, slave);
  Screen screen;
  screen.at(1, 1).ch = 'A';
  device.Present(screen);
  Sent();
  // Fill what the terminal holds for its reader, who reads nothing now.
  const int filler = open(ptsname(master), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'f');
  std::size_t filled = 0;
  for (ssize_t n; (n = write(filler, block.data(), block.size())) > 0;) filled += n;
  close(filler);
  ASSERT_GT(filled, 0u);
  Typed("\x03");
  screen.at(2, 1).ch = 'B';
  device.Present(screen);  // returns: the terminal would take nothing
  EXPECT_TRUE(device.TakeBreak());
  EXPECT_GE(Sent().size(), filled);
}

}  // namespace
}  // namespace duskmire
