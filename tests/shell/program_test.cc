// The real program on a pseudo-terminal: how a run ends, and the stop on a file error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>

#include "support/lord_files.h"
#include "support/module_record.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::ProgramIn;
using testing::PtyOptions;
using testing::RunOnPty;
using testing::TempDir;

TEST(ProgramTest, QuitEndsWithCodeZeroAndTheRecordWritten) {
  for (const char* key : {"q", "\x1b"}) {
    TempDir dir;
    auto r = RunOnPty(ProgramIn(dir), {"6", key});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << key;
    std::string rec = dir.ReadFile("DUSKMIRE.DAT");
    ASSERT_EQ(rec.size(), testing::kRecordSize);
    EXPECT_EQ(rec[testing::kExpertPromptsAt], 0);  // toggled once
    EXPECT_NE(r.output.find("Quit Setup Program"), std::string::npos);
  }
}

TEST(ProgramTest, FileErrorStopsWithTheRuntimeErrorReport) {
  TempDir dir;
  // A directory where the record should be: it can be neither opened nor created.
  ASSERT_EQ(mkdir((dir / "DUSKMIRE.DAT").c_str(), 0755), 0);
  auto r = RunOnPty(ProgramIn(dir), {});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 5);
  std::smatch m;
  // The restored terminal's output processing may add a CR of its own to the CR LF. The line
  // in the system's terms follows, on standard error.
  static const std::regex kReport(
      "Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\r?\n"
      "duskmire-setup: Runtime error 005 \\(access denied\\) [^\r\n]*\r\n$");
  EXPECT_TRUE(std::regex_search(r.output, m, kReport)) << r.output;
}

// The stored values stay as typed; what no DOS program can use is said once the terminal is
// given back, one line each, after the last screen.
TEST(ProgramTest, AtTheEndStoredPathsNoDosProgramCanUseAreNamed) {
  struct Case {
    const char* igm_path;
    const char* lord_path;
    std::string tail;  // what the output ends with
  };
  const Case cases[] = {
      {"C:\\LONG NAME\\", "/SRV/BBS/C/LORD\\",
       "duskmire-setup: warning: IgmPath C:\\LONG NAME\\ is no path a DOS program can use: "
       "LONG NAME is no 8.3 name\r\n"
       "duskmire-setup: warning: LordPath /SRV/BBS/C/LORD\\ is no path a DOS program can use: it "
       "is a path of this system, not a DOS path (C:\\...)\r\n"},
      {"Q:\\IGM\\", "C:\\LORD\\",
       "duskmire-setup: warning: IgmPath Q:\\IGM\\ is no path a DOS program can use: drive Q: is "
       "mapped nowhere\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string record = testing::ConfigRecord(c.igm_path, c.lord_path);
    dir.WriteFile("DUSKMIRE.DAT", record);
    PtyOptions o = ProgramIn(dir);
    o.env = {{"DUSKMIRE_DRIVE_C", dir.path()}};
    auto r = RunOnPty(o, {"q"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.output.ends_with(c.tail)) << r.output.substr(r.output.size() - 400);
    EXPECT_EQ(dir.ReadFile("DUSKMIRE.DAT"), record);  // kept as stored
  }
  // Usable paths: nothing after the last screen's new line.
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", testing::ConfigRecord("C:\\IGM\\", "C:\\LORD\\"));
  PtyOptions o = ProgramIn(dir);
  o.env = {{"DUSKMIRE_DRIVE_C", dir.path()}};
  auto r = RunOnPty(o, {"q"});
  EXPECT_EQ(r.output.find("warning"), std::string::npos);
}

TEST(ProgramTest, WithoutATerminalItSaysSoAndTouchesNothing) {
  TempDir dir;
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    dup2(err[1], 2);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    execl(DUSK_SETUP_BINARY, DUSK_SETUP_BINARY, static_cast<char*>(nullptr));
    _exit(98);
  }
  close(err[1]);
  std::string message;
  char buf[256];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) message.append(buf, n);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(message.find("terminal"), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
  EXPECT_FALSE(dir.Exists("DUSKMIRE.DAT"));
}

}  // namespace
}  // namespace duskmire
