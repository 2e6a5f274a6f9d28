// Key I in the real program on a pseudo-terminal, in a LORD directory on disk.
#include <gtest/gtest.h>

#include <string>

#include "support/module_record.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::PtyOptions;
using testing::RunOnPty;
using testing::TempDir;

// A DUSKMIRE.DAT record whose module directory is `igm_path` and whose LORD directory is
// empty, so LORD's files are looked for in the current directory.
std::string ConfigRecord(std::string_view igm_path) {
  return testing::DefaultRecord(igm_path).bytes();
}

const std::string kList =
    "C:\\LORD\\IGM\\BARAK.EXE /N* C:\\LORD\\IGM\\\r\n`2Visit `0Barak`2s House\r\n";
const std::string kNewsBefore = "`2  The day begins in the realm.\r\n";

TEST(InstallProgramTest, KeyIAppendsTheEntryAndTheNews) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", ConfigRecord("C:\\BBS\\IGM\\"));
  dir.WriteFile("3RDPARTY.DAT", kList + "\x1A");
  dir.WriteFile("LOGNOW.TXT", kNewsBefore);
  PtyOptions options;
  options.cwd = dir.path();
  // The pause ends on I, which must not start a second install; Q then quits.
  auto r = RunOnPty(options, {"I", "Y", "I", "Q"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), kList +
                                              "C:\\BBS\\IGM\\DUSKMIRE.EXE /N* C:\\BBS\\IGM\\\r\n"
                                              "`2Explore the `0Duskmire`2!\r\n");
  EXPECT_EQ(dir.ReadFile("LOGNOW.TXT"),
            kNewsBefore +
                "`2  A scream is heard in the faint distance.  It is followed by total\r\n"
                "`2  silence.  Someone has been lost in the `0Duskmire`2!!!\r\n"
                "`.                                `2-`0=`2-`0=`2-`0=`2-"
                "                      \r\n");
}

TEST(InstallProgramTest, AMissingListStopsTheProgramWithCodeTwo) {
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", ConfigRecord("C:\\BBS\\IGM\\"));
  dir.WriteFile("LOGNOW.TXT", kNewsBefore);
  PtyOptions options;
  options.cwd = dir.path();
  auto r = RunOnPty(options, {"I"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("Runtime error 002 at 0001:"), std::string::npos) << r.output;
  EXPECT_FALSE(dir.Exists("3RDPARTY.DAT"));
  EXPECT_EQ(dir.ReadFile("LOGNOW.TXT"), kNewsBefore);
}

}  // namespace
}  // namespace duskmire
