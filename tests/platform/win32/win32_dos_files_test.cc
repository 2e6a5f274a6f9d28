// The DOS file services on real Windows files in a temporary directory: DOS's error codes for
// missing files and directories, read-only files, directories and devices; transfers; appends
// from two handles; the shared files' lock; the crash-safe replace; the faults no file system
// gives on demand, through failing Windows calls (support/win32/system_call_faults.h); the
// program's own path.
#include "platform/win32/win32_dos_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/win32/system_call_faults.h"

namespace duskmire {
namespace {

using testing::ScopedSystemCallFaults;
using testing::SystemCall;
using testing::TempDir;

std::span<std::uint8_t> Bytes(std::string& s) {
  return std::span(reinterpret_cast<std::uint8_t*>(s.data()), s.size());
}

class Win32DosFilesTest : public ::testing::Test {
 protected:
  Win32DosConfig Config() {
    Win32DosConfig c;
    c.current_dir = std::filesystem::path(dir_.path()).wstring();
    return c;
  }
  std::wstring Wide(std::string_view name) const {
    return std::filesystem::path(dir_ / name).wstring();
  }
  void SetReadOnly(std::string_view name) {
    ASSERT_TRUE(SetFileAttributesW(Wide(name).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  void MakeDir(std::string_view name) {
    ASSERT_TRUE(CreateDirectoryW(Wide(name).c_str(), nullptr));
  }
  DWORD Attributes(std::string_view name) const { return GetFileAttributesW(Wide(name).c_str()); }

  // The whole file through the layer.
  std::string ReadAll(DosFiles& files, std::string_view path) {
    DosHandle h = files.Open(path, DosAccess::kRead);
    std::string s(files.Size(h), '\0');
    files.ReadExact(h, Bytes(s));
    files.Close(h);
    return s;
  }

  TempDir dir_;
};

// The code a call stopped with, or 0 when it did not stop.
template <typename F>
DosError Stop(F&& f) {
  try {
    f();
  } catch (const DosError& e) {
    return e;
  }
  return DosError{};
}

TEST_F(Win32DosFilesTest, OpenGivesDosCodes) {
  dir_.WriteFile("FILE.DAT", "x");
  dir_.WriteFile("RO.DAT", "kept");
  SetReadOnly("RO.DAT");
  MakeDir("SUBDIR");
  dir_.WriteFile("SUBDIR/IN.DAT", "in");
  Win32DosFiles files(Config());
  const std::string absolute = dir_.path() + "\\SUBDIR\\IN.DAT";
  struct Case {
    const char* what;
    std::string path;
    DosAccess access;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"a missing file", "NOFILE.DAT", DosAccess::kRead, 2},
      {"a missing directory", "NODIR\\X.DAT", DosAccess::kRead, 3},
      {"a file where a directory should be", "FILE.DAT\\X.DAT", DosAccess::kRead, 3},
      {"a directory", "SUBDIR", DosAccess::kRead, 5},
      {"a read-only file for writing", "RO.DAT", DosAccess::kReadWrite, 5},
      {"a read-only file for appending", "RO.DAT", DosAccess::kAppend, 5},
      {"a read-only file for reading", "RO.DAT", DosAccess::kRead, 0},
      {"a control character", "FILE\x01.DAT", DosAccess::kRead, 3},
      {"a tab", "FILE\t.DAT", DosAccess::kRead, 3},
      {"a device", "NUL", DosAccess::kReadWrite, 5},
      {"letter case is the file system's", "subdir\\in.dat", DosAccess::kRead, 0},
      {"the slash separates too", "SUBDIR/IN.DAT", DosAccess::kReadWrite, 0},
      {"a full path with its drive", absolute, DosAccess::kRead, 0},
  };
  for (const Case& c : cases) {
    DosHandle h;
    DosError e = files.TryOpen(c.path, c.access, h);
    EXPECT_EQ(e.code, c.code) << c.what << " (detail " << e.detail << ")";
    EXPECT_EQ(e.op, DosOp::kOpen) << c.what;
    if (e.code == 0) files.Close(h);
  }
}

TEST_F(Win32DosFilesTest, CreateEmptiesButNeverAReadOnlyFile) {
  dir_.WriteFile("OLD.DAT", "old content");
  dir_.WriteFile("RO.DAT", "kept");
  SetReadOnly("RO.DAT");
  MakeDir("SUBDIR");
  Win32DosFiles files(Config());

  DosHandle h = files.Create("NEW.DAT");
  EXPECT_EQ(files.Size(h), 0u);
  files.Write(h, "new");
  files.Close(h);
  EXPECT_EQ(dir_.ReadFile("NEW.DAT"), "new");

  h = files.Create("old.dat");
  EXPECT_EQ(files.Size(h), 0u);
  files.Close(h);
  EXPECT_EQ(dir_.ReadFile("OLD.DAT"), "");

  DosError e = Stop([&] { files.Create("RO.DAT"); });
  EXPECT_EQ(e.code, 5);
  EXPECT_EQ(e.op, DosOp::kCreate);
  EXPECT_EQ(dir_.ReadFile("RO.DAT"), "kept");
  EXPECT_EQ(Stop([&] { files.Create("SUBDIR"); }).code, 5);
  EXPECT_EQ(Stop([&] { files.Create("NUL"); }).code, 5);
  EXPECT_EQ(Stop([&] { files.Create("NODIR\\NEW.DAT"); }).code, 3);
  EXPECT_EQ(Stop([&] { files.Create("BAD\x1F.DAT"); }).code, 3);
  EXPECT_FALSE(dir_.Exists("NODIR"));
}

TEST_F(Win32DosFilesTest, TransfersMoveExactlyWhatIsAsked) {
  Win32DosFiles files(Config());
  DosHandle h = files.Create("DATA.DAT");
  files.Write(h, "0123456789");
  EXPECT_EQ(files.Size(h), 10u);
  files.Seek(h, 4);
  std::string four(4, '\0');
  files.ReadExact(h, Bytes(four));
  EXPECT_EQ(four, "4567");
  std::string rest(8, '\0');
  EXPECT_EQ(files.ReadSome(h, Bytes(rest)), 2u);
  EXPECT_EQ(rest.substr(0, 2), "89");
  EXPECT_EQ(files.ReadSome(h, Bytes(rest)), 0u);  // at the end
  files.Seek(h, 8);
  DosError e = Stop([&] { files.ReadExact(h, Bytes(four)); });
  EXPECT_EQ(e.code, 100);  // two bytes of four
  EXPECT_EQ(e.detail, 0);
  files.Seek(h, 3);
  files.Truncate(h);
  EXPECT_EQ(files.Size(h), 3u);
  // Each handle has its own position, as on DOS.
  DosHandle other = files.Open("DATA.DAT", DosAccess::kRead);
  std::string first(3, '\0');
  files.ReadExact(other, Bytes(first));
  EXPECT_EQ(first, "012");
  files.Close(other);
  files.Close(h);
  // A handle open for reading only cannot write.
  h = files.Open("DATA.DAT", DosAccess::kRead);
  EXPECT_EQ(Stop([&] { files.Write(h, "x"); }).code, 5);
  files.Close(h);
  EXPECT_EQ(Stop([&] { files.Close(h); }).code, 6);  // no longer open
}

TEST_F(Win32DosFilesTest, AppendsFromTwoHandlesNeverOverwriteEachOther) {
  dir_.WriteFile("LOGNOW.TXT", "news\r\n\x1A");
  Win32DosFiles files(Config());
  DosHandle a = files.Open("LOGNOW.TXT", DosAccess::kAppend);
  DosHandle b = files.Open("LOGNOW.TXT", DosAccess::kAppend);
  // The Ctrl-Z is cut through the appending handle, as the install does.
  files.Seek(a, 6);
  files.Truncate(a);
  files.Seek(a, 0);  // the position does not matter to an append
  files.Write(a, "a1\r\n");
  files.Write(b, "b1\r\n");
  files.Write(a, "a2\r\n");
  files.Seek(b, 0);
  std::string head(4, '\0');
  files.ReadExact(b, Bytes(head));  // reading still starts at the handle's position
  EXPECT_EQ(head, "news");
  files.Write(b, "b2\r\n");
  files.Close(a);
  files.Close(b);
  EXPECT_EQ(dir_.ReadFile("LOGNOW.TXT"), "news\r\na1\r\nb1\r\na2\r\nb2\r\n");
}

TEST_F(Win32DosFilesTest, TheLockExcludesOtherHandlesButNotTheirReads) {
  dir_.WriteFile("3RDPARTY.DAT", "list\r\n");
  Win32DosFiles files(Config());
  DosHandle a = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
  DosHandle b = files.Open("3RDPARTY.DAT", DosAccess::kAppend);
  EXPECT_TRUE(files.TryLock(a));
  EXPECT_FALSE(files.TryLock(b));
  // The lock covers no data: LORD's readers and writers that take no lock go on.
  EXPECT_EQ(ReadAll(files, "3RDPARTY.DAT"), "list\r\n");
  files.Write(b, "more\r\n");
  files.Close(a);
  EXPECT_TRUE(files.TryLock(b));
  files.Close(b);
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "list\r\nmore\r\n");
}

TEST_F(Win32DosFilesTest, ReplaceTakesTheTargetsPlaceAndItsAttributes) {
  dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
  ASSERT_TRUE(SetFileAttributesW(Wide("3RDPARTY.DAT").c_str(), FILE_ATTRIBUTE_HIDDEN));
  dir_.WriteFile("3RDPARTY.$$$", "stale");
  Win32DosFiles files(Config());
  DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
  ASSERT_TRUE(files.TryLock(list));
  EXPECT_TRUE(files.StillNames(list, "3rdparty.dat"));
  DosHandle temp;
  ASSERT_EQ(Stop([&] { temp = files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$"); }).code, 0);
  EXPECT_EQ(files.Size(temp), 0u);  // the stale file is gone
  files.Write(temp, "new\r\n");
  DosError e = Stop([&] { files.CommitReplace(temp); });
  ASSERT_EQ(e.code, 0) << static_cast<int>(e.op) << " " << e.detail;
  EXPECT_FALSE(files.StillNames(list, "3RDPARTY.DAT"));
  files.Close(list);
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "new\r\n");
  EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$"));
  EXPECT_NE(Attributes("3RDPARTY.DAT") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(Win32DosFilesTest, ReplaceRefusesReadOnlyFilesAndLeavesTheTarget) {
  dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
  Win32DosFiles files(Config());

  // A read-only stale temporary file is not emptied.
  dir_.WriteFile("3RDPARTY.$$$", "stale");
  SetReadOnly("3RDPARTY.$$$");
  DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kRead);
  DosError e = Stop([&] { files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$"); });
  EXPECT_EQ(e.code, 5);
  EXPECT_EQ(e.op, DosOp::kCreate);
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.$$$"), "stale");
  files.Close(list);
  ASSERT_TRUE(SetFileAttributesW(Wide("3RDPARTY.$$$").c_str(), FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(DeleteFileW(Wide("3RDPARTY.$$$").c_str()));

  // A read-only target: nothing is created.
  SetReadOnly("3RDPARTY.DAT");
  list = files.Open("3RDPARTY.DAT", DosAccess::kRead);
  e = Stop([&] { files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$"); });
  EXPECT_EQ(e.code, 5);
  EXPECT_EQ(e.op, DosOp::kReplace);
  EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$"));
  files.Close(list);
  ASSERT_TRUE(SetFileAttributesW(Wide("3RDPARTY.DAT").c_str(), FILE_ATTRIBUTE_NORMAL));

  // An abandoned replace leaves the target and no temporary file.
  list = files.Open("3RDPARTY.DAT", DosAccess::kRead);
  DosHandle temp = files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
  files.Write(temp, "half");
  files.AbortReplace(temp);
  files.Close(list);
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "old\r\n");
  EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$"));
}

// The replace lets go only of the handle it was given: a handle opened later in the same
// slot keeps its file, and the replace then fails (or, with the POSIX rename, succeeds).
TEST_F(Win32DosFilesTest, ReplaceLetsGoOnlyOfTheHandleItWasGiven) {
  dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
  Win32DosFiles files(Config());
  DosHandle first = files.Open("3RDPARTY.DAT", DosAccess::kRead);
  DosHandle temp = files.BeginReplace(first, "3RDPARTY.DAT", "3RDPARTY.$$$");
  files.Close(first);
  DosHandle later = files.Open("3RDPARTY.DAT", DosAccess::kRead);
  ASSERT_EQ(later, first);  // the same slot, another file
  files.Write(temp, "new\r\n");
  DosError e = Stop([&] { files.CommitReplace(temp); });
  EXPECT_TRUE(e.code == 0 || e.code == 5) << e.code;
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), e.code == 0 ? "new\r\n" : "old\r\n");
  std::string s(5, '\0');
  files.ReadExact(later, Bytes(s));
  EXPECT_EQ(s, "old\r\n");
  files.Close(later);
  EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$"));
}

// The faults that no file system gives on demand: each stops with its DOS code, and a failed
// replace leaves the target as it was and no temporary file.
TEST_F(Win32DosFilesTest, FaultsStopWithTheirCodes) {
  constexpr std::size_t kAll = testing::SystemCallFault::kNoLimit;
  struct Case {
    const char* what;
    SystemCall call;
    std::uint32_t error;
    std::size_t limit;
    bool replace;  // the fault hits a replace; otherwise a plain write to DATA.DAT
    std::uint16_t code;
    DosOp op;
  };
  const Case cases[] = {
      {"a flush that fails", SystemCall::kFlush, ERROR_IO_DEVICE, kAll, true, 101, DosOp::kFlush},
      {"a move that is refused", SystemCall::kMove, ERROR_SHARING_VIOLATION, kAll, true, 5,
       DosOp::kReplace},
      {"a full disk while copying", SystemCall::kWrite, ERROR_DISK_FULL, kAll, true, 101,
       DosOp::kWrite},
      {"a full disk", SystemCall::kWrite, ERROR_HANDLE_DISK_FULL, kAll, false, 101, DosOp::kWrite},
      {"a write that makes no progress", SystemCall::kWrite, 0, 0, false, 101, DosOp::kWrite},
      {"a write fault", SystemCall::kWrite, ERROR_WRITE_FAULT, kAll, false, 160, DosOp::kWrite},
      {"a drive that is not ready", SystemCall::kOpen, ERROR_NOT_READY, kAll, false, 152,
       DosOp::kOpen},
      {"a write-protected disk", SystemCall::kOpen, ERROR_WRITE_PROTECT, kAll, false, 150,
       DosOp::kOpen},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
    dir_.WriteFile("DATA.DAT", "");
    Win32DosFiles files(Config());
    DosError e;
    if (c.replace) {
      DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kRead);
      DosHandle temp = files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
      {
        ScopedSystemCallFaults fault({{c.call, 0, c.error, c.limit}});
        e = Stop([&] {
          files.Write(temp, "new\r\n");
          files.CommitReplace(temp);
        });
      }
      files.Close(list);
      EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "old\r\n") << c.what;
      EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$")) << c.what;
    } else {
      ScopedSystemCallFaults fault({{c.call, 0, c.error, c.limit}});
      e = Stop([&] {
        DosHandle h = files.Open("DATA.DAT", DosAccess::kReadWrite);
        files.Write(h, "data");
      });
    }
    EXPECT_EQ(e.code, c.code) << c.what;
    EXPECT_EQ(e.op, c.op) << c.what;
    EXPECT_EQ(e.detail, static_cast<std::uint16_t>(c.error)) << c.what;
  }
}

bool IsShortName(const std::string& part) {
  const std::size_t dot = part.find('.');
  const std::size_t base = dot == std::string::npos ? part.size() : dot;
  const std::size_t ext = dot == std::string::npos ? 0 : part.size() - dot - 1;
  return base >= 1 && base <= 8 && ext <= 3 && part.find(' ') == std::string::npos;
}

TEST_F(Win32DosFilesTest, ProgramPathIsShortAndUpperCase) {
  MakeDir("Long Directory Name");
  dir_.WriteFile("Long Directory Name/duskmire setup.exe", "MZ");
  Win32DosConfig config = Config();
  config.executable = Wide("Long Directory Name/duskmire setup.exe");
  Win32DosFiles files(config);
  const std::string path = files.ExecutablePath();
  ASSERT_FALSE(path.empty());
  for (char c : path) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << path;
  // The last two parts have short names where the volume makes them.
  wchar_t probe[MAX_PATH];
  if (GetShortPathNameW(config.executable->c_str(), probe, MAX_PATH) > 0 &&
      std::wstring(probe).find(L' ') == std::wstring::npos) {
    const std::size_t last = path.rfind('\\');
    const std::size_t before = path.rfind('\\', last - 1);
    EXPECT_TRUE(IsShortName(path.substr(last + 1))) << path;
    EXPECT_TRUE(IsShortName(path.substr(before + 1, last - before - 1))) << path;
  }
  // It names the program, for Windows and for a DOS program alike.
  EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;

  config.executable = L"";
  EXPECT_EQ(Win32DosFiles(config).ExecutablePath(), "");
  // By default it is this program's own.
  const std::string own = Win32DosFiles(Win32DosConfig{}).ExecutablePath();
  EXPECT_NE(own.find(".EXE"), std::string::npos) << own;
  EXPECT_NE(GetFileAttributesA(own.c_str()), INVALID_FILE_ATTRIBUTES) << own;
}

// Under DOSBox's drives (a map in force) a letter is the directory it mounts, not Windows'
// drive of that letter; ".." stops at that directory's root; a letter it does not give is
// path not found.
TEST_F(Win32DosFilesTest, UnderDosboxsDrivesALetterIsItsMountedDirectory) {
  MakeDir("bbs");
  MakeDir("bbs/LORD");
  dir_.WriteFile("bbs/LORD/3RDPARTY.DAT", "list");
  dir_.WriteFile("bbs/LORD/SETUP.EXE", "MZ");
  dir_.WriteFile("ABOVE.DAT", "above drive C:");
  Win32DosConfig config = Config();
  config.drives = DriveMap({{'C', dir_ / "bbs"}});
  Win32DosFiles files(config);
  EXPECT_EQ(ReadAll(files, "C:\\LORD\\3RDPARTY.DAT"), "list");
  EXPECT_EQ(ReadAll(files, "c:/lord/../LORD/3rdparty.dat"), "list");
  DosHandle h;
  EXPECT_EQ(files.TryOpen("C:\\..\\ABOVE.DAT", DosAccess::kRead, h).code, 2);
  EXPECT_EQ(files.TryOpen("C:\\..\\..\\..\\ABOVE.DAT", DosAccess::kRead, h).code, 2);
  const DosError e = files.TryOpen("D:\\X.DAT", DosAccess::kRead, h);
  EXPECT_EQ(e.code, 3);
  EXPECT_EQ(e.dos_path, "D:\\X.DAT");
  EXPECT_TRUE(e.native_path.empty());
  EXPECT_EQ(files.CurrentDirectory(), "");  // the test's directory lies on no mapped drive

  // Started inside the drive: relative paths and "\" start there, and stay inside it.
  config.current_dir = Wide("bbs/LORD");
  config.executable = Wide("bbs/LORD/SETUP.EXE");
  Win32DosFiles inside(config);
  EXPECT_EQ(inside.CurrentDirectory(), "C:\\LORD");
  EXPECT_EQ(inside.ExecutablePath(), "C:\\LORD\\SETUP.EXE");
  EXPECT_EQ(ReadAll(inside, "3RDPARTY.DAT"), "list");
  EXPECT_EQ(ReadAll(inside, "..\\..\\..\\LORD\\3RDPARTY.DAT"), "list");
  EXPECT_EQ(ReadAll(inside, "\\LORD\\3RDPARTY.DAT"), "list");
  EXPECT_EQ(ReadAll(inside, "C:3RDPARTY.DAT"), "list");
}

TEST_F(Win32DosFilesTest, DrivesAreMappedOnlyWhenTheCommandLineOrANamedConfigurationSays) {
  MakeDir("bbs");
  dir_.WriteFile("bbs.conf", "[autoexec]\r\nmount c \"" + dir_ / "bbs" + "\"\r\n");
  EXPECT_TRUE(Win32DosConfig::FromProcess().drives.system_letters);
  PlatformOptions drive;
  drive.drives = {{'C', dir_ / "bbs"}};
  const DriveMap by_option = Win32DosConfig::FromProcess(drive).drives;
  EXPECT_FALSE(by_option.system_letters);
  ASSERT_NE(by_option.Dir('C'), nullptr);
  PlatformOptions named;
  named.dosbox_confs = {dir_ / "bbs.conf"};
  const DriveMap by_conf = Win32DosConfig::FromProcess(named).drives;
  EXPECT_FALSE(by_conf.system_letters);
  ASSERT_NE(by_conf.Dir('C'), nullptr);
  EXPECT_EQ(*by_conf.Dir('C'), dir_ / "bbs");
  EXPECT_EQ(by_conf.mapped.at('C').origin.line, 2);
}

}  // namespace
}  // namespace duskmire
