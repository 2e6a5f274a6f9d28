// The real program on a pseudo-terminal, as particular terminals drive it: the bytes that
// urxvt, PuTTY and st send for their keys, a terminal that answers the cursor-style request
// and one that does not, and GNU screen's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::PtyOptions;
using testing::PtyProcess;
using testing::RunOnPty;
using testing::TempDir;

PtyOptions In(const TempDir& dir, std::vector<std::pair<std::string, std::string>> env = {}) {
  PtyOptions o;
  o.cwd = dir.path();
  o.env = std::move(env);
  return o;
}

bool Has(const std::string& output, const std::string& bytes) {
  return output.find(bytes) != std::string::npos;
}

TEST(TerminalKindsTest, InsideGnuScreenTheColoursAreTheSixteenWhateverColortermSays) {
  struct Run {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    bool true_colour;
  };
  const Run runs[] = {
      {"xterm with COLORTERM=truecolor", {{"COLORTERM", "truecolor"}}, true},
      {"screen inside it",
       {{"TERM", "screen"}, {"COLORTERM", "truecolor"}, {"STY", "4242.pts-3.bbs"}},
       false},
      {"screen, COLORTERM=24bit",
       {{"TERM", "screen-256color"}, {"COLORTERM", "24bit"}, {"STY", "4242.pts-3.bbs"}},
       false},
  };
  for (const Run& run : runs) {
    TempDir dir;
    auto r = RunOnPty(In(dir, run.env), {"q"});
    ASSERT_FALSE(r.timed_out) << run.what;
    EXPECT_EQ(r.exit_code, 0) << run.what;
    const bool direct = Has(r.output, "38;2;") || Has(r.output, "48;2;");
    EXPECT_EQ(direct, run.true_colour) << run.what;
    // The menu's green and light green, as 16 colours or in 24 bits.
    EXPECT_TRUE(run.true_colour ? Has(r.output, "38;2;85;255;85m") : Has(r.output, "\x1b[92m"))
        << run.what;
    EXPECT_TRUE(run.true_colour ? Has(r.output, "38;2;0;170;0m") : Has(r.output, "\x1b[32m"))
        << run.what;
  }
}

}  // namespace
}  // namespace duskmire
