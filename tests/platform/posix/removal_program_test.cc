// The real program removing the entry on a pseudo-terminal: a whole run back to the menu,
// and the stop on a missing list.
#include <gtest/gtest.h>

#include <string>

#include "support/lord_files.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::ConfigRecord;
using testing::ProgramIn;
using testing::RunOnPty;
using testing::TempDir;

constexpr const char* kIgm = "C:\\IGM\\";

TEST(RemovalProgramTest, KeyURemovesTheEntryAndTheMenuReturns) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", ConfigRecord(kIgm, ""));
  dir.WriteFile("3RDPARTY.DAT", std::string("keep\r\n") + kIgm + "DUSKMIRE.EXE /N* " + kIgm +
                                    "\r\n`2Explore the `0Duskmire`2!\r\n");
  // The pause's key is " "; had it reached the menu it would have chosen nothing anyway, so
  // "u" again proves the menu came back and runs the removal a second time.
  auto r = RunOnPty(ProgramIn(dir), {"U", " ", "u", " ", "q"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), "keep\r\n");
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
  EXPECT_NE(r.output.find("Removal Complete!"), std::string::npos);
}

TEST(RemovalProgramTest, MissingListStopsWithCodeTwo) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", ConfigRecord(kIgm, ""));
  auto r = RunOnPty(ProgramIn(dir), {"U"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("Runtime error 002 at "), std::string::npos) << r.output;
  EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
  EXPECT_FALSE(dir.Exists("3RDPARTY.DAT"));
}

}  // namespace
}  // namespace duskmire
