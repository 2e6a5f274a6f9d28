// The presenter's random frames through tmux, a second terminal emulator beside libvterm,
// which erases in the current background but the default foreground: what it shows at the
// end, row by row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>

#include "base/cp437.h"
#include "console/screen.h"
#include "platform/posix/random_screens.h"
#include "platform/posix/terminal_presenter.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::Blank;
using testing::RandomEdits;

std::string Quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The same random frames through tmux, a second emulator, which erases in the current
// background but the default foreground: what it shows at the end, row by row.
TEST(PresenterTmuxTest, RandomFramesThroughTmuxEndInTheModelsText) {
  const struct { int cols, rows; } sizes[] = {{80, 25}, {80, 30}, {60, 20}};
  for (unsigned seed = 101; seed <= 106; ++seed) {
    const auto size = sizes[seed % std::size(sizes)];
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(size.cols) + "x" +
                 std::to_string(size.rows));
    RandomEdits edits(seed);
    TerminalPresenter p(TerminalTraits{});
    p.Resize(size.cols, size.rows);
    Screen s = Blank(edits.Attr());
    std::string bytes = TerminalPresenter::StartSequence();
    for (int frame = 0; frame < 40; ++frame) {
      edits.Apply(s, false);
      p.Frame(s, bytes);
    }
    testing::TempDir dir;
    dir.WriteFile("frames", bytes);
    const std::string tmux = "tmux -L dusk-present-" + std::to_string(getpid()) + " ";
    Shell(tmux + "-f /dev/null new-session -d -x " + std::to_string(size.cols) + " -y " +
          std::to_string(size.rows) + " -c " + Quote(dir.path()) +
          " 'stty raw -echo; cat frames; touch shown; exec sleep 600' 2>/dev/null");
    for (int i = 0; i < 1000 && !dir.Exists("shown"); ++i) usleep(10000);
    ASSERT_TRUE(dir.Exists("shown"));
    const std::string shown = Shell(tmux + "capture-pane -p 2>/dev/null");
    Shell(tmux + "kill-server 2>/dev/null");
    std::istringstream lines(shown);
    std::string line;
    for (int row = 1; row <= std::min(size.rows, kRows); ++row) {
      std::getline(lines, line);
      std::string want;
      for (int col = 1; col <= std::min(size.cols, kColumns); ++col) {
        AppendUtf8(want, Cp437ToUnicode(s.at(col, row).ch));
      }
      while (!want.empty() && want.back() == ' ') want.pop_back();
      while (!line.empty() && line.back() == ' ') line.pop_back();
      EXPECT_EQ(line, want) << "row " << row;
    }
  }
}

}  // namespace
}  // namespace duskmire
