// The real program on a pseudo-terminal, stopped by real file faults: the report it writes
// and its exit code. Faults no permission bit or limit gives are injected at the system call
// with strace: the DOS layer is the program's only user of pwrite64, ftruncate, fsync and
// renameat, so every such call that fails is one of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/lord_files.h"
#include "support/module_record.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::ConfigRecord;
using testing::kIgmPathAt;
using testing::kLordPathAt;
using testing::kRecordSize;
using testing::PtyOptions;
using testing::PtyResult;
using testing::RecordBuilder;
using testing::RunOnPty;
using testing::TempDir;
using testing::TextAt;

// The shell returns a nonzero status when it finds no strace, so a missing tool and one that fails
// to start both give false.
bool HaveStrace() {
  return std::system("strace -V >/dev/null 2>&1") == 0;
}

// Runs the program with `dir` as its current directory and DOS drive C, through
// `/bin/sh -c "<prefix> <program>"`, typing `keys` as it waits for them.
class ProgramStopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chmod(bin_.path().c_str(), 0755), 0); }
  // `drive_c` replaces `dir` as drive C when given.
  PtyResult Run(const TempDir& dir, const std::string& prefix, const std::vector<std::string>& keys,
                bool under_strace = false, const std::string& drive_c = "") {
    // The prefixes used here end in an exec, so the program or its tracer takes the shell's place
    // and the exit code seen is not the shell's own. Settings made before the exec, such as ulimit
    // and an ignored signal, stay in force for the program.
    bin_.WriteFile("run", "#!/bin/sh\n" + prefix + " " + DUSK_SETUP_BINARY + "\n");
    EXPECT_EQ(chmod((bin_ / "run").c_str(), 0755), 0);
    PtyOptions o;
    o.binary = bin_ / "run";
    o.cwd = dir.path();
    o.env = {{"DUSKMIRE_DRIVE_C", drive_c.empty() ? dir.path() : drive_c}};
    // The leak check at exit cannot run under a tracer.
    if (under_strace) o.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    // Under strace the process started on the terminal is the tracer, and the program is its
    // child.
    o.watch_descendants = under_strace;
    return RunOnPty(o, keys);
  }
  TempDir bin_;  // the wrapper script
};

// One fault and what the program must say of it. `setup` fills an empty directory before the
// program starts. An empty `keys` is for a stop that comes before any key is asked for. `code` is
// the number the report prints, so "Runtime error 005" goes with exit code 5.
struct StopCase {
  const char* what;
  std::function<void(const TempDir&)> setup;
  std::string prefix;  // shell words before the program
  std::vector<std::string> keys;
  int code;
  const char* report;
  // What standard error says of it after the report, "%D" standing for the directory.
  std::string words;
  // setpriv can change to another user only with root's rights, so without them the case is left
  // out and named in the skip message.
  bool needs_root = false;
  bool needs_strace = false;
};

// Replaces each "%D", as in a message that names both the file and its missing directory. The
// search starts again from the front after each replacement, so `dir` must not contain "%D" itself
// or the loop would not end.
std::string WithDirectory(std::string words, const std::string& dir) {
  for (std::size_t at; (at = words.find("%D")) != std::string::npos;) words.replace(at, 2, dir);
  return words;
}

TEST_F(ProgramStopTest, FileFaultsStopWithTheirCodeAndLocation) {
  // Without -o the trace would go to standard error, which is the terminal here, and mix with the
  // output being checked. -f follows child processes, and -qq silences strace's own messages.
  const std::string strace = "exec strace -f -qq -o /dev/null";
  const StopCase cases[] = {
      {"read-only DUSKMIRE.DAT, as root",
       [](const TempDir& d) {
         // The file is written before its mode is changed, since an ordinary user could not open
         // it for writing afterwards. The kernel lets root write in spite of the mode, so for root
         // the refusal has to come from a look at the permission bits.
         d.WriteFile("DUSKMIRE.DAT", "");
         chmod((d / "DUSKMIRE.DAT").c_str(), 0444);
       },
       "exec",
       {},
       5,
       "Runtime error 005 at 0002:000D.",
       "Runtime error 005 (access denied) creating DUSKMIRE.DAT: %D/DUSKMIRE.DAT: the file is "
       "read-only (no write permission bit, DOS's read-only attribute)"},
      {"read-only DUSKMIRE.DAT, as another user",
       [](const TempDir& d) {
         // The same file, but the program runs as user 65534, whom the kernel itself refuses. The
         // expected words stop at "read-only", so whatever explanation follows them is left open.
         d.WriteFile("DUSKMIRE.DAT", "");
         chmod((d / "DUSKMIRE.DAT").c_str(), 0444);
       },
       "exec setpriv --reuid=65534 --regid=65534 --clear-groups",
       {},
       5,
       "Runtime error 005 at 0002:000D.",
       "Runtime error 005 (access denied) creating DUSKMIRE.DAT: %D/DUSKMIRE.DAT: the file is "
       "read-only",
       true},
      {"DUSKMIRE.DAT is a directory",
       [](const TempDir& d) { mkdir((d / "duskmire.dat").c_str(), 0755); },
       "exec",
       {},
       5,
       "Runtime error 005 at 0002:0015.",
       "Runtime error 005 (access denied) creating DUSKMIRE.DAT: %D/duskmire.dat: a directory, "
       "not a file"},
      {"full disk: file size limit",
       [](const TempDir&) {},
       "trap '' XFSZ; ulimit -f 0; exec",
       {"5"},
       101,
       "Runtime error 101 at 0004:001B.",
       "Runtime error 101 (disk write error (disk full)) writing DUSKMIRE.DAT: %D/DUSKMIRE.DAT: "
       "File too large"},
      // A device is no file: refused before anything is written or created.
      {"DUSKMIRE.DAT a link to /dev/full",
       [](const TempDir& d) { symlink("/dev/full", (d / "DUSKMIRE.DAT").c_str()); },
       "exec",
       {"5"},
       5,
       "Runtime error 005 at 0002:0000.",
       "Runtime error 005 (access denied) creating DUSKMIRE.DAT: %D/DUSKMIRE.DAT: not a regular "
       "file (a device, a FIFO or a socket)"},
      {"3RDPARTY.DAT missing",
       [](const TempDir& d) {
         // The directory is "lord" while the record says LORD. The message must show the name
         // found on disk for the directory, and the record's spelling for the file that is not
         // there.
         mkdir((d / "lord").c_str(), 0755);
         d.WriteFile("DUSKMIRE.DAT", ConfigRecord("C:\\IGM\\", "C:\\LORD\\"));
       },
       "exec",
       {"I"},
       2,
       "Runtime error 002 at 0001:0002.",
       "Runtime error 002 (file not found) opening C:\\LORD\\3RDPARTY.DAT: "
       "%D/lord/3RDPARTY.DAT: No such file or directory; C: is %D (DUSKMIRE_DRIVE_C)"},
      {"LORD directory missing",
       [](const TempDir& d) {
         // With no LORD directory at all the code is 3, path not found, where a missing file in an
         // existing directory gives 2. The message keeps the record's capitals, as there is no
         // name on disk to show.
         d.WriteFile("DUSKMIRE.DAT", ConfigRecord("C:\\IGM\\", "C:\\LORD\\"));
       },
       "exec",
       {"I"},
       3,
       "Runtime error 003 at 0001:0002.",
       "Runtime error 003 (path not found) opening C:\\LORD\\3RDPARTY.DAT: "
       "%D/LORD/3RDPARTY.DAT: %D/LORD does not exist; C: is %D (DUSKMIRE_DRIVE_C)"},
      {"drive not mapped",
       [](const TempDir& d) {
         // Run maps only drive C, so Q: leads nowhere. The expected words break off before the
         // name of the configuration file, which depends on the machine.
         d.WriteFile("DUSKMIRE.DAT", ConfigRecord("C:\\IGM\\", "Q:\\LORD\\"));
       },
       "exec",
       {"I"},
       3,
       "Runtime error 003 at 0001:0000.",
       "Runtime error 003 (path not found) opening Q:\\LORD\\3RDPARTY.DAT: drive Q: is mapped "
       "nowhere; map it with --drive Q=DIR, DUSKMIRE_DRIVE_Q=DIR or a line \"mount q DIR\" in "
       "the [autoexec] section of "},
      {"write fault",
       [](const TempDir&) {},
       strace + " -e trace=pwrite64 -e inject=pwrite64:error=EIO",
       {"5"},
       160,
       "Runtime error 160 at 0004:0005.",
       "Runtime error 160 (device write fault) writing DUSKMIRE.DAT: %D/DUSKMIRE.DAT: "
       "Input/output error",
       false,
       true},
      {"write-protected disk",
       [](const TempDir& d) { d.WriteFile("DUSKMIRE.DAT", "short"); },
       strace + " -e trace=ftruncate -e inject=ftruncate:error=EROFS",
       {},
       150,
       "Runtime error 150 at 0002:001E.",
       "Runtime error 150 (disk is write-protected) creating DUSKMIRE.DAT: %D/DUSKMIRE.DAT: "
       "Read-only file system",
       false,
       true},
  };
  const bool root = geteuid() == 0;
  const bool have_strace = HaveStrace();
  std::string not_run;
  for (const StopCase& c : cases) {
    // A case that cannot run is noted and passed over. GTEST_SKIP at this point would return from
    // the test and drop the cases after it.
    if ((c.needs_root && !root) || (c.needs_strace && !have_strace)) {
      not_run +=
          std::string(" \"") + c.what + (c.needs_root ? "\" (needs root)" : "\" (needs strace)");
      continue;
    }
    TempDir d;
    ASSERT_EQ(chmod(d.path().c_str(), 0777), 0);  // another user works in it too
    c.setup(d);
    PtyResult r = Run(d, c.prefix, c.keys, c.needs_strace);
    EXPECT_FALSE(r.timed_out) << c.what;
    EXPECT_EQ(r.exit_code, c.code) << c.what;
    const std::size_t report = r.output.find(c.report);
    EXPECT_NE(report, std::string::npos)
        << c.what << ": no \"" << c.report << "\" in the output:\n"
        << r.output.substr(r.output.size() > 300 ? r.output.size() - 300 : 0);
    // The report stands as it did, then standard error's line follows it.
    const std::string words = "\nduskmire-setup: " + WithDirectory(c.words, d.path());
    // The search starts at the report, so the words count only when they come after it, and the
    // leading newline makes them begin a line. If the report was not found, `report` is npos and
    // this check fails too.
    EXPECT_NE(r.output.find(words, report), std::string::npos)
        << c.what << ": no \"" << words << "\" after the report:\n"
        << r.output.substr(r.output.size() > 500 ? r.output.size() - 500 : 0);
  }
  // Skipping comes last, when the other cases have run. A failure among them still counts, as
  // googletest reports a test that both failed and skipped as failed.
  if (!not_run.empty()) GTEST_SKIP() << "cases not run here:" << not_run;
}

// The new list is written to 3RDPARTY.$$$, flushed, and then renamed over the old one. A fault at
// either of the last two steps must leave the old list byte for byte and no temporary file. The
// same EIO gives 101 from the flush and 162 from the rename, so the code tells which step failed.
// Both rename calls are injected, so the fault is met whichever of them is used.
TEST_F(ProgramStopTest, FailedReplaceOfTheListLeavesItAlone) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed (tools/install-deps installs it)";
  const std::string list = "C:\\OTHER\\OTHER.EXE\r\n`2Explore the `0Duskmire`2!\r\n";
  struct Case {
    const char* what;
    const char* inject;
    int code;
    const char* report;
  };
  const Case cases[] = {
      {"file flush fails", "-e trace=fsync -e inject=fsync:error=EIO", 101,
       "Runtime error 101 at 0009:0005."},
      {"rename fails", "-e trace=renameat,renameat2 -e inject=renameat,renameat2:error=EIO", 162,
       "Runtime error 162 at 000A:0005."},
  };
  for (const Case& c : cases) {
    TempDir d;
    ASSERT_EQ(mkdir((d / "Lord").c_str(), 0755), 0);
    d.WriteFile("Lord/3rdparty.dat", list);
    d.WriteFile("DUSKMIRE.DAT", ConfigRecord("C:\\IGM\\", "C:\\LORD\\"));
    PtyResult r = Run(d, std::string("exec strace -f -qq -o /dev/null ") + c.inject, {"U"}, true);
    EXPECT_EQ(r.exit_code, c.code) << c.what;
    EXPECT_NE(r.output.find(c.report), std::string::npos) << c.what;
    EXPECT_EQ(d.ReadFile("Lord/3rdparty.dat"), list) << c.what;
    EXPECT_FALSE(d.Exists("Lord/3RDPARTY.$$$")) << c.what;
  }
}

// Without a fault the same runs go through: letter case, drives and the program's directory.
TEST_F(ProgramStopTest, InstallFindsLowerCaseFilesThroughDriveC) {
  TempDir d;
  ASSERT_EQ(mkdir((d / "Lord").c_str(), 0755), 0);
  d.WriteFile("Lord/3rdparty.dat", "C:\\OTHER\\OTHER.EXE\r\n");
  d.WriteFile("duskmire.dat", ConfigRecord("C:\\IGM\\", "c:\\lord\\"));
  PtyResult r = Run(d, "exec", {"I", "N", " ", "Q"});
  EXPECT_EQ(r.exit_code, 0);
  // The entry's two lines go behind the line already there, which stays unchanged.
  EXPECT_EQ(d.ReadFile("Lord/3rdparty.dat"),
            "C:\\OTHER\\OTHER.EXE\r\nC:\\IGM\\DUSKMIRE.EXE /N* C:\\IGM\\\r\n"
            "`2Explore the `0Duskmire`2!\r\n");
  // On a file system that tells letter case apart, a list written under the DOS name would lie
  // beside the old one as a second file.
  EXPECT_FALSE(d.Exists("Lord/3RDPARTY.DAT"));
  EXPECT_FALSE(d.Exists("DUSKMIRE.DAT")) << "the existing duskmire.dat is used and kept";
  // The path keeps the lower case it was stored with; capitals are not forced on it when the
  // record is saved.
  EXPECT_EQ(TextAt(d.ReadFile("duskmire.dat"), kLordPathAt), "c:\\lord\\");
}

TEST_F(ProgramStopTest, DefaultModuleDirectoryIsTheProgramsDosDirectory) {
  // The program's directory, and the DOS name it gets with its parent as drive C.
  std::string bin_dir = DUSK_SETUP_BINARY;
  // Cuts the file name off, then the last directory: /work/build/duskmire-setup gives /work/build
  // and the parent /work, so `want` becomes C:\BUILD\.
  bin_dir.erase(bin_dir.rfind('/'));
  std::string parent = bin_dir.substr(0, bin_dir.rfind('/'));
  std::string want = "C:\\";
  // Only ASCII letters are raised, and the name is not shortened, so the build directory's name
  // must already fit DOS's 8.3 form for the expectation to hold.
  for (char ch : bin_dir.substr(parent.size() + 1)) {
    want += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  }
  want += "\\";
  struct Case {
    const char* what;
    std::string drive_c;
    std::string igm_path;
  };
  // The first path is compared by at most its first 40 characters. In the second case neither the
  // program nor the current directory lies under the mapped directory, so the path in the record
  // stays empty.
  const Case cases[] = {
      {"inside drive C", parent, want.substr(0, 40)},
      {"outside every drive", "/nonexistent-drive", ""},
  };
  for (const Case& c : cases) {
    TempDir d;
    PtyResult r = Run(d, "exec", {"Q"}, false, c.drive_c);
    EXPECT_EQ(r.exit_code, 0) << c.what;
    std::string record = d.ReadFile("DUSKMIRE.DAT");
    // The test ends here on a record of the wrong size, because TextAt reads at a fixed offset
    // that means nothing in a shorter file.
    ASSERT_EQ(record.size(), kRecordSize) << c.what;
    EXPECT_EQ(TextAt(record, kIgmPathAt), c.igm_path) << c.what;
  }
}

}  // namespace
}  // namespace duskmire
