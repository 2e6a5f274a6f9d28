// The DOS file services on a real temporary directory, with real faults: permission bits,
// missing directories, resource limits, /dev/full; and the fault hook for what no limit
// gives (EIO, EROFS, a failing fsync or rename).
#include "platform/posix/host_dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::TempDir;

// Serves as both uid and gid of the child that gives up root.
constexpr uid_t kOtherUser = 65534;  // nobody

// The span points into the caller's characters without copying them, so the string must outlive
// every use of the result.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The error `f` stops with; code 0 when it does not stop.
DosError Stop(const std::function<void()>& f) {
  // Only DosError is turned into a result. Any other exception passes through and fails the test.
  try {
    f();
  } catch (const DosError& e) {
    return e;
  }
  return DosError{};
}

std::string Describe(const DosError& e) {
  return "code " + std::to_string(e.code) + " op " + std::to_string(static_cast<int>(e.op)) +
         " errno " + std::to_string(e.detail);
}

// Runs `f` in a child process (for resource limits and another user) and returns the DOS
// code it reports through its exit status; 255 when the child died some other way.
int InChild(const std::function<int()>& f) {
  // `f` returns before _exit runs, so the destructors of its locals, such as a HostDosFiles, have
  // already done their work in the child. _exit then skips the exit handlers and buffered output
  // inherited from the test process, which would otherwise run twice. An exit status carries only
  // 8 bits, so codes must stay below 255, and an expectation failing in the child would not reach
  // the parent's results.
  pid_t pid = fork();
  if (pid == 0) _exit(f());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Each test gets its own temporary directory, which is both drive C and the current directory, so
// "LIST.DAT" and "C:\LIST.DAT" reach the same file. Config() builds a new configuration on each
// call, and a test can add drives or a fault hook without affecting another instance.
class HostDosFilesTest : public ::testing::Test {
 protected:
  DosHostConfig Config() {
    DosHostConfig c;
    c.current_dir = tmp_.path();
    c.drives['C'] = tmp_.path();
    return c;
  }
  mode_t Mode(std::string_view name) {
    struct stat st;
    EXPECT_EQ(stat((tmp_ / name).c_str(), &st), 0) << name;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    return st.st_mode & 07777;
  }
  // Looks for the target and the temporary file in upper and lower case. A result of exactly one
  // name therefore shows that no temporary file stayed behind and that the target did not gain a
  // second spelling.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const char* n : {"LIST.DAT", "list.dat", "LIST.$$$", "list.$$$"}) {
      if (tmp_.Exists(n)) names.push_back(n);
    }
    return names;
  }
  TempDir tmp_;
};

TEST_F(HostDosFilesTest, MissingFileOrDirectoryGivesTwoOrThree) {
  // The host directory is lower case while the DOS paths say LORD. If the lookup missed it, the
  // LORD\NOFILE.DAT rows would give 3 instead of 2.
  ASSERT_EQ(mkdir((tmp_ / "lord").c_str(), 0755), 0);
  tmp_.WriteFile("plain", "x");
  ASSERT_EQ(symlink("loop.dat", (tmp_ / "loop.dat").c_str()), 0);
  // 300 characters exceed the 255 bytes that the usual Linux file systems allow for one name.
  const std::string long_name(300, 'N');
  struct Case {
    const char* path;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"NOFILE.DAT", 2},
      {"LORD\\NOFILE.DAT", 2},
      {"C:\\LORD\\NOFILE.DAT", 2},
      {"NODIR\\FILE.DAT", 3},
      {"C:\\NODIR\\DEEPER\\FILE.DAT", 3},
      {"PLAIN\\FILE.DAT", 3},  // a file where a directory should be
      {"Q:\\FILE.DAT", 3},     // no such drive
      {"LORD\\", 2},           // no file name
      {"LOOP.DAT", 5},         // a link that leads to itself (ELOOP)
  };
  for (const Case& c : cases) {
    HostDosFiles files(Config());
    DosHandle h;
    DosError e = files.TryOpen(c.path, DosAccess::kRead, h);
    EXPECT_EQ(e.code, c.code) << c.path << ": " << Describe(e);
    EXPECT_EQ(e.op, DosOp::kOpen) << c.path;
    EXPECT_FALSE(h.valid()) << c.path;
    // Picks the rows whose directory part cannot be used: the two under NODIR, the one through
    // PLAIN and the one on drive Q. The NOFILE rows are left out because Create would make those
    // files, and "LORD\" because it has no file name.
    if (std::string_view(c.path).find("\\") != std::string_view::npos &&
        std::string_view(c.path).find("NOFILE") == std::string_view::npos &&
        std::string_view(c.path) != "LORD\\") {
      // Creating cannot make a missing directory either.
      DosError ce = Stop([&] { files.Create(c.path); });
      EXPECT_EQ(ce.code, 3) << c.path << ": " << Describe(ce);
      EXPECT_EQ(ce.op, DosOp::kCreate) << c.path;
    }
  }
  HostDosFiles files(Config());
  EXPECT_EQ(Stop([&] { files.Create(long_name); }).code, 3) << "a name too long is no path";
}

// Root passes the kernel's permission checks, so when the test runs as root, code 5 with EACCES
// has to come from HostDosFiles looking at the write bits itself.
TEST_F(HostDosFilesTest, ReadOnlyFileRefusesWritingEvenForRoot) {
  tmp_.WriteFile("ro.dat", "keep");
  ASSERT_EQ(chmod((tmp_ / "ro.dat").c_str(), 0444), 0);
  HostDosFiles files(Config());
  for (DosAccess access : {DosAccess::kWrite, DosAccess::kReadWrite}) {
    DosHandle h;
    DosError e = files.TryOpen("RO.DAT", access, h);
    EXPECT_EQ(e.code, 5) << Describe(e);
    EXPECT_EQ(e.detail, EACCES);
  }
  DosError create = Stop([&] { files.Create("RO.DAT"); });
  EXPECT_EQ(create.code, 5) << Describe(create);
  EXPECT_EQ(create.op, DosOp::kCreate);
  // The handle on the target is opened for reading, which is allowed, so the refusal comes from
  // BeginReplace. It must come before RO.$$$ is created.
  DosError replace =
      Stop([&] { files.BeginReplace(files.Open("RO.DAT", DosAccess::kRead), "RO.DAT", "RO.$$$"); });
  EXPECT_EQ(replace.code, 5) << Describe(replace);
  EXPECT_FALSE(tmp_.Exists("RO.$$$")) << "nothing is created for a read-only target";
  EXPECT_EQ(tmp_.ReadFile("ro.dat"), "keep");

  // Reading it is allowed.
  DosHandle h;
  ASSERT_EQ(files.TryOpen("RO.DAT", DosAccess::kRead, h).code, 0);
  std::uint8_t buf[4];
  files.ReadExact(h, buf);
  EXPECT_EQ(std::string(buf, buf + 4), "keep");
  files.Close(h);
}

TEST_F(HostDosFilesTest, OrdinaryUserIsRefusedReadOnlyAndForeignFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
  // nobody must reach the directory; the files stay root's.
  ASSERT_EQ(chmod(tmp_.path().c_str(), 0777), 0);
  tmp_.WriteFile("ro.dat", "keep");
  ASSERT_EQ(chmod((tmp_ / "ro.dat").c_str(), 0444), 0);
  tmp_.WriteFile("roots.dat", "keep");  // 0644, root's: nobody may read but not write
  ASSERT_EQ(chmod((tmp_ / "roots.dat").c_str(), 0644), 0);
  struct Case {
    const char* path;
    bool create;  // Create, else TryOpen for reading and writing
    int want;
  };
  const Case cases[] = {
      {"RO.DAT", false, 5},   {"RO.DAT", true, 5},   {"ROOTS.DAT", false, 5},
      {"ROOTS.DAT", true, 5}, {"MINE.DAT", true, 0},  // a new file is nobody's own
  };
  for (const Case& c : cases) {
    // Giving up root cannot be undone, so each row does it in a child of its own. Status 254 means
    // the switch itself failed, which matches no wanted code.
    int code = InChild([&] {
      // The group goes first: once the uid has changed, the process no longer has the right to
      // change its gid.
      if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) return 254;
      HostDosFiles files(Config());
      if (c.create) return static_cast<int>(Stop([&] { files.Create(c.path); }).code);
      DosHandle h;
      return static_cast<int>(files.TryOpen(c.path, DosAccess::kReadWrite, h).code);
    });
    EXPECT_EQ(code, c.want) << c.path << (c.create ? " create" : " open");
  }
  // A refused Create must not have emptied the file on its way to the error.
  EXPECT_EQ(tmp_.ReadFile("ro.dat"), "keep");
  EXPECT_EQ(tmp_.ReadFile("roots.dat"), "keep");
}

TEST_F(HostDosFilesTest, DirectoryWhereAFileIsExpectedIsAccessDenied) {
  ASSERT_EQ(mkdir((tmp_ / "3rdparty.dat").c_str(), 0755), 0);
  HostDosFiles files(Config());
  // The kernel lets a directory be opened read-only and gives EISDIR only when writing is asked
  // for, so the kRead round needs a check beyond the result of a plain open.
  for (DosAccess access : {DosAccess::kRead, DosAccess::kReadWrite}) {
    DosHandle h;
    EXPECT_EQ(files.TryOpen("3RDPARTY.DAT", access, h).code, 5);
  }
  EXPECT_EQ(Stop([&] { files.Create("3RDPARTY.DAT"); }).code, 5);
  EXPECT_EQ(Stop([&] {
              files.BeginReplace(files.Open("3RDPARTY.DAT", DosAccess::kRead), "3RDPARTY.DAT",
                                 "3RDPARTY.$$$");
            }).code,
            5);
}

TEST_F(HostDosFilesTest, TooManyOpenFilesIsFour) {
  tmp_.WriteFile("a.dat", "x");
  int code = InChild([&] {
    HostDosFiles files(Config());
    // The same calls once before the limit: the sanitizer's first check of a call needs
    // descriptors of its own.
    DosHandle warm;
    if (files.TryOpen("A.DAT", DosAccess::kRead, warm).code != 0) return 252;
    files.Close(warm);
    files.Close(files.Create("B.DAT"));
    // The lowest free descriptor is the count in use; allow exactly that many.
    int next = open("/dev/null", O_RDONLY);
    close(next);
    rlimit old;
    getrlimit(RLIMIT_NOFILE, &old);
    // Only the soft limit is lowered. Keeping the hard limit is what allows the old value to be
    // restored below.
    rlimit lim{static_cast<rlim_t>(next), old.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) return 254;
    DosHandle h;
    DosError open = files.TryOpen("A.DAT", DosAccess::kRead, h);
    DosError create = Stop([&] { files.Create("B.DAT"); });
    setrlimit(RLIMIT_NOFILE, &old);  // before the destructor and the sanitizer's checks in it
    // Open and Create must agree on the code; 253 reports that they did not, and 252 and 254 that
    // the setup failed.
    return open.code == create.code ? static_cast<int>(open.code) : 253;
  });
  EXPECT_EQ(code, 4);
}

TEST_F(HostDosFilesTest, FullDiskIsOneHundredAndOne) {
  // RLIMIT_FSIZE with SIGXFSZ ignored: the kernel writes up to the limit, then EFBIG.
  const std::string record(282, 'r');
  int code = InChild([&] {
    // SIGXFSZ would by default kill the child, and InChild would report 255. Ignored, it lets
    // write return EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 254;
    HostDosFiles files(Config());
    DosHandle h = files.Create("DUSKMIRE.DAT");
    DosError e = Stop([&] { files.Write(h, record); });
    // Of the 282 bytes the first write stores 100, up to the limit, and the attempt to continue
    // gets EFBIG. The code is passed on only if errno and operation are right too.
    return e.detail == EFBIG && e.op == DosOp::kWrite ? static_cast<int>(e.code) : 253;
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(tmp_.ReadFile("DUSKMIRE.DAT"), record.substr(0, 100)) << "the cut write was continued";

  // /dev/full, through a drive.
  DosHostConfig c = Config();
  // With /dev as drive D, D:\FULL resolves to /dev/full, where each write fails with ENOSPC. This
  // reaches code 101 through a different errno than the size limit did.
  c.drives['D'] = "/dev";
  HostDosFiles files(c);
  DosHandle h;
  ASSERT_EQ(files.TryOpen("D:\\FULL", DosAccess::kWrite, h).code, 0);
  DosError e = Stop([&] { files.Write(h, record); });
  EXPECT_EQ(e.code, 101) << Describe(e);
  EXPECT_EQ(e.detail, ENOSPC);
}

TEST_F(HostDosFilesTest, ShortReadIsOneHundred) {
  tmp_.WriteFile("short.dat", std::string(100, 's'));
  HostDosFiles files(Config());
  DosHandle h = files.Open("SHORT.DAT", DosAccess::kRead);
  std::vector<std::uint8_t> record(282);
  DosError e = Stop([&] { files.ReadExact(h, record); });
  // No system call failed here: the file ended after 100 of the 282 bytes. Code 100 is therefore
  // not translated from an errno, and detail stays 0.
  EXPECT_EQ(e.code, 100);
  EXPECT_EQ(e.op, DosOp::kRead);
  EXPECT_EQ(e.detail, 0);
  // ReadSome reads what is there and then reports the end.
  files.Seek(h, 90);
  EXPECT_EQ(files.ReadSome(h, record), 10u);
  EXPECT_EQ(files.ReadSome(h, record), 0u);
}

TEST_F(HostDosFilesTest, TransfersCutShortByTheKernelAreContinued) {
  DosHostConfig c = Config();
  int calls = 0;
  // A fault with only `limit` set lets the real call run but caps it at 7 bytes, as if the kernel
  // had transferred less than asked. The hook also counts the calls.
  c.fault = [&](HostCall call) {
    HostFault f;
    if (call == HostCall::kWrite || call == HostCall::kRead) {
      ++calls;
      f.limit = 7;
    }
    return f;
  };
  HostDosFiles files(c);
  std::string record(282, '\0');
  // The bytes count up from 0 and wrap at 256, so a chunk that was repeated, skipped or put at the
  // wrong offset changes the comparison.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(i);
  DosHandle h = files.Create("REC.DAT");
  files.Write(h, record);
  files.Seek(h, 0);
  std::vector<std::uint8_t> back(282);
  files.ReadExact(h, back);
  EXPECT_EQ(std::string(back.begin(), back.end()), record);
  // 282 bytes in steps of 7 take 40 full transfers and one of 2 bytes, and (282 + 6) / 7 is 41.
  // Writing and reading make 82 calls together, so neither direction makes an extra call once the
  // record is complete.
  EXPECT_EQ(calls, 2 * ((282 + 6) / 7));
  EXPECT_EQ(tmp_.ReadFile("REC.DAT"), record);
}

TEST_F(HostDosFilesTest, InjectedHostFaultsMapToDosCodes) {
  tmp_.WriteFile("data.dat", "0123456789");
  struct Case {
    HostCall call;
    int err;
    std::uint16_t code;
    DosOp op;
    const char* what;
  };
  const Case cases[] = {
      {HostCall::kRead, EIO, 161, DosOp::kRead, "read fault"},
      {HostCall::kWrite, EIO, 160, DosOp::kWrite, "write fault"},
      {HostCall::kTruncate, EIO, 162, DosOp::kTruncate, "general failure"},
      {HostCall::kWrite, EROFS, 150, DosOp::kWrite, "write-protected"},
      {HostCall::kRead, ENXIO, 152, DosOp::kRead, "drive not ready"},
      {HostCall::kWrite, EDQUOT, 101, DosOp::kWrite, "quota"},
      {HostCall::kRead, EOVERFLOW, 162, DosOp::kRead, "anything else"},
  };
  for (const Case& c : cases) {
    DosHostConfig config = Config();
    // An error of 0 leaves a call alone, so only calls of the row's kind fail.
    config.fault = [&](HostCall call) { return HostFault{call == c.call ? c.err : 0}; };
    HostDosFiles files(config);
    DosHandle h = files.Open("DATA.DAT", DosAccess::kReadWrite);
    std::uint8_t buf[4] = {};
    // Read, write and truncate run in this order and the first failure ends the sequence. The
    // operation in the error shows which step stopped: for a kTruncate row, the read and the write
    // have already succeeded.
    DosError e = Stop([&] {
      files.ReadExact(h, buf);
      files.Write(h, Bytes("abcd"));
      files.Truncate(h);
    });
    EXPECT_EQ(e.code, c.code) << c.what << ": " << Describe(e);
    EXPECT_EQ(e.op, c.op) << c.what;
    EXPECT_EQ(e.detail, c.err) << c.what;
  }
  // EROFS on creating is a write-protected disk too.
  DosHostConfig config = Config();
  config.fault = [](HostCall call) { return HostFault{call == HostCall::kOpen ? EROFS : 0}; };
  HostDosFiles files(config);
  EXPECT_EQ(Stop([&] { files.Create("NEW.DAT"); }).code, 150);
  EXPECT_FALSE(tmp_.Exists("NEW.DAT"));
}

TEST_F(HostDosFilesTest, ExistingEntriesKeepTheirHostNames) {
  ASSERT_EQ(mkdir((tmp_ / "Lord").c_str(), 0755), 0);
  tmp_.WriteFile("Lord/3rdparty.dat", "old");
  HostDosFiles files(Config());
  // Were the name used as given, the host directory would hold 3RDPARTY.DAT beside 3rdparty.dat,
  // two files that are a single name to DOS.
  DosHandle h = files.Create("C:\\LORD\\3RDPARTY.DAT");
  files.Write(h, "new");
  files.Close(h);
  EXPECT_EQ(tmp_.ReadFile("Lord/3rdparty.dat"), "new");
  EXPECT_FALSE(tmp_.Exists("Lord/3RDPARTY.DAT"));

  DosHandle fresh = files.Create("lord\\LOGNOW.TXT");
  files.Close(fresh);
  EXPECT_TRUE(tmp_.Exists("Lord/LOGNOW.TXT")) << "a new file takes the name as given";
}

TEST_F(HostDosFilesTest, PositionsSizesAndTruncation) {
  HostDosFiles files(Config());
  DosHandle h = files.Create("F.DAT");
  files.Write(h, "0123456789");
  EXPECT_EQ(files.Size(h), 10u);
  files.Seek(h, 4);
  files.Write(h, "ab");
  // Truncate takes no length and cuts at the current position. Seeking to 4 and writing two bytes
  // leaves the position at 6, so "6789" goes and "0123ab" stays.
  files.Truncate(h);
  EXPECT_EQ(files.Size(h), 6u);
  files.Close(h);
  EXPECT_EQ(tmp_.ReadFile("F.DAT"), "0123ab");

  // A handle opened for one direction refuses the other; a closed handle is no handle.
  DosHandle r = files.Open("F.DAT", DosAccess::kRead);
  EXPECT_EQ(Stop([&] { files.Write(r, "x"); }).code, 5);
  files.Close(r);
  // Any error will do here; the test does not fix which code a closed handle gives.
  EXPECT_NE(Stop([&] { files.Size(r); }).code, 0);
  DosHandle w = files.Open("F.DAT", DosAccess::kWrite);
  std::uint8_t b[1];
  EXPECT_EQ(Stop([&] { files.ReadExact(w, b); }).code, 5);
  files.Close(w);
}

TEST_F(HostDosFilesTest, ExecutablePathGoesThroughTheDriveMap) {
  ASSERT_EQ(mkdir((tmp_ / "bbs").c_str(), 0755), 0);
  tmp_.WriteFile("bbs/duskmire-setup", "");
  struct Case {
    std::map<char, std::string> drives;
    std::string want;
  };
  // The drive's native root is replaced by its letter, so with D on the bbs directory only the
  // file name follows "D:\". When no drive contains the program, the path is empty.
  const Case cases[] = {
      {{{'C', tmp_.path()}}, "C:\\BBS\\DUSKMIRE-SETUP"},
      {{{'D', tmp_ / "bbs"}}, "D:\\DUSKMIRE-SETUP"},
      {{{'C', "/nonexistent-drive"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    DosHostConfig config;
    config.drives = c.drives;
    config.executable = tmp_ / "bbs/duskmire-setup";
    EXPECT_EQ(HostDosFiles(config).ExecutablePath(), c.want);
  }
}

TEST_F(HostDosFilesTest, FromEnvironmentReadsDrivesAndTheRunningProgram) {
  setenv("DUSKMIRE_DRIVE_C", tmp_.path().c_str(), 1);
  setenv("DUSKMIRE_DRIVE_Q", "", 1);  // empty is unmapped
  DosHostConfig c = DosHostConfig::FromEnvironment();
  // The variables belong to the whole process. They are removed before the first assertion, which
  // could return early and leave them set for later tests.
  unsetenv("DUSKMIRE_DRIVE_C");
  unsetenv("DUSKMIRE_DRIVE_Q");
  // count comes before the subscript below, because operator[] on a map would insert a missing
  // 'C'.
  EXPECT_EQ(c.drives.count('C'), 1u);
  EXPECT_EQ(c.drives.count('Q'), 0u);
  EXPECT_EQ(c.drives['C'], tmp_.path());
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(c.current_dir, cwd);
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  // readlink does not end its result with a null byte, so the string is built from the returned
  // length.
  EXPECT_EQ(c.executable, std::string(exe, static_cast<std::size_t>(n)));
}

// The crash-safe replace.

TEST_F(HostDosFilesTest, ReplaceKeepsModeOwnerAndHostName) {
  tmp_.WriteFile("list.dat", "old list");
  ASSERT_EQ(chmod((tmp_ / "list.dat").c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  // Only root may give a file to another owner, so an ordinary user's run checks just the mode and
  // the name.
  if (root) {
    ASSERT_EQ(chown((tmp_ / "list.dat").c_str(), 1234, 4321), 0);
  }
  HostDosFiles files(Config());
  // The new text goes into LIST.$$$, which is a separate file until CommitReplace renames it over
  // the target. The old file's mode and owner must be carried over to it, and the rename must use
  // the host's spelling list.dat rather than the LIST.DAT that was asked for.
  DosHandle h =
      files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
  EXPECT_TRUE(tmp_.Exists("LIST.$$$"));
  files.Write(h, "new list");
  EXPECT_EQ(tmp_.ReadFile("list.dat"), "old list") << "the target is untouched until commit";
  files.CommitReplace(h);
  EXPECT_EQ(Entries(), std::vector<std::string>{"list.dat"});
  EXPECT_EQ(tmp_.ReadFile("list.dat"), "new list");
  EXPECT_EQ(Mode("list.dat"), 0640u);
  if (root) {
    struct stat st;
    ASSERT_EQ(stat((tmp_ / "list.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
  }
}

TEST_F(HostDosFilesTest, ReplaceRemovesAStaleTempAndNeverFollowsALink) {
  tmp_.WriteFile("LIST.DAT", "old");
  tmp_.WriteFile("victim", "victim's");
  struct Case {
    const char* what;
    std::function<void()> make_stale;
  };
  // The stale file is spelled in lower case, so it must be found ignoring case; otherwise it would
  // remain beside the new temporary file and show up in Entries().
  const Case cases[] = {
      {"stale file", [&] { tmp_.WriteFile("list.$$$", "stale"); }},
      {"link to another file",
       [&] { ASSERT_EQ(symlink((tmp_ / "victim").c_str(), (tmp_ / "LIST.$$$").c_str()), 0); }},
      {"dangling link",
       [&] { ASSERT_EQ(symlink((tmp_ / "gone").c_str(), (tmp_ / "LIST.$$$").c_str()), 0); }},
  };
  for (const Case& c : cases) {
    c.make_stale();
    HostDosFiles files(Config());
    DosHandle h =
        files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
    // Writing the row's own label proves that this row's replace went through, since the rows
    // share one directory and each replaces the text the row before it left.
    files.Write(h, c.what);
    files.CommitReplace(h);
    EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), c.what);
    EXPECT_EQ(Entries(), std::vector<std::string>{"LIST.DAT"}) << c.what;
    // Following the first link would overwrite victim, and following the dangling one would create
    // gone.
    EXPECT_EQ(tmp_.ReadFile("victim"), "victim's") << c.what;
    EXPECT_FALSE(tmp_.Exists("gone")) << c.what;
  }
}

TEST_F(HostDosFilesTest, ReadOnlyStaleTempIsRefused) {
  tmp_.WriteFile("LIST.DAT", "old");
  tmp_.WriteFile("LIST.$$$", "stale");
  ASSERT_EQ(chmod((tmp_ / "LIST.$$$").c_str(), 0444), 0);
  HostDosFiles files(Config());
  // Unlinking a file depends on its directory's permissions, not its own, so the kernel would
  // allow this removal. The refusal rests on the temporary file's missing write bits, the same
  // rule that protects a read-only target.
  DosError e = Stop([&] {
    files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
  });
  EXPECT_EQ(e.code, 5) << Describe(e);
  EXPECT_EQ(tmp_.ReadFile("LIST.$$$"), "stale");
}

TEST_F(HostDosFilesTest, FailureBeforeTheRenameLeavesTheTargetAlone) {
  struct Case {
    const char* what;
    HostCall call;
    int err;
    int nth;  // which call of that kind fails (1-based)
    std::uint16_t code;
    DosOp op;
    bool replaced;  // the target holds the new text afterwards
  };
  // The fsync rows expect 101, although DosCodeForErrno gives 162 for EIO on a flush, so a replace
  // does not take this code from that table. The directory fsync is the second one and comes after
  // the rename: the caller gets an error although the target already holds the new text.
  const Case cases[] = {
      {"write", HostCall::kWrite, ENOSPC, 1, 101, DosOp::kWrite, false},
      {"file fsync", HostCall::kFsync, EIO, 1, 101, DosOp::kFlush, false},
      {"close", HostCall::kClose, EIO, 1, 162, DosOp::kClose, false},
      {"rename", HostCall::kRename, EXDEV, 1, 162, DosOp::kReplace, false},
      {"rename refused", HostCall::kRename, EACCES, 1, 5, DosOp::kReplace, false},
      {"directory fsync", HostCall::kFsync, EIO, 2, 101, DosOp::kFlush, true},
  };
  for (const Case& c : cases) {
    tmp_.WriteFile("LIST.DAT", "old");
    DosHostConfig config = Config();
    int seen = 0;
    int fsyncs = 0;
    config.fault = [&](HostCall call) {
      if (call == HostCall::kFsync) ++fsyncs;
      // The && keeps `seen` from advancing on calls of another kind, so with nth 2 the first fsync
      // passes and the second fails. `fsyncs` counts both.
      return HostFault{call == c.call && ++seen == c.nth ? c.err : 0};
    };
    HostDosFiles files(config);
    DosError e = Stop([&] {
      DosHandle h =
          files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
      files.Write(h, "new");
      files.CommitReplace(h);
    });
    EXPECT_EQ(e.code, c.code) << c.what << ": " << Describe(e);
    EXPECT_EQ(e.op, c.op) << c.what;
    EXPECT_EQ(e.detail, c.err) << c.what;
    EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), c.replaced ? "new" : "old") << c.what;
    EXPECT_FALSE(tmp_.Exists("LIST.$$$")) << c.what;
    // After a failed fsync, Linux may already treat the unwritten pages as clean, so a second call
    // could succeed without the data being on disk. A count of 1 also shows that the directory
    // fsync was not reached.
    if (c.call == HostCall::kFsync && c.nth == 1) {
      EXPECT_EQ(fsyncs, 1) << "a failed fsync is never retried";
    }
  }
}

TEST_F(HostDosFilesTest, FullDiskDuringReplaceRemovesTheTemp) {
  tmp_.WriteFile("LIST.DAT", "old");
  int code = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    // The limit binds only the child. Its write of 50 bytes stops at 10, and `files` is destroyed
    // before the child exits, so the parent looks at the directory after all cleanup is over.
    rlimit lim{10, 10};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 254;
    HostDosFiles files(Config());
    DosHandle h =
        files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
    return static_cast<int>(Stop([&] { files.Write(h, std::string(50, 'n')); }).code);
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), "old");
  EXPECT_FALSE(tmp_.Exists("LIST.$$$"));
}

TEST_F(HostDosFilesTest, AbortAndUnfinishedReplacesLeaveNoTemp) {
  tmp_.WriteFile("LIST.DAT", "old");
  {
    HostDosFiles files(Config());
    DosHandle h =
        files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
    files.Write(h, "new");
    files.AbortReplace(h);
    files.AbortReplace(h);  // a second abort is harmless
    EXPECT_FALSE(tmp_.Exists("LIST.$$$"));
    // The returned handle is dropped without commit or abort, so the HostDosFiles object itself
    // must remember the open replace. Its destructor, at the end of this block, removes the
    // temporary file.
    files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT",
                       "LIST.$$$");  // left open: the program stopped
    EXPECT_TRUE(tmp_.Exists("LIST.$$$"));
  }
  EXPECT_FALSE(tmp_.Exists("LIST.$$$"));
  EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), "old");
}

TEST_F(HostDosFilesTest, ReplaceOfAMissingTargetIsFileNotFound) {
  // The list was read, then its name went away before the replace began.
  tmp_.WriteFile("LIST.DAT", "old");
  HostDosFiles files(Config());
  // An open handle keeps the unlinked file's data alive, so reading through it would still work.
  // BeginReplace must therefore look the name up again: 2 when only the file is gone, 3 when its
  // directory is missing, and in neither case may a temporary file be left.
  DosHandle list = files.Open("LIST.DAT", DosAccess::kRead);
  ASSERT_EQ(unlink((tmp_ / "LIST.DAT").c_str()), 0);
  EXPECT_EQ(Stop([&] { files.BeginReplace(list, "LIST.DAT", "LIST.$$$"); }).code, 2);
  EXPECT_EQ(Stop([&] { files.BeginReplace(list, "NODIR\\LIST.DAT", "LIST.$$$"); }).code, 3);
  EXPECT_FALSE(tmp_.Exists("LIST.$$$"));
}

}  // namespace
}  // namespace duskmire
