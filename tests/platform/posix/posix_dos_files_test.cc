// The DOS file services on a real temporary directory, with real faults: permission bits,
// missing directories, resource limits; and failing system calls
// (support/posix/system_call_faults.h) for what no limit gives (EIO, EROFS, a failing fsync
// or rename).
#include "platform/posix/posix_dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/posix/file_limits.h"
#include "support/posix/system_call_faults.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::ScopedDescriptorLimit;
using testing::ScopedFileSizeLimit;
using testing::ScopedSystemCallFaults;
using testing::SystemCall;
using testing::SystemCallFault;
using testing::TempDir;

// Serves as group and as user id in the children that give up root. A test using it has to skip
// when it does not run as root, since setgid and setuid would be refused.
constexpr uid_t kOtherUser = 65534;  // nobody

// The span points into the characters of `s` without copying them, so the string must outlive it;
// the string literals passed here do.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The error `f` stops with; code 0 when it does not stop.
DosError Stop(const std::function<void()>& f) {
  // Catches DosError alone, so an exception of another type passes through to the caller and is
  // not mistaken for a DOS failure.
  try {
    f();
  } catch (const DosError& e) {
    return e;
  }
  return DosError{};
}

// Gives the operation as the number of its enumerator, so a failure message has to be read against
// the order of DosOp.
std::string Describe(const DosError& e) {
  return "code " + std::to_string(e.code) + " op " + std::to_string(static_cast<int>(e.op)) +
         " errno " + std::to_string(e.detail);
}

// Runs `f` in a child process (for resource limits and another user) and returns the DOS
// code it reports through its exit status; 255 when the child died some other way.
int InChild(const std::function<int()>& f) {
  // The child works on a copy of the process, so limits, user ids, environment and working
  // directory changed in `f` end with it. _exit skips the destructors of the test's own objects,
  // among them tmp_, whose directory the parent still needs. A failed EXPECT inside `f` would not
  // reach the parent either: results travel by exit status or through a file.
  pid_t pid = fork();
  if (pid == 0) _exit(f());
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit status holds eight bits, so what `f` returns must lie between 0 and 255. The tests
  // keep 252 to 254 for steps that went wrong in the child, and 255 stands for death by a signal,
  // such as the SIGALRM of an alarm that ran out.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// googletest builds a new fixture for each test, so every test starts with its own temporary
// directory and its own empty drive C.
class PosixDosFilesTest : public ::testing::Test {
 protected:
  // The current directory and drive C are the same directory, so "LORD\\X.DAT" and
  // "C:\\LORD\\X.DAT" reach one file, and the tests can check by plain paths below tmp_ what a DOS
  // path did.
  PosixDosConfig Config() {
    PosixDosConfig c;
    c.current_dir = tmp_.path();
    c.drives.Map('C', tmp_.path());
    return c;
  }
  // stat follows links, so for a linked name this is the mode of the file behind it. The mask
  // drops the file type and leaves the permission, set-id and sticky bits.
  mode_t Mode(std::string_view name) {
    struct stat st;
    EXPECT_EQ(stat((tmp_ / name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }
  // Looks for four fixed names, the target and its temporary file in both spellings, and returns
  // those found in that order. Comparing the result with a single name therefore proves three
  // things at once: the target is there, it kept its spelling, and no temporary file remains.
  // Files of other names are not seen.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const char* n : {"LIST.DAT", "list.dat", "LIST.$$$", "list.$$$"}) {
      if (tmp_.Exists(n)) names.push_back(n);
    }
    return names;
  }
  TempDir tmp_;
};

TEST_F(PosixDosFilesTest, MissingFileOrDirectoryGivesTwoOrThree) {
  // The entries are made in lower case and asked for in upper case below, so the cases also depend
  // on names being found without regard to case.
  ASSERT_EQ(mkdir((tmp_ / "lord").c_str(), 0755), 0);
  tmp_.WriteFile("plain", "x");
  ASSERT_EQ(symlink("loop.dat", (tmp_ / "loop.dat").c_str()), 0);
  // Longer than the 255 bytes that common file systems allow for one name, so the system itself
  // refuses it.
  const std::string long_name(300, 'N');
  struct Case {
    const char* path;
    std::uint16_t code;    // what opening says
    std::uint16_t create;  // what creating says; 0 where creating makes the file
  };
  // Code 2 means that the directory was found but not the file, code 3 that the way to it is
  // already broken. "LORD\\NOFILE.DAT" gives 2 because lord exists, "NODIR\\FILE.DAT" gives 3.
  // Creating turns the first into a new file and cannot help the second.
  const Case cases[] = {
      {"NOFILE.DAT", 2, 0},
      {"LORD\\NOFILE.DAT", 2, 0},
      {"C:\\LORD\\NOFILE.DAT", 2, 0},
      {"NODIR\\FILE.DAT", 3, 3},
      {"C:\\NODIR\\DEEPER\\FILE.DAT", 3, 3},
      {"PLAIN\\FILE.DAT", 3, 3},  // a file where a directory should be
      {"Q:\\FILE.DAT", 3, 3},     // no such drive
      {"LORD\\", 2, 2},           // no file name
      {"LOOP.DAT", 5, 5},         // a link that leads to itself (ELOOP)
  };
  for (const Case& c : cases) {
    PosixDosFiles files(Config());
    DosHandle h;
    DosError e = files.TryOpen(c.path, DosAccess::kRead, h);
    EXPECT_EQ(e.code, c.code) << c.path << ": " << Describe(e);
    EXPECT_EQ(e.op, DosOp::kOpen) << c.path;
    EXPECT_FALSE(h.valid()) << c.path;
    // The cases with 0 are not tried here, because creating them would succeed and leave a file
    // behind for the later cases.
    if (c.create != 0) {
      // Creating cannot make a missing directory, or a name out of nothing, either.
      DosError ce = Stop([&] { files.Create(c.path); });
      EXPECT_EQ(ce.code, c.create) << c.path << ": " << Describe(ce);
      EXPECT_EQ(ce.op, DosOp::kCreate) << c.path;
    }
  }
  PosixDosFiles files(Config());
  EXPECT_EQ(Stop([&] { files.Create(long_name); }).code, 3) << "a name too long is no path";
}

// For root the kernel lets writing pass in spite of mode 0444, so when the test runs as root the
// expected EACCES has to come from the class's own look at the permission bits.
TEST_F(PosixDosFilesTest, ReadOnlyFileRefusesWritingEvenForRoot) {
  tmp_.WriteFile("ro.dat", "keep");
  ASSERT_EQ(chmod((tmp_ / "ro.dat").c_str(), 0444), 0);
  PosixDosFiles files(Config());
  for (DosAccess access : {DosAccess::kWrite, DosAccess::kReadWrite}) {
    DosHandle h;
    DosError e = files.TryOpen("RO.DAT", access, h);
    EXPECT_EQ(e.code, 5) << Describe(e);
    EXPECT_EQ(e.detail, EACCES);
  }
  DosError create = Stop([&] { files.Create("RO.DAT"); });
  EXPECT_EQ(create.code, 5) << Describe(create);
  EXPECT_EQ(create.op, DosOp::kCreate);
  // The list is opened for reading, which a read-only file allows, so it is BeginReplace that
  // refuses. It has to do so before it makes the temporary file, as the next check shows.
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

TEST_F(PosixDosFilesTest, OrdinaryUserIsRefusedReadOnlyAndForeignFiles) {
  // Under root this test shows the kernel's own permission checks at work on an ordinary user,
  // beside the read-only rule that the previous test checks.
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
    int code = InChild([&] {
      // The group goes first: once setuid has given up root, the process may no longer change its
      // group. 254 tells a failed switch from any DOS code in the table.
      if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) return 254;
      PosixDosFiles files(Config());
      if (c.create) return static_cast<int>(Stop([&] { files.Create(c.path); }).code);
      DosHandle h;
      return static_cast<int>(files.TryOpen(c.path, DosAccess::kReadWrite, h).code);
    });
    EXPECT_EQ(code, c.want) << c.path << (c.create ? " create" : " open");
  }
  EXPECT_EQ(tmp_.ReadFile("ro.dat"), "keep");
  EXPECT_EQ(tmp_.ReadFile("roots.dat"), "keep");
}

TEST_F(PosixDosFilesTest, DirectoryWhereAFileIsExpectedIsAccessDenied) {
  // The directory has the spelling that the lookup will match, so the refusal comes from the kind
  // of entry found and not from a missing name.
  ASSERT_EQ(mkdir((tmp_ / "3rdparty.dat").c_str(), 0755), 0);
  PosixDosFiles files(Config());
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

TEST_F(PosixDosFilesTest, TooManyOpenFilesIsFour) {
  tmp_.WriteFile("a.dat", "x");
  // The limit is lowered in a child, so the test program keeps its descriptors whatever happens
  // there.
  int code = InChild([&] {
    PosixDosFiles files(Config());
    // The same calls once before the limit: the sanitizer's first check of a call needs
    // descriptors of its own.
    DosHandle warm;
    if (files.TryOpen("A.DAT", DosAccess::kRead, warm).code != 0) return 252;
    files.Close(warm);
    // Makes B.DAT before the limit, so that the Create under the limit meets an existing file and
    // fails for want of a descriptor alone.
    files.Close(files.Create("B.DAT"));
    DosHandle h;
    DosError open;
    DosError create;
    {
      // Put back before the destructor and the sanitizer's checks in it.
      ScopedDescriptorLimit limit(0);
      open = files.TryOpen("A.DAT", DosAccess::kRead, h);
      create = Stop([&] { files.Create("B.DAT"); });
    }
    // One exit status has to speak for two calls: it carries the DOS code when opening and
    // creating agree, and 253 when they differ.
    return open.code == create.code ? static_cast<int>(open.code) : 253;
  });
  EXPECT_EQ(code, 4);
}

TEST_F(PosixDosFilesTest, FullDiskIsOneHundredAndOne) {
  // RLIMIT_FSIZE with SIGXFSZ ignored: the kernel writes up to the limit, then EFBIG.
  const std::string record(282, 'r');
  int code = InChild([&] {
    // Of the 282 bytes the first write gets 100 into the file. The attempt at the other 182 then
    // fails with EFBIG, which is the error that Write has to report.
    ScopedFileSizeLimit limit(100);
    PosixDosFiles files(Config());
    DosHandle h = files.Create("DUSKMIRE.DAT");
    DosError e = Stop([&] { files.Write(h, record); });
    // The detail and the operation are checked in the child, because the exit status has room for
    // the DOS code alone.
    return e.detail == EFBIG && e.op == DosOp::kWrite ? static_cast<int>(e.code) : 253;
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(tmp_.ReadFile("DUSKMIRE.DAT"), record.substr(0, 100)) << "the cut write was continued";

  // A disk that is really full (ENOSPC) is 101 too.
  PosixDosFiles files(Config());
  DosHandle h = files.Create("FULL.DAT");
  DosError e;
  {
    // A 0 in the second field makes the fault hit every call of that kind; a number from 1 up
    // picks one call. Create has run before the fault is armed, so Write alone meets it.
    ScopedSystemCallFaults full({{SystemCall::kWrite, 0, ENOSPC}});
    e = Stop([&] { files.Write(h, record); });
  }
  EXPECT_EQ(e.code, 101) << Describe(e);
  EXPECT_EQ(e.detail, ENOSPC);
}

// The file holds 100 bytes and 282 are asked for. The detail is 0 because reaching the end of a
// file is no failed system call and sets no errno.
TEST_F(PosixDosFilesTest, ShortReadIsOneHundred) {
  tmp_.WriteFile("short.dat", std::string(100, 's'));
  PosixDosFiles files(Config());
  DosHandle h = files.Open("SHORT.DAT", DosAccess::kRead);
  std::vector<std::uint8_t> record(282);
  DosError e = Stop([&] { files.ReadExact(h, record); });
  EXPECT_EQ(e.code, 100);
  EXPECT_EQ(e.op, DosOp::kRead);
  EXPECT_EQ(e.detail, 0);
  // ReadSome reads what is there and then reports the end.
  files.Seek(h, 90);
  EXPECT_EQ(files.ReadSome(h, record), 10u);
  EXPECT_EQ(files.ReadSome(h, record), 0u);
}

TEST_F(PosixDosFilesTest, TransfersCutShortByTheKernelAreContinued) {
  PosixDosFiles files(Config());
  std::string record(282, '\0');
  // The bytes count up and start again after 255, so a piece of 7 bytes that is lost, repeated or
  // put in the wrong place changes the comparison below. A record of one repeated letter would
  // hide it.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(i);
  DosHandle h = files.Create("REC.DAT");
  std::vector<std::uint8_t> back(282);
  int calls = 0;
  {
    // An error of 0 lets the calls succeed, and the fourth field cuts each transfer to at most 7
    // bytes.
    ScopedSystemCallFaults cut({{SystemCall::kWrite, 0, 0, 7}, {SystemCall::kRead, 0, 0, 7}});
    files.Write(h, record);
    files.Seek(h, 0);
    files.ReadExact(h, back);
    // The counts belong to `cut` and have to be taken before its scope ends.
    calls = cut.calls(SystemCall::kWrite) + cut.calls(SystemCall::kRead);
  }
  EXPECT_EQ(std::string(back.begin(), back.end()), record);
  // 282 bytes in pieces of 7 take 40 full transfers and one of 2 bytes, which is what (282 + 6) /
  // 7 = 41 gives, so writing and reading make 82 calls together. One more would mean a needless
  // call after the last byte.
  EXPECT_EQ(calls, 2 * ((282 + 6) / 7));
  EXPECT_EQ(tmp_.ReadFile("REC.DAT"), record);
}

TEST_F(PosixDosFilesTest, InjectedSystemFaultsMapToDosCodes) {
  tmp_.WriteFile("data.dat", "0123456789");
  struct Case {
    SystemCall call;
    int err;
    std::uint16_t code;
    DosOp op;
    const char* what;
  };
  // Different errno values may share a DOS code, and one errno may give different codes by
  // operation: EIO is 161 for a read, 160 for a write and 162 for a truncation.
  const Case cases[] = {
      {SystemCall::kRead, EIO, 161, DosOp::kRead, "read fault"},
      {SystemCall::kWrite, EIO, 160, DosOp::kWrite, "write fault"},
      {SystemCall::kTruncate, EIO, 162, DosOp::kTruncate, "general failure"},
      {SystemCall::kWrite, EROFS, 150, DosOp::kWrite, "write-protected"},
      {SystemCall::kRead, ENXIO, 152, DosOp::kRead, "drive not ready"},
      {SystemCall::kWrite, EDQUOT, 101, DosOp::kWrite, "quota"},
      {SystemCall::kRead, EOVERFLOW, 162, DosOp::kRead, "anything else"},
  };
  for (const Case& c : cases) {
    PosixDosFiles files(Config());
    // Opened before the fault is armed, so the failure comes from the transfer or the truncation
    // and never from the opening.
    DosHandle h = files.Open("DATA.DAT", DosAccess::kReadWrite);
    std::uint8_t buf[4] = {};
    DosError e;
    {
      ScopedSystemCallFaults fault({{c.call, 0, c.err}});
      // The three steps run in a fixed order and the first failure ends them, so each case passes
      // the steps before its own. For the truncation fault, 4 bytes are read and "abcd" is written
      // before Truncate stops. The file stays at 10 bytes in every case, so the next case can read
      // its 4.
      e = Stop([&] {
        files.ReadExact(h, buf);
        files.Write(h, Bytes("abcd"));
        files.Truncate(h);
      });
    }
    EXPECT_EQ(e.code, c.code) << c.what << ": " << Describe(e);
    EXPECT_EQ(e.op, c.op) << c.what;
    EXPECT_EQ(e.detail, c.err) << c.what;
  }
  // EROFS on creating is a write-protected disk too.
  PosixDosFiles files(Config());
  DosError create;
  {
    ScopedSystemCallFaults fault({{SystemCall::kOpen, 0, EROFS}});
    create = Stop([&] { files.Create("NEW.DAT"); });
  }
  EXPECT_EQ(create.code, 150) << Describe(create);
  EXPECT_FALSE(tmp_.Exists("NEW.DAT"));
}

TEST_F(PosixDosFilesTest, ExistingEntriesKeepTheirSpelling) {
  ASSERT_EQ(mkdir((tmp_ / "Lord").c_str(), 0755), 0);
  tmp_.WriteFile("Lord/3rdparty.dat", "old");
  PosixDosFiles files(Config());
  // Both the directory and the file are matched without regard to case, and the entry found is
  // truncated in place. A lookup by exact spelling would fail at the directory, as "LORD" does not
  // exist beside "Lord".
  DosHandle h = files.Create("C:\\LORD\\3RDPARTY.DAT");
  files.Write(h, "new");
  files.Close(h);
  EXPECT_EQ(tmp_.ReadFile("Lord/3rdparty.dat"), "new");
  EXPECT_FALSE(tmp_.Exists("Lord/3RDPARTY.DAT"));

  // The two parts of the path are treated differently: "lord" finds the existing "Lord", while the
  // last part has no entry to match and so is used as written.
  DosHandle fresh = files.Create("lord\\LOGNOW.TXT");
  files.Close(fresh);
  EXPECT_TRUE(tmp_.Exists("Lord/LOGNOW.TXT")) << "a new file takes the name as given";
}

TEST_F(PosixDosFilesTest, PositionsSizesAndTruncation) {
  PosixDosFiles files(Config());
  DosHandle h = files.Create("F.DAT");
  files.Write(h, "0123456789");
  EXPECT_EQ(files.Size(h), 10u);
  // Writing "ab" at 4 leaves the position at 6, and Truncate cuts at the position: "0123ab6789"
  // becomes "0123ab", 6 bytes.
  files.Seek(h, 4);
  files.Write(h, "ab");
  files.Truncate(h);
  EXPECT_EQ(files.Size(h), 6u);
  files.Close(h);
  EXPECT_EQ(tmp_.ReadFile("F.DAT"), "0123ab");

  // A handle opened for one direction refuses the other; a closed handle is no handle.
  DosHandle r = files.Open("F.DAT", DosAccess::kRead);
  EXPECT_EQ(Stop([&] { files.Write(r, "x"); }).code, 5);
  files.Close(r);
  // Which code a closed handle gives is left open here; what counts is that Size stops and does
  // not answer for some other file.
  EXPECT_NE(Stop([&] { files.Size(r); }).code, 0);
  DosHandle w = files.Open("F.DAT", DosAccess::kWrite);
  std::uint8_t b[1];
  EXPECT_EQ(Stop([&] { files.ReadExact(w, b); }).code, 5);
  files.Close(w);
}

TEST_F(PosixDosFilesTest, ExecutablePathGoesThroughTheDriveMap) {
  ASSERT_EQ(mkdir((tmp_ / "bbs").c_str(), 0755), 0);
  tmp_.WriteFile("bbs/duskmire-setup", "");
  struct Case {
    std::map<char, std::string> drives;
    std::string want;
  };
  // The executable's path is expressed through a drive whose directory contains it. With C on the
  // temporary directory the rest is bbs/duskmire-setup, with D on bbs itself just the file name.
  // "duskmire-setup" is too long for a DOS name, so it becomes its first six letters and "~1".
  // When no drive contains the program the answer is empty.
  const Case cases[] = {
      {{{'C', tmp_.path()}}, "C:\\BBS\\DUSKMI~1"},
      {{{'D', tmp_ / "bbs"}}, "D:\\DUSKMI~1"},
      {{{'C', "/nonexistent-drive"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    PosixDosConfig config;
    config.drives = c.drives;
    config.executable = tmp_ / "bbs/duskmire-setup";
    EXPECT_EQ(PosixDosFiles(config).ExecutablePath(), c.want);
  }
}

TEST_F(PosixDosFilesTest, FromEnvironmentReadsDrivesAndTheRunningProgram) {
  // Taken in a child that works in the temporary directory, so that the expected directory
  // is known without asking the system the way the code does.
  ASSERT_EQ(mkdir((tmp_ / "work").c_str(), 0755), 0);
  // An exit status cannot carry strings, so the child writes its findings to a file. The path is
  // absolute from tmp_, because the child changes its working directory.
  const std::string report = tmp_ / "report";
  const int ok = InChild([&] {
    if (chdir((tmp_ / "work").c_str()) != 0) return 1;
    setenv("DUSKMIRE_DRIVE_C", tmp_.path().c_str(), 1);
    setenv("DUSKMIRE_DRIVE_Q", "", 1);           // empty is unmapped
    setenv("HOME", (tmp_ / "work").c_str(), 1);  // no DOSBox configuration there
    unsetenv("DUSKMIRE_DOSBOX_CONF");
    PosixDosConfig c = PosixDosConfig::FromEnvironment();
    // Five lines in a fixed order, which the parent reads back in the same order. The stream is a
    // temporary that closes at the end of the statement; _exit would not write out what was still
    // buffered.
    std::ofstream(report) << c.drives.mapped.size() << '\n'
                          << *c.drives.Dir('C') << '\n'
                          << c.current_dir << '\n'
                          << c.executable.has_value() << '\n'
                          << PosixDosConfig::RunningProgram() << '\n';
    return 0;
  });
  ASSERT_EQ(ok, 0);
  std::ifstream in(report);
  std::string count, drive_c, current, asked, executable;
  std::getline(in, count);
  std::getline(in, drive_c);
  std::getline(in, current);
  std::getline(in, asked);
  std::getline(in, executable);
  EXPECT_EQ(asked, "0") << "the program's path is asked for only when it is needed";
  EXPECT_EQ(count, "1") << "only C is mapped";
  EXPECT_EQ(drive_c, tmp_.path());
  // Directories are compared by inode and device, since the same directory may be spelled
  // differently, for example when the temporary directory is reached through a link.
  struct stat want, got;
  ASSERT_EQ(stat((tmp_ / "work").c_str(), &want), 0);
  ASSERT_EQ(stat(current.c_str(), &got), 0) << current;
  EXPECT_TRUE(want.st_ino == got.st_ino && want.st_dev == got.st_dev) << current;
  // The running program is this test program, as the command line started it.
  ASSERT_EQ(stat(::testing::internal::GetArgvs()[0].c_str(), &want), 0);
  ASSERT_EQ(stat(executable.c_str(), &got), 0) << executable;
  EXPECT_TRUE(want.st_ino == got.st_ino && want.st_dev == got.st_dev) << executable;
}

// DOSBox's configuration in the user's home, one named by the variable or the command line,
// and what switches reading them off; each source beside the others.
TEST_F(PosixDosFilesTest, FromEnvironmentReadsDosboxsConfiguration) {
  // Parents come before their children in the list, because home/.dosbox needs home to exist.
  for (const char* d : {"home", "home/.dosbox", "c", "d", "e", "f"}) tmp_.MakeDir(d);
  // One mount line has an unquoted path that begins with "~", the other a quoted one, so both ways
  // of writing a directory are read. In the expression `/` binds tighter than `+`, so the path is
  // joined before the text around it.
  tmp_.WriteFile("home/.dosbox/dosbox-0.74-3.conf",
                 "[autoexec]\nmount c ~/../c\nmount d \"" + tmp_ / "d" + "\"\n");
  tmp_.WriteFile("named.conf", "[autoexec]\nmount e " + tmp_ / "e" + "\n");
  tmp_.WriteFile("more.conf", "[autoexec]\nmount f " + tmp_ / "f" + "\n");
  struct Case {
    const char* what;
    const char* variable;  // DUSKMIRE_DOSBOX_CONF: null unset, else the file below tmp_ ("": empty)
    PlatformOptions options;
    std::string letters;  // the mapped drives
  };
  PlatformOptions named;
  named.dosbox_confs = {tmp_ / "named.conf", tmp_ / "more.conf"};
  PlatformOptions off;
  off.no_dosbox = true;
  PlatformOptions drive;
  // The default configuration mounts D on the directory d. Giving D another directory here lets
  // the test see which of the two sources won, not merely that D is mapped.
  drive.drives = {{'D', tmp_ / "f"}};
  // The letters show which sources were read: C and D come from the file in the home directory, E
  // from named.conf and F from more.conf. A result of "E" therefore also says that the default
  // file was left alone once the variable named another.
  const Case cases[] = {
      {"the default configuration", nullptr, {}, "CD"},
      {"the variable's", "named.conf", {}, "E"},
      {"the variable set empty", "", {}, ""},
      {"--dosbox-conf, twice, over the variable", "named.conf", named, "EF"},
      {"--no-dosbox", nullptr, off, ""},
      {"--drive over a mount line", nullptr, drive, "CD"},
  };
  for (const Case& c : cases) {
    const std::string report = tmp_ / "report";
    const int ok = InChild([&] {
      setenv("HOME", (tmp_ / "home").c_str(), 1);
      if (c.variable == nullptr) {
        unsetenv("DUSKMIRE_DOSBOX_CONF");
      } else {
        // An empty value has to stay empty. Joined to tmp_ it would name the directory itself, and
        // the case that switches the configuration off would not be tested.
        setenv("DUSKMIRE_DOSBOX_CONF", *c.variable ? (tmp_ / c.variable).c_str() : "", 1);
      }
      const DriveMap m = PosixDosConfig::FromEnvironment(c.options).drives;
      // The stream is destroyed when the lambda returns, before InChild calls _exit, so the report
      // is complete when the parent opens it.
      std::ofstream out(report);
      for (const auto& [letter, d] : m.mapped) out << letter << ' ' << d.dir << '\n';
      return 0;
    });
    ASSERT_EQ(ok, 0) << c.what;
    std::ifstream in(report);
    std::string letters, line;
    while (std::getline(in, line)) {
      letters += line[0];
      // "~" is replaced by the home directory and the rest is kept as text: the ".." stays in the
      // path and is not resolved, so the expected value has it too.
      if (line[0] == 'C') {
        EXPECT_EQ(line.substr(2), tmp_ / "home/../c") << c.what;  // "~"
      }
      // Just the case with a --drive option gets here with a D to check; it has to be the option's
      // directory f and not the configuration's d.
      if (line[0] == 'D' && !c.options.drives.empty()) {
        EXPECT_EQ(line.substr(2), tmp_ / "f") << c.what;
      }
    }
    EXPECT_EQ(letters, c.letters) << c.what;
  }
}

// ".." by the path's text: nothing above drive C's directory is reached, read or made.
TEST_F(PosixDosFilesTest, DotDotNeverLeavesTheDrive) {
  // Drive C will be x/c. The other list lies one level above it in x, and tmp_ is two levels
  // above, so a path that climbs out by one step or by two would be noticed.
  tmp_.MakeDir("x");
  tmp_.MakeDir("x/c");
  tmp_.WriteFile("x/3RDPARTY.DAT", "another list");
  PosixDosConfig config;
  config.current_dir = tmp_ / "x/c";
  config.drives.Map('C', tmp_ / "x/c");
  PosixDosFiles files(config);
  // Each ".." at the top of the drive is dropped, so all four paths mean 3RDPARTY.DAT in x/c,
  // which does not exist: code 2, file not found, and not 3. The forms differ in where they start:
  // the drive's root, the current directory, or the current directory of a named drive.
  for (const char* path : {"C:\\..\\3RDPARTY.DAT", "..\\3RDPARTY.DAT", "\\..\\3RDPARTY.DAT",
                           "C:..\\..\\3RDPARTY.DAT"}) {
    DosHandle h;
    EXPECT_EQ(files.TryOpen(path, DosAccess::kReadWrite, h).code, 2) << path;
  }
  // Two steps up from the root still end at the root. The checks below look in x/c, where the file
  // belongs, and in both directories above it.
  files.Close(files.Create("C:\\..\\..\\NEW.DAT"));
  EXPECT_TRUE(tmp_.Exists("x/c/NEW.DAT"));
  EXPECT_FALSE(tmp_.Exists("x/NEW.DAT"));
  EXPECT_FALSE(tmp_.Exists("NEW.DAT"));
  EXPECT_EQ(tmp_.ReadFile("x/3RDPARTY.DAT"), "another list");
}

// What the words after an error are made of: the DOS path, the path on the file system and
// the system's reason, for a failure by path and for one by handle.
TEST_F(PosixDosFilesTest, FailuresSayWhatFailedWhere) {
  PosixDosFiles files(Config());
  DosHandle h;
  // LORD and SUB are both missing. The native path gives the whole way in the spelling asked for,
  // while the reason names the first part that is missing.
  DosError e = files.TryOpen("C:\\LORD\\SUB\\3RDPARTY.DAT", DosAccess::kRead, h);
  EXPECT_EQ(e.code, 3);
  EXPECT_EQ(e.dos_path, "C:\\LORD\\SUB\\3RDPARTY.DAT");
  EXPECT_EQ(e.native_path, tmp_ / "LORD/SUB/3RDPARTY.DAT");
  // The operator joins the whole text to the directory, so this is the path of LORD followed by
  // the words "does not exist". The same trick is used for the next reason.
  EXPECT_EQ(e.reason, tmp_ / "LORD does not exist");

  tmp_.WriteFile("LORD", "a file where a directory should be");
  e = files.TryOpen("C:\\LORD\\3RDPARTY.DAT", DosAccess::kRead, h);
  EXPECT_EQ(e.reason, tmp_ / "LORD is no directory");

  e = files.TryOpen("Q:\\X.DAT", DosAccess::kRead, h);
  EXPECT_EQ(e.code, 3);
  EXPECT_EQ(e.dos_path, "Q:\\X.DAT");
  // An unmapped drive has no directory, so there is no path on the file system to report.
  EXPECT_TRUE(e.native_path.empty());

  tmp_.WriteFile("RO.DAT", "");
  tmp_.MakeReadOnly("RO.DAT");
  e = files.TryOpen("RO.DAT", DosAccess::kReadWrite, h);
  EXPECT_EQ(e.code, 5);
  EXPECT_NE(e.reason.find("read-only"), std::string::npos) << e.reason;

  DosHandle w = files.Create("SHORT.DAT");
  std::uint8_t buf[4];
  // A handle from Create may read as well as write: on the empty file this gives 100 for the early
  // end, not 5 for a refused direction. The error carries the path though the call was given a
  // handle alone, so the handle has to remember the name it was opened by.
  e = Stop([&] { files.ReadExact(w, buf); });
  EXPECT_EQ(e.code, 100);
  EXPECT_EQ(e.dos_path, "SHORT.DAT");
  EXPECT_EQ(e.native_path, tmp_ / "SHORT.DAT");
  EXPECT_EQ(e.reason, "the file ended before the bytes asked for");
  files.Close(w);
}

// The crash-safe replace.

TEST_F(PosixDosFilesTest, ReplaceKeepsModeOwnerAndSpelling) {
  tmp_.WriteFile("list.dat", "old list");
  // A mode that a newly made file would hardly have by default, so finding it after the replace
  // shows that it was taken over from the old list.
  ASSERT_EQ(chmod((tmp_ / "list.dat").c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  // Giving a file to another user takes root. Without it the test still checks mode, spelling and
  // content.
  if (root) {
    ASSERT_EQ(chown((tmp_ / "list.dat").c_str(), 1234, 4321), 0);
  }
  PosixDosFiles files(Config());
  DosHandle h =
      files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
  EXPECT_TRUE(tmp_.Exists("LIST.$$$"));
  files.Write(h, "new list");
  EXPECT_EQ(tmp_.ReadFile("list.dat"), "old list") << "the target is untouched until commit";
  // Until here the new text is in the temporary file alone. The commit gives that file the
  // target's name, so a reader finds either the old list or the whole new one.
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

TEST_F(PosixDosFilesTest, ReplaceRemovesAStaleTempAndNeverFollowsALink) {
  tmp_.WriteFile("LIST.DAT", "old");
  tmp_.WriteFile("victim", "victim's");
  struct Case {
    const char* what;
    std::function<void()> make_stale;
  };
  // The first stale file is spelled in lower case while the replace asks for "LIST.$$$", so it
  // also has to be found without regard to case. The two links would send the new text elsewhere
  // if the temporary file were opened through them.
  const Case cases[] = {
      {"stale file", [&] { tmp_.WriteFile("list.$$$", "stale"); }},
      {"link to another file",
       [&] { ASSERT_EQ(symlink((tmp_ / "victim").c_str(), (tmp_ / "LIST.$$$").c_str()), 0); }},
      {"dangling link",
       [&] { ASSERT_EQ(symlink((tmp_ / "gone").c_str(), (tmp_ / "LIST.$$$").c_str()), 0); }},
  };
  for (const Case& c : cases) {
    // Run again for each case, because the previous commit has used up the name of the temporary
    // file.
    c.make_stale();
    PosixDosFiles files(Config());
    DosHandle h =
        files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
    // The text is the case's own name, so a list left over from the previous round cannot pass for
    // this one.
    files.Write(h, c.what);
    files.CommitReplace(h);
    EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), c.what);
    EXPECT_EQ(Entries(), std::vector<std::string>{"LIST.DAT"}) << c.what;
    EXPECT_EQ(tmp_.ReadFile("victim"), "victim's") << c.what;
    // Opening the dangling link with permission to create would have made this file at its far
    // end.
    EXPECT_FALSE(tmp_.Exists("gone")) << c.what;
  }
}

// A stale temporary file is normally removed, but a read-only one is protected as any read-only
// file is: the replace stops with 5 and the file keeps its content.
TEST_F(PosixDosFilesTest, ReadOnlyStaleTempIsRefused) {
  tmp_.WriteFile("LIST.DAT", "old");
  tmp_.WriteFile("LIST.$$$", "stale");
  ASSERT_EQ(chmod((tmp_ / "LIST.$$$").c_str(), 0444), 0);
  PosixDosFiles files(Config());
  DosError e = Stop([&] {
    files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
  });
  EXPECT_EQ(e.code, 5) << Describe(e);
  EXPECT_EQ(tmp_.ReadFile("LIST.$$$"), "stale");
}

TEST_F(PosixDosFilesTest, FailureBeforeTheRenameLeavesTheTargetAlone) {
  struct Case {
    const char* what;
    SystemCall call;
    int err;
    int nth;  // which call of that kind fails (1-based)
    std::uint16_t code;
    DosOp op;
    bool replaced;  // the target holds the new text afterwards
  };
  // A commit makes two fsyncs: the first on the file before the rename, the second on the
  // directory after it. That is why the last case leaves the new text in place although it reports
  // an error: a failed commit does not always mean that the old list is still there.
  const Case cases[] = {
      {"write", SystemCall::kWrite, ENOSPC, 1, 101, DosOp::kWrite, false},
      {"file fsync", SystemCall::kFsync, EIO, 1, 101, DosOp::kFlush, false},
      {"rename", SystemCall::kRename, EXDEV, 1, 162, DosOp::kReplace, false},
      {"rename refused", SystemCall::kRename, EACCES, 1, 5, DosOp::kReplace, false},
      {"directory fsync", SystemCall::kFsync, EIO, 2, 101, DosOp::kFlush, true},
  };
  for (const Case& c : cases) {
    tmp_.WriteFile("LIST.DAT", "old");
    PosixDosFiles files(Config());
    DosHandle list = files.Open("LIST.DAT", DosAccess::kRead);
    // The replace is begun before the faults are armed, so the table tests Write and CommitReplace
    // alone.
    DosHandle h = files.BeginReplace(list, "LIST.DAT", "LIST.$$$");
    DosError e;
    int fsyncs = 0;
    {
      ScopedSystemCallFaults fault({{c.call, c.nth, c.err}});
      e = Stop([&] {
        files.Write(h, "new");
        files.CommitReplace(h);
      });
      fsyncs = fault.calls(SystemCall::kFsync);
    }
    files.Close(list);
    EXPECT_EQ(e.code, c.code) << c.what << ": " << Describe(e);
    EXPECT_EQ(e.op, c.op) << c.what;
    EXPECT_EQ(e.detail, c.err) << c.what;
    EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), c.replaced ? "new" : "old") << c.what;
    EXPECT_FALSE(tmp_.Exists("LIST.$$$")) << c.what;
    // After a failed fsync the kernel may have dropped the unwritten data, and a second call could
    // then succeed without the data being on the disk. A single call shows that the first answer
    // was taken as final.
    if (c.call == SystemCall::kFsync && c.nth == 1) {
      EXPECT_EQ(fsyncs, 1) << "a failed fsync is never retried";
    }
  }
}

TEST_F(PosixDosFilesTest, FullDiskDuringReplaceRemovesTheTemp) {
  tmp_.WriteFile("LIST.DAT", "old");
  int code = InChild([&] {
    // The old list of 3 bytes is below the limit and is not written to. The 50 new bytes pass it
    // after the tenth, so the failure leaves a partly filled temporary file that has to go.
    ScopedFileSizeLimit limit(10);
    PosixDosFiles files(Config());
    DosHandle h =
        files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
    return static_cast<int>(Stop([&] { files.Write(h, std::string(50, 'n')); }).code);
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), "old");
  EXPECT_FALSE(tmp_.Exists("LIST.$$$"));
}

TEST_F(PosixDosFilesTest, AbortCloseAndUnfinishedReplacesLeaveNoTemp) {
  tmp_.WriteFile("LIST.DAT", "old");
  {
    // The inner scope makes the destructor run before the last checks, so they see what the object
    // cleans up by itself.
    PosixDosFiles files(Config());
    DosHandle h =
        files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
    files.Write(h, "new");
    files.AbortReplace(h);
    files.AbortReplace(h);  // a second abort is harmless
    EXPECT_FALSE(tmp_.Exists("LIST.$$$"));
    // Closing a replace handle abandons the replace as an abort does.
    h = files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT", "LIST.$$$");
    files.Write(h, "new");
    files.Close(h);
    EXPECT_FALSE(tmp_.Exists("LIST.$$$")) << "Close left the temporary file";
    EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), "old");
    // The returned handle is dropped on purpose: neither commit, abort nor close follows, and the
    // destructor has to remove the temporary file.
    files.BeginReplace(files.Open("LIST.DAT", DosAccess::kRead), "LIST.DAT",
                       "LIST.$$$");  // left open: the program stopped
    EXPECT_TRUE(tmp_.Exists("LIST.$$$"));
  }
  EXPECT_FALSE(tmp_.Exists("LIST.$$$"));
  EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), "old");
}

TEST_F(PosixDosFilesTest, ReplaceOfAMissingTargetIsFileNotFound) {
  // The list was read, then its name went away before the replace began.
  tmp_.WriteFile("LIST.DAT", "old");
  PosixDosFiles files(Config());
  DosHandle list = files.Open("LIST.DAT", DosAccess::kRead);
  // Removing the name leaves the open handle usable, so what fails below is the name given to
  // BeginReplace and not the handle.
  ASSERT_EQ(unlink((tmp_ / "LIST.DAT").c_str()), 0);
  // A name that is gone stops with an error. A name that now holds another file does not: there
  // BeginReplace returns an invalid handle, as AFileRenamedOverTheNameIsNeverReplaced shows.
  EXPECT_EQ(Stop([&] { files.BeginReplace(list, "LIST.DAT", "LIST.$$$"); }).code, 2);
  EXPECT_EQ(Stop([&] { files.BeginReplace(list, "NODIR\\LIST.DAT", "LIST.$$$"); }).code, 3);
  EXPECT_FALSE(tmp_.Exists("LIST.$$$"));
}

}  // namespace
}  // namespace duskmire

namespace duskmire {
namespace {

// Files that are not regular: opened without blocking, refused, never touched.

TEST_F(PosixDosFilesTest, NotRegularFilesAreAccessDeniedWithoutBlocking) {
  // Opening a FIFO for one direction normally waits until somebody opens the other end, and nobody
  // does here.
  ASSERT_EQ(mkfifo((tmp_ / "fifo.dat").c_str(), 0644), 0);
  // The links themselves are harmless names in the temporary directory; the refusal has to go by
  // the kind of file they lead to.
  ASSERT_EQ(symlink("/dev/zero", (tmp_ / "zero.dat").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (tmp_ / "null.dat").c_str()), 0);
  // In a child that an alarm ends, so that an open that blocks fails the test instead of
  // hanging it.
  const int failed = InChild([&] {
    alarm(10);
    PosixDosFiles files(Config());
    // Counts the attempts so that the exit status tells which one went wrong: five for each name,
    // four ways to open and then Create. A status of 8, for instance, is ZERO.DAT opened for
    // reading and writing.
    int n = 0;
    for (const char* name : {"FIFO.DAT", "ZERO.DAT", "NULL.DAT"}) {
      for (DosAccess access :
           {DosAccess::kRead, DosAccess::kWrite, DosAccess::kReadWrite, DosAccess::kAppend}) {
        DosHandle h;
        ++n;
        if (files.TryOpen(name, access, h).code != 5 || h.valid()) return n;
      }
      ++n;
      if (Stop([&] { files.Create(name); }).code != 5) return n;
    }
    return 0;
  });
  EXPECT_EQ(failed, 0) << "case " << failed << " was not refused with 5 (255: it blocked)";
  struct stat st;
  // lstat looks at the entry itself, so it would show a FIFO or a link that had been replaced by a
  // regular file.
  ASSERT_EQ(lstat((tmp_ / "fifo.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat((tmp_ / "null.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null was replaced";
}

TEST_F(PosixDosFilesTest, ControlCharactersInAPathAreNoPath) {
  tmp_.WriteFile("victim.txt", "victim");
  ASSERT_EQ(mkdir((tmp_ / "lord").c_str(), 0755), 0);
  // The first two need explicit lengths, since a plain literal would end at the NUL: 10 characters
  // of "victim.txt", the NUL and, in the first, a backslash make 12. Handed on as a C string,
  // either would end at the NUL and name the existing victim.txt.
  const std::string paths[] = {
      std::string("victim.txt\0\\", 12),
      std::string("victim.txt\0", 11),
      "LORD\\\x01.DAT",
      "\x1f",
      "C:\\LORD\\A\tB",
  };
  PosixDosFiles files(Config());
  for (const std::string& p : paths) {
    DosHandle h;
    DosError e = files.TryOpen(p, DosAccess::kAppend, h);
    EXPECT_EQ(e.code, 3) << Describe(e);
    EXPECT_EQ(Stop([&] { files.Create(p); }).code, 3);
  }
  DosHandle list = files.Create("LIST.DAT");
  // Both names given to BeginReplace are checked, the target's here and the temporary file's in
  // the next call. `list` is a good handle, so the paths are what is refused.
  EXPECT_EQ(Stop([&] { files.BeginReplace(list, std::string("LIST.DAT\0", 9), "LIST.$$$"); }).code,
            3);
  EXPECT_EQ(Stop([&] { files.BeginReplace(list, "LIST.DAT", "LIST.\n"); }).code, 3);
  files.Close(list);
  EXPECT_EQ(tmp_.ReadFile("victim.txt"), "victim");
  EXPECT_EQ(Entries(), std::vector<std::string>{"LIST.DAT"});
}

TEST_F(PosixDosFilesTest, DirectoryListingFailuresGoThroughTheErrnoTable) {
  // "LORD" must be listed to find "lord": with no descriptor left for that it is 4, and an
  // unreadable directory is 5, never "no such file".
  ASSERT_EQ(mkdir((tmp_ / "lord").c_str(), 0755), 0);
  tmp_.WriteFile("lord/3rdparty.dat", "x");
  const int code = InChild([&] {
    PosixDosFiles files(Config());
    DosHandle warm;
    // The path is opened once without a limit, which shows that it can be found, so a failure
    // below is due to the missing descriptor.
    if (files.TryOpen("LORD\\3RDPARTY.DAT", DosAccess::kRead, warm).code != 0) return 252;
    files.Close(warm);
    DosHandle h;
    DosError e;
    {
      ScopedDescriptorLimit limit(0);
      e = files.TryOpen("LORD\\3RDPARTY.DAT", DosAccess::kRead, h);
    }
    // The code is passed on when the cause was EMFILE, the process's own limit; any other cause
    // shows as 253.
    return e.detail == EMFILE ? static_cast<int>(e.code) : 253;
  });
  EXPECT_EQ(code, 4);

  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
  ASSERT_EQ(chmod(tmp_.path().c_str(), 0777), 0);
  // The owner may write and enter, others may just enter. The file is called list.dat and asked
  // for as LIST.DAT, so finding it takes a listing, which the other user is refused.
  ASSERT_EQ(mkdir((tmp_ / "secret").c_str(), 0311), 0);  // may be passed, not listed
  tmp_.WriteFile("secret/list.dat", "x");
  const int denied = InChild([&] {
    if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) return 254;
    PosixDosFiles files(Config());
    DosHandle h;
    return static_cast<int>(files.TryOpen("SECRET\\LIST.DAT", DosAccess::kRead, h).code);
  });
  EXPECT_EQ(denied, 5);
}

// Sharing with other writers.

TEST_F(PosixDosFilesTest, TheLockExcludesOtherOpenFilesAndOtherTools) {
  tmp_.WriteFile("LIST.DAT", "x");
  PosixDosFiles a(Config());
  PosixDosFiles b(Config());
  // Three separate openings of one file, two through one object and one through another, so the
  // lock is tested within an object as well as between objects.
  DosHandle first = a.Open("LIST.DAT", DosAccess::kReadWrite);
  DosHandle second = a.Open("LIST.DAT", DosAccess::kAppend);
  DosHandle other = b.Open("LIST.DAT", DosAccess::kWrite);
  ASSERT_TRUE(a.TryLock(first));
  EXPECT_TRUE(a.TryLock(first)) << "the holder may ask again";
  // Classic fcntl locks belong to the process and would let this one through. The lock therefore
  // has to belong to the open file.
  EXPECT_FALSE(a.TryLock(second)) << "another open file of the same process";
  EXPECT_FALSE(b.TryLock(other));
  // A tool that takes a classic fcntl write lock on the whole file waits for it too.
  const int tool = InChild([&] {
    const int fd = open((tmp_ / "LIST.DAT").c_str(), O_RDWR);
    // The braces set start and length to 0, and a length of 0 reaches to the end of the file
    // however long it grows. F_SETLK returns at once when the lock is held, so the child cannot
    // hang.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1;
  });
  EXPECT_EQ(tool, 1) << "a classic lock got through";
  // Closing the holder's handle releases the lock, and the two that were refused can then take it
  // one after the other.
  a.Close(first);
  EXPECT_TRUE(a.TryLock(second));
  EXPECT_FALSE(b.TryLock(other));
  a.Close(second);
  EXPECT_TRUE(b.TryLock(other));
  b.Close(other);
  // Only a handle that may write may hold the lock.
  DosHandle reader = a.Open("LIST.DAT", DosAccess::kRead);
  EXPECT_EQ(Stop([&] { a.TryLock(reader); }).code, 5);
}

TEST_F(PosixDosFilesTest, StillNamesFollowsWhatTheNameHolds) {
  tmp_.WriteFile("list.dat", "old");
  ASSERT_EQ(symlink("list.dat", (tmp_ / "link.dat").c_str()), 0);
  PosixDosFiles files(Config());
  DosHandle h = files.Open("LIST.DAT", DosAccess::kRead);
  EXPECT_TRUE(files.StillNames(h, "LIST.DAT"));
  EXPECT_TRUE(files.StillNames(h, "C:\\list.dat"));
  EXPECT_TRUE(files.StillNames(h, "LINK.DAT")) << "a link to the file names it";
  tmp_.WriteFile("new.dat", "new");
  // The rename puts another file under the name, while the handle goes on holding the old one.
  // StillNames has to compare the files themselves, as the name's text has not changed.
  ASSERT_EQ(rename((tmp_ / "new.dat").c_str(), (tmp_ / "list.dat").c_str()), 0);
  EXPECT_FALSE(files.StillNames(h, "LIST.DAT")) << "a new file was renamed over it";
  ASSERT_EQ(unlink((tmp_ / "list.dat").c_str()), 0);
  EXPECT_FALSE(files.StillNames(h, "LIST.DAT")) << "the name is gone";
  // A path that leads nowhere is answered with false, not with an error.
  EXPECT_FALSE(files.StillNames(h, "NODIR\\LIST.DAT"));
}

TEST_F(PosixDosFilesTest, AppendsGoToTheEndWhereverTheHandleStands) {
  tmp_.WriteFile("NEWS.TXT", "one\r\n");
  PosixDosFiles files(Config());
  DosHandle h = files.Open("NEWS.TXT", DosAccess::kAppend);
  // Moving to the start does not make the write overwrite "one": on an append handle the position
  // counts for reading, while a write goes to the end as it is at that moment. The file grows from
  // "one" to "two", then the other writer's "node", then "three".
  files.Seek(h, 0);
  files.Write(h, "two\r\n");
  // Another writer appends; the next block still lands behind it.
  std::ofstream(tmp_ / "NEWS.TXT", std::ios::app) << "node\r\n";
  files.Seek(h, 1);
  files.Write(h, "three\r\n");
  // Reading and cutting work as for any handle.
  std::uint8_t first[3];
  files.Seek(h, 0);
  files.ReadExact(h, first);
  EXPECT_EQ(std::string(first, first + 3), "one");
  files.Close(h);
  EXPECT_EQ(tmp_.ReadFile("NEWS.TXT"), "one\r\ntwo\r\nnode\r\nthree\r\n");
}

// The replace of a list that is linked, or was renamed over since it was read.

TEST_F(PosixDosFilesTest, ALinkedTargetIsReplacedWhereItIs) {
  ASSERT_EQ(mkdir((tmp_ / "real").c_str(), 0755), 0);
  tmp_.WriteFile("real/list.dat", "old");
  ASSERT_EQ(chmod((tmp_ / "real/list.dat").c_str(), 0604), 0);
  ASSERT_EQ(symlink("real/list.dat", (tmp_ / "LIST.DAT").c_str()), 0);
  PosixDosFiles files(Config());
  DosHandle list = files.Open("LIST.DAT", DosAccess::kRead);
  // The temporary file is given without a directory and still lands in real, where the link leads.
  // A rename has to stay within one file system, and renaming over LIST.DAT itself would replace
  // the link.
  DosHandle h = files.BeginReplace(list, "LIST.DAT", "LIST.$$$");
  EXPECT_TRUE(tmp_.Exists("real/LIST.$$$")) << "the copy is made beside the target";
  files.Write(h, "new");
  files.CommitReplace(h);
  files.Close(list);
  struct stat st;
  // lstat is needed here, as stat would follow the link and report a regular file in either case.
  ASSERT_EQ(lstat((tmp_ / "LIST.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link became a file";
  EXPECT_EQ(tmp_.ReadFile("real/list.dat"), "new");
  EXPECT_EQ(Mode("real/list.dat"), 0604u);
  EXPECT_FALSE(tmp_.Exists("real/LIST.$$$"));
  EXPECT_FALSE(tmp_.Exists("LIST.$$$"));
}

TEST_F(PosixDosFilesTest, OtherHardLinksKeepTheOldFile) {
  tmp_.WriteFile("LIST.DAT", "old");
  // The replace moves a new file under one name and does not rewrite the old one. A second hard
  // link therefore goes on naming the old file with the old text.
  ASSERT_EQ(link((tmp_ / "LIST.DAT").c_str(), (tmp_ / "other.dat").c_str()), 0);
  PosixDosFiles files(Config());
  DosHandle list = files.Open("LIST.DAT", DosAccess::kRead);
  DosHandle h = files.BeginReplace(list, "LIST.DAT", "LIST.$$$");
  files.Write(h, "new");
  files.CommitReplace(h);
  files.Close(list);
  EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), "new");
  EXPECT_EQ(tmp_.ReadFile("other.dat"), "old");
}

TEST_F(PosixDosFilesTest, AFileRenamedOverTheNameIsNeverReplaced) {
  // Another file takes the list's name after it was read (a program that takes no lock):
  // before the replace begins nothing is created, and just before the rename nothing is
  // renamed; either way the caller is told to start again, and the other file stays.
  for (bool after_begin : {false, true}) {
    for (DosAccess access : {DosAccess::kRead, DosAccess::kReplace}) {
      tmp_.WriteFile("LIST.DAT", "read");
      PosixDosFiles files(Config());
      DosHandle list = files.Open("LIST.DAT", access);
      DosHandle h;
      if (after_begin) {
        h = files.BeginReplace(list, "LIST.DAT", "LIST.$$$");
        ASSERT_TRUE(h.valid());
        files.Write(h, "copy of read");
      }
      tmp_.WriteFile("other", "other");
      // WriteFile and rename together give the name a different file, as an outside program would
      // that writes a copy and renames it.
      ASSERT_EQ(rename((tmp_ / "other").c_str(), (tmp_ / "LIST.DAT").c_str()), 0);
      if (after_begin) {
        // A false return is no error: the commit saw that the name holds another file than the one
        // read. The temporary file is removed and the handle ends with it, so the caller has to
        // open the list again and begin anew.
        EXPECT_FALSE(files.CommitReplace(h));
        EXPECT_EQ(Stop([&] { files.Write(h, "x"); }).code, dos_code::kInvalidHandle)
            << "the handle is gone";
      } else {
        // Here the change is noticed before anything is made, and the invalid handle is the sign
        // to start again.
        EXPECT_FALSE(files.BeginReplace(list, "LIST.DAT", "LIST.$$$").valid());
      }
      files.Close(list);
      EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), "other") << after_begin;
      EXPECT_EQ(Entries(), std::vector<std::string>{"LIST.DAT"}) << after_begin;
    }
  }
}

TEST_F(PosixDosFilesTest, AReplacedFileAppendsAndKeepsItsLock) {
  // Once it has the name, others may append to the new list (LORD's nodes): the handle's
  // writes go behind theirs, and the lock taken before the rename holds on.
  tmp_.WriteFile("LIST.DAT", "old\r\n");
  PosixDosFiles files(Config());
  DosHandle list = files.Open("LIST.DAT", DosAccess::kReplace);
  DosHandle h = files.BeginReplace(list, "LIST.DAT", "LIST.$$$");
  files.Write(h, "new\r\n");
  files.Flush(h);
  // Taken while the file still has its temporary name. Other writers find the new list from the
  // rename on, so a lock taken later would leave them a moment to get in first.
  ASSERT_TRUE(files.TryLock(h));
  ASSERT_TRUE(files.CommitReplace(h));
  std::ofstream(tmp_ / "LIST.DAT", std::ios::binary | std::ios::app) << "node\r\n";
  // The handle stays open after a successful commit and now behaves like an append handle: "late"
  // goes behind the other writer's "node" and does not overwrite it.
  files.Write(h, "late\r\n");
  EXPECT_EQ(tmp_.ReadFile("LIST.DAT"), "new\r\nnode\r\nlate\r\n");
  PosixDosFiles other(Config());
  DosHandle again = other.Open("LIST.DAT", DosAccess::kReadWrite);
  EXPECT_FALSE(other.TryLock(again)) << "the new list's lock went with the rename";
  files.Close(h);
  EXPECT_TRUE(other.TryLock(again));
  other.Close(again);
  files.Close(list);
}

TEST_F(PosixDosFilesTest, AListOpenedForTheReplaceStaysTheFileItsLinkNamedThen) {
  // The link is followed once, at the open: repointed afterwards, it changes nothing for
  // the handle, whose file is replaced where it is, and the file it names now stays.
  ASSERT_EQ(mkdir((tmp_ / "a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tmp_ / "b").c_str(), 0755), 0);
  tmp_.WriteFile("a/list.dat", "A");
  tmp_.WriteFile("b/list.dat", "B");
  ASSERT_EQ(symlink("a/list.dat", (tmp_ / "LIST.DAT").c_str()), 0);
  PosixDosFiles files(Config());
  // With kReplace the file behind the link is settled at the open. The handle keeps a/list.dat as
  // its target, whatever LIST.DAT leads to later.
  DosHandle list = files.Open("LIST.DAT", DosAccess::kReplace);
  ASSERT_EQ(unlink((tmp_ / "LIST.DAT").c_str()), 0);
  ASSERT_EQ(symlink("b/list.dat", (tmp_ / "LIST.DAT").c_str()), 0);
  // Followed now, LIST.DAT would lead to b/list.dat and the answer would be false. For a kReplace
  // handle the check uses the name found at the open, a/list.dat, which still holds the file.
  EXPECT_TRUE(files.StillNames(list, "LIST.DAT")) << "the file's own name still names it";
  DosHandle h = files.BeginReplace(list, "LIST.DAT", "LIST.$$$");
  ASSERT_TRUE(h.valid());
  EXPECT_TRUE(tmp_.Exists("a/LIST.$$$"));
  files.Write(h, "new A");
  EXPECT_TRUE(files.CommitReplace(h));
  // After a commit the close just ends the handle; before one it would have abandoned the replace
  // and removed the file.
  files.Close(h);
  files.Close(list);
  EXPECT_EQ(tmp_.ReadFile("a/list.dat"), "new A");
  EXPECT_EQ(tmp_.ReadFile("b/list.dat"), "B");
  struct stat st;
  ASSERT_EQ(lstat((tmp_ / "LIST.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(PosixDosFilesTest, FlushFailsAsAWriteDoes) {
  tmp_.WriteFile("LIST.DAT", "old");
  PosixDosFiles files(Config());
  DosHandle list = files.Open("LIST.DAT", DosAccess::kReplace);
  DosHandle h = files.BeginReplace(list, "LIST.DAT", "LIST.$$$");
  DosError e;
  {
    ScopedSystemCallFaults fault({{SystemCall::kFsync, 1, EIO}});
    e = Stop([&] { files.Flush(h); });
  }
  EXPECT_EQ(e.code, dos_code::kDiskWrite);
  EXPECT_EQ(e.op, DosOp::kFlush);
  // Checked while `files` still exists, so it is the failed Flush that removed the temporary file
  // and not the destructor.
  EXPECT_FALSE(tmp_.Exists("LIST.$$$")) << "a failure on a replace handle removes its file";
  files.Close(list);
}

}  // namespace
}  // namespace duskmire
