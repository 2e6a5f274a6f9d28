// The DOS file services on real Windows files in a temporary directory: DOS's error codes for
// missing files and directories, read-only files, directories and devices; transfers; appends
// from two handles; the shared files' lock; the crash-safe replace; the faults no file system
// gives on demand, through failing Windows calls (support/win32/system_call_faults.h); the
// program's own path.
#include "platform/win32/win32_dos_files.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>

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

// Whether some handle, of any program, has the file open: an open that shares nothing is
// refused then.
bool OpenAnywhere(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return false;
}

TEST_F(Win32DosFilesTest, TheLockIsTheLockFilesAndAWaiterHoldsNothingOfTheFile) {
  dir_.WriteFile("3RDPARTY.DAT", "list\r\n");
  Win32DosFiles files(Config());
  DosHandle a = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
  DosHandle b = files.Open("3rdparty.dat", DosAccess::kAppend);
  EXPECT_TRUE(files.TryLock(a));
  EXPECT_TRUE(files.TryLock(a));  // held already
  EXPECT_FALSE(files.TryLock(b));
  EXPECT_TRUE(dir_.Exists("3RDPARTY.LCK"));
  // The lock covers no data: LORD's readers and writers that take no lock go on.
  EXPECT_EQ(ReadAll(files, "3RDPARTY.DAT"), "list\r\n");
  DosHandle lockless = files.Open("3RDPARTY.DAT", DosAccess::kAppend);
  files.Write(lockless, "node\r\n");
  files.Close(lockless);
  // The waiting handle has let the list go: with `a` closed nobody has it open.
  files.Close(a);
  EXPECT_FALSE(OpenAnywhere(Wide("3RDPARTY.DAT")));
  // Given the lock, it opens the name again and writes as any handle.
  ASSERT_TRUE(files.TryLock(b));
  EXPECT_TRUE(files.StillNames(b, "3RDPARTY.DAT"));
  files.Write(b, "more\r\n");
  files.Close(b);
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "list\r\nnode\r\nmore\r\n");
  // The lock file stays: the held lock is what counts.
  EXPECT_TRUE(dir_.Exists("3RDPARTY.LCK"));
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.LCK"), "");
}

// A waiter given the lock takes the name's file as it is by then: a removal's new list.
TEST_F(Win32DosFilesTest, AWaiterGivenTheLockTakesTheNewFile) {
  dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
  Win32DosFiles files(Config());
  DosHandle removal = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
  ASSERT_TRUE(files.TryLock(removal));
  DosHandle waiter = files.Open("3RDPARTY.DAT", DosAccess::kAppend);
  EXPECT_FALSE(files.TryLock(waiter));
  DosHandle temp = files.BeginReplace(removal, "3RDPARTY.DAT", "3RDPARTY.$$$");
  EXPECT_TRUE(files.TryLock(temp));  // the new list shares the old one's lock
  files.Write(temp, "new\r\n");
  files.CommitReplace(temp);
  EXPECT_FALSE(files.TryLock(waiter));  // held until the removal lets the old list go
  files.Close(removal);
  ASSERT_TRUE(files.TryLock(waiter));
  EXPECT_TRUE(files.StillNames(waiter, "3RDPARTY.DAT"));
  files.Write(waiter, "mine\r\n");
  files.Close(waiter);
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "new\r\nmine\r\n");
}

// The lock of earlier releases, the byte at 2^62 of the file itself, is taken inside the
// lock file's: a tool that follows that rule still takes turns with this program.
TEST_F(Win32DosFilesTest, TheByteOfEarlierReleasesIsLockedToo) {
  dir_.WriteFile("LOGNOW.TXT", "news\r\n");
  HANDLE tool = CreateFileW(Wide("LOGNOW.TXT").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(tool, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  ASSERT_TRUE(LockFileEx(tool, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  Win32DosFiles files(Config());
  DosHandle h = files.Open("LOGNOW.TXT", DosAccess::kAppend);
  EXPECT_FALSE(files.TryLock(h));
  // Waiting for the tool, it holds the lock file's lock no longer either.
  DosHandle other = files.Open("LOGNOW.TXT", DosAccess::kAppend);
  EXPECT_FALSE(files.TryLock(other));
  files.Close(other);
  UnlockFileEx(tool, 0, 1, 0, &at);
  CloseHandle(tool);
  EXPECT_TRUE(files.TryLock(h));
  EXPECT_TRUE(dir_.Exists("LOGNOW.LCK"));
  files.Close(h);
}

// Where there is no lock to take, a writer works alone, as on POSIX; where the lock file
// cannot be made, the byte's lock alone keeps runs apart; any other refusal stops.
TEST_F(Win32DosFilesTest, LocksThatCannotBeHad) {
  dir_.WriteFile("3RDPARTY.DAT", "list\r\n");
  for (std::uint32_t unsupported : {static_cast<std::uint32_t>(ERROR_NOT_SUPPORTED),
                                    static_cast<std::uint32_t>(ERROR_INVALID_FUNCTION),
                                    static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER)}) {
    Win32DosFiles files(Config());
    ScopedSystemCallFaults fault({{SystemCall::kLock, 0, unsupported}});
    DosHandle a = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    DosHandle b = files.Open("3RDPARTY.DAT", DosAccess::kAppend);
    EXPECT_TRUE(files.TryLock(a)) << unsupported;
    EXPECT_TRUE(files.TryLock(b)) << unsupported;
    files.Write(b, "alone\r\n");
    files.Close(a);
    files.Close(b);
  }
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "list\r\nalone\r\nalone\r\nalone\r\n");
  ASSERT_TRUE(DeleteFileW(Wide("3RDPARTY.LCK").c_str()));
  {
    // The lock file's create (the second open) and then its plain open are refused.
    Win32DosFiles files(Config());
    DosHandle a = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    {
      ScopedSystemCallFaults fault({{SystemCall::kOpen, 1, ERROR_ACCESS_DENIED},
                                    {SystemCall::kOpen, 2, ERROR_ACCESS_DENIED}});
      EXPECT_TRUE(files.TryLock(a));
    }
    EXPECT_FALSE(dir_.Exists("3RDPARTY.LCK"));
    DosHandle b = files.Open("3RDPARTY.DAT", DosAccess::kAppend);
    {
      ScopedSystemCallFaults fault({{SystemCall::kOpen, 1, ERROR_ACCESS_DENIED},
                                    {SystemCall::kOpen, 2, ERROR_ACCESS_DENIED}});
      EXPECT_FALSE(files.TryLock(b));  // the byte's lock
    }
    files.Close(a);
    files.Close(b);
  }
  {
    Win32DosFiles files(Config());
    DosHandle a = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    ScopedSystemCallFaults fault({{SystemCall::kLock, 0, ERROR_IO_DEVICE}});
    DosError e = Stop([&] { files.TryLock(a); });
    EXPECT_EQ(e.code, 162);
    EXPECT_EQ(e.op, DosOp::kLock);
    EXPECT_EQ(e.detail, ERROR_IO_DEVICE);
    files.Close(a);
  }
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

// The environment variable that makes this test program the child of the tests of killed
// replaces: the directory it works in.
constexpr wchar_t kChildDirVariable[] = L"DUSK_KILLED_REPLACE_DIR";

// The child's Win32DosFiles in the directory it is given; null when this program is not a
// child. Never destroyed: the process dies with it.
Win32DosFiles* ChildFiles() {
  wchar_t dir[MAX_PATH];
  if (GetEnvironmentVariableW(kChildDirVariable, dir, MAX_PATH) == 0) return nullptr;
  Win32DosConfig config;
  config.current_dir = dir;
  return new Win32DosFiles(config);
}

// The child: begins a replace, writes a little of the copy and dies at once, as a process
// ended from outside does (no destructor, no cleanup of its own).
TEST(Win32DosFilesChild, BeginsAReplaceAndDies) {
  Win32DosFiles* files = ChildFiles();
  if (files == nullptr) GTEST_SKIP() << "run by AKilledCopyLeavesNoTemporaryFile only";
  DosHandle list = files->Open("3RDPARTY.DAT", DosAccess::kReadWrite);
  ASSERT_TRUE(files->TryLock(list));
  DosHandle temp = files->BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
  files->Write(temp, "half a copy");
  TerminateProcess(GetCurrentProcess(), 9);
}

// The child: dies the same way in the middle of beginning a replace, as the new file is
// about to be given the list's permissions.
TEST(Win32DosFilesChild, DiesWhileAReplaceCopiesThePermissions) {
  Win32DosFiles* files = ChildFiles();
  if (files == nullptr) GTEST_SKIP() << "run by AKilledCopyLeavesNoTemporaryFile only";
  DosHandle list = files->Open("3RDPARTY.DAT", DosAccess::kReadWrite);
  ASSERT_TRUE(files->TryLock(list));
  win32_system_calls.GetSecurityInfo = [](HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*,
                                          PSID*, PACL*, PACL*, PSECURITY_DESCRIPTOR*) -> DWORD {
    TerminateProcess(GetCurrentProcess(), 9);
    return ERROR_ACCESS_DENIED;
  };
  files->BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
}

// While the copy is written, and from the moment the temporary file is made, it is marked
// for deletion: when the process is killed (or the console closed past its time) Windows
// removes it, with its lock.
TEST_F(Win32DosFilesTest, AKilledCopyLeavesNoTemporaryFile) {
  for (const wchar_t* child :
       {L"BeginsAReplaceAndDies", L"DiesWhileAReplaceCopiesThePermissions"}) {
    SCOPED_TRACE(::testing::Message() << std::filesystem::path(child).string());
    dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command =
        std::wstring(L"\"") + self + L"\" --gtest_filter=Win32DosFilesChild." + child;
    ASSERT_TRUE(SetEnvironmentVariableW(kChildDirVariable, Wide("").c_str()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(kChildDirVariable, nullptr);
    ASSERT_TRUE(started);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(code, 9u) << "the child did not get to its end";
    EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$"));
    EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "old\r\n");
    // And its lock went with it.
    Win32DosFiles files(Config());
    DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    EXPECT_TRUE(files.TryLock(list));
    files.Close(list);
  }
}

// Where the mark cannot be cleared the rename is not made (the new list would vanish with
// its handle); where it cannot be set at all, the replace goes on without it.
TEST_F(Win32DosFilesTest, TheDeletionMarkThatCannotBeClearedStopsTheCommit) {
  dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
  {
    Win32DosFiles files(Config());
    DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    DosHandle temp = files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
    files.Write(temp, "new\r\n");
    ScopedSystemCallFaults fault({{SystemCall::kDispose, 1, ERROR_ACCESS_DENIED}});
    DosError e = Stop([&] { files.CommitReplace(temp); });
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.op, DosOp::kReplace);
    EXPECT_EQ(e.detail, ERROR_ACCESS_DENIED);
    files.Close(list);
  }
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "old\r\n");
  EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$"));
  {
    Win32DosFiles files(Config());
    ScopedSystemCallFaults fault({{SystemCall::kDispose, 0, ERROR_INVALID_PARAMETER}});
    DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    DosHandle temp = files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
    files.Write(temp, "new\r\n");
    files.CommitReplace(temp);
    files.Close(list);
  }
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "new\r\n");
  EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$"));
}

// Other programs holding the list open: one that shares deleting (LORD's nodes through most
// emulators, this program's readers) lets the replace through at once and goes on reading
// the old list; one that does not (some DOS emulators, an antivirus) is waited for, the
// console's break watched, for up to 2 s, then access denied with the list as it was.
TEST_F(Win32DosFilesTest, AReplaceMeetsOtherProgramsHoldingTheList) {
  constexpr DWORD kAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
  auto hold = [&](DWORD share) {
    return CreateFileW(Wide("3RDPARTY.DAT").c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  auto replace = [&](Win32DosFiles& files) {
    DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    DosHandle temp = files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
    files.Write(temp, "new\r\n");
    DosError e = Stop([&] { files.CommitReplace(temp); });
    // The old list, read through the handle that was read, whatever became of its name.
    std::string old(files.Size(list), '\0');
    files.Seek(list, 0);
    files.ReadExact(list, Bytes(old));
    EXPECT_EQ(old, "old\r\n");
    files.Close(list);
    return e;
  };

  {
    dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
    HANDLE node = hold(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(node, INVALID_HANDLE_VALUE);
    int pauses = 0;
    Win32DosConfig config = Config();
    config.pause = [&](unsigned) { return ++pauses, true; };
    Win32DosFiles files(config);
    EXPECT_EQ(replace(files).code, 0);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "new\r\n");
    // The node reads on in the old list, and its writes land there.
    char got[5] = {};
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(node, got, 5, &n, nullptr));
    EXPECT_EQ(std::string(got, n), "old\r\n");
    CloseHandle(node);
    EXPECT_FALSE(dir_.Exists("3RDPARTY.OL$"));
  }
  {
    // Let go at the first pause: the next try goes through.
    dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
    HANDLE emulator = hold(kAllButDelete);
    ASSERT_NE(emulator, INVALID_HANDLE_VALUE);
    int pauses = 0;
    Win32DosConfig config = Config();
    config.pause = [&](unsigned ms) {
      EXPECT_EQ(ms, 20u);
      if (++pauses == 1) CloseHandle(emulator);
      return true;
    };
    Win32DosFiles files(config);
    EXPECT_EQ(replace(files).code, 0);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "new\r\n");
  }
  for (bool broken_off : {false, true}) {
    dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
    HANDLE emulator = hold(kAllButDelete);
    ASSERT_NE(emulator, INVALID_HANDLE_VALUE);
    int pauses = 0;
    Win32DosConfig config = Config();
    config.pause = [&](unsigned) { return ++pauses, !broken_off; };
    Win32DosFiles files(config);
    DosError e = replace(files);
    CloseHandle(emulator);
    EXPECT_EQ(e.code, 5) << broken_off;
    EXPECT_EQ(e.op, DosOp::kReplace) << broken_off;
    EXPECT_EQ(e.detail, ERROR_SHARING_VIOLATION) << broken_off;
    if (broken_off) {
      EXPECT_EQ(pauses, 1);
    } else {
      EXPECT_GT(pauses, 1);  // tried for 2 s
    }
    EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "old\r\n") << broken_off;
    EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$")) << broken_off;
    EXPECT_FALSE(dir_.Exists("3RDPARTY.OL$")) << broken_off;
  }
}

// The new list gets the old one's permissions, not the directory's defaults.
TEST_F(Win32DosFilesTest, ReplaceKeepsTheListsPermissions) {
  dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
  // Full control for the owner, reading for everyone, nothing inherited.
  const wchar_t* kSddl = L"D:P(A;;FA;;;OW)(A;;FR;;;WD)";
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kSddl, SDDL_REVISION_1, &wanted,
                                                                   nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted));
  ASSERT_EQ(SetNamedSecurityInfoW(Wide("3RDPARTY.DAT").data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(wanted);
  auto dacl_of = [&](std::string_view name) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::wstring path = Wide(name);
    EXPECT_EQ(GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, nullptr, nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    wchar_t* text = nullptr;
    std::wstring out;
    if (sd != nullptr && ConvertSecurityDescriptorToStringSecurityDescriptorW(
                             sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
      out = text;
      LocalFree(text);
    }
    LocalFree(sd);
    return out;
  };
  const std::wstring before = dacl_of("3RDPARTY.DAT");
  dir_.WriteFile("OTHER.DAT", "");
  if (before == dacl_of("OTHER.DAT")) GTEST_SKIP() << "this file system keeps no permissions";
  Win32DosFiles files(Config());
  DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
  DosHandle temp = files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
  files.Write(temp, "new\r\n");
  files.CommitReplace(temp);
  files.Close(list);
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "new\r\n");
  EXPECT_EQ(dacl_of("3RDPARTY.DAT"), before);
}

// A directory that does not grant the rights to give the new file the list's permissions
// and owner: the new file is made with fewer, and the replace goes on. Other refusals of the
// create are not tried again.
TEST_F(Win32DosFilesTest, ReplaceGoesOnWithoutTheRightsOverPermissions) {
  dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
  {
    Win32DosFiles files(Config());
    DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    DosHandle temp;
    {
      ScopedSystemCallFaults fault({{SystemCall::kOpen, 1, ERROR_ACCESS_DENIED},
                                    {SystemCall::kOpen, 2, ERROR_ACCESS_DENIED}});
      temp = files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
      EXPECT_EQ(fault.calls(SystemCall::kOpen), 3);
    }
    files.Write(temp, "new\r\n");
    EXPECT_TRUE(files.CommitReplace(temp));
    files.Close(temp);
    files.Close(list);
  }
  EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "new\r\n");
  EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$"));
  {
    Win32DosFiles files(Config());
    DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
    ScopedSystemCallFaults fault({{SystemCall::kOpen, 1, ERROR_SHARING_VIOLATION}});
    DosError e = Stop([&] { files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$"); });
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.op, DosOp::kCreate);
    EXPECT_EQ(e.detail, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(fault.calls(SystemCall::kOpen), 1);
    files.Close(list);
  }
  EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$"));
}

// Each Windows call's failure, through failing calls, stops with the DOS code the README's
// table gives for its error: 2 to 5 as they are, 19 to 31 the critical errors 150 to 162,
// disk full 101, sharing and lock violations 5, a device error by the operation. A failed
// replace leaves the target as it was and no temporary file.
TEST_F(Win32DosFilesTest, EachCallsFailureStopsWithItsCode) {
  constexpr std::size_t kAll = testing::SystemCallFault::kNoLimit;
  enum class Work {
    kWriteData,
    kReadData,
    kSizeData,
    kTruncateData,
    kCloseData,
    kLockData,
    kReplace,
    kBeginReplace
  };
  struct Case {
    const char* what;
    SystemCall call;
    int nth;
    std::uint32_t error;
    std::size_t limit;
    Work work;
    std::uint16_t code;
    DosOp op;
  };
  const Case cases[] = {
      {"no file", SystemCall::kOpen, 1, ERROR_FILE_NOT_FOUND, kAll, Work::kWriteData, 2,
       DosOp::kOpen},
      {"no directory", SystemCall::kOpen, 1, ERROR_PATH_NOT_FOUND, kAll, Work::kWriteData, 3,
       DosOp::kOpen},
      {"no handle left", SystemCall::kOpen, 1, ERROR_TOO_MANY_OPEN_FILES, kAll, Work::kWriteData, 4,
       DosOp::kOpen},
      {"a sharing violation at the open", SystemCall::kOpen, 1, ERROR_SHARING_VIOLATION, kAll,
       Work::kWriteData, 5, DosOp::kOpen},
      {"a drive that is not ready", SystemCall::kOpen, 1, ERROR_NOT_READY, kAll, Work::kWriteData,
       152, DosOp::kOpen},
      {"a write-protected disk", SystemCall::kOpen, 1, ERROR_WRITE_PROTECT, kAll, Work::kWriteData,
       150, DosOp::kOpen},
      {"the open's look at the file", SystemCall::kInfo, 1, ERROR_GEN_FAILURE, kAll,
       Work::kWriteData, 162, DosOp::kOpen},
      {"the length", SystemCall::kInfo, 2, ERROR_NOT_READY, kAll, Work::kSizeData, 152,
       DosOp::kSize},
      {"a read fault", SystemCall::kRead, 0, ERROR_READ_FAULT, kAll, Work::kReadData, 161,
       DosOp::kRead},
      {"a device error on a read", SystemCall::kRead, 0, ERROR_IO_DEVICE, kAll, Work::kReadData,
       161, DosOp::kRead},
      {"a full disk", SystemCall::kWrite, 0, ERROR_HANDLE_DISK_FULL, kAll, Work::kWriteData, 101,
       DosOp::kWrite},
      {"a full disk (39)", SystemCall::kWrite, 0, ERROR_DISK_FULL, kAll, Work::kWriteData, 101,
       DosOp::kWrite},
      {"a write that makes no progress", SystemCall::kWrite, 0, 0, 0, Work::kWriteData, 101,
       DosOp::kWrite},
      {"a write fault", SystemCall::kWrite, 0, ERROR_WRITE_FAULT, kAll, Work::kWriteData, 160,
       DosOp::kWrite},
      {"a device error on a write", SystemCall::kWrite, 0, ERROR_IO_DEVICE, kAll, Work::kWriteData,
       160, DosOp::kWrite},
      {"a lock violation on a write", SystemCall::kWrite, 0, ERROR_LOCK_VIOLATION, kAll,
       Work::kWriteData, 5, DosOp::kWrite},
      {"a cut refused", SystemCall::kTruncate, 0, ERROR_WRITE_PROTECT, kAll, Work::kTruncateData,
       150, DosOp::kTruncate},
      {"a close that fails", SystemCall::kClose, 1, ERROR_IO_DEVICE, kAll, Work::kCloseData, 162,
       DosOp::kClose},
      {"a lock refused", SystemCall::kLock, 0, ERROR_ACCESS_DENIED, kAll, Work::kLockData, 5,
       DosOp::kLock},
      {"a full disk while copying", SystemCall::kWrite, 0, ERROR_DISK_FULL, kAll, Work::kReplace,
       101, DosOp::kWrite},
      {"a flush that fails", SystemCall::kFlush, 0, ERROR_IO_DEVICE, kAll, Work::kReplace, 101,
       DosOp::kFlush},
      {"a move that is refused", SystemCall::kMove, 0, ERROR_SHARING_VIOLATION, kAll,
       Work::kReplace, 5, DosOp::kReplace},
      {"a move that fails", SystemCall::kMove, 0, ERROR_NOT_READY, kAll, Work::kReplace, 152,
       DosOp::kReplace},
      {"the mark for deletion that stays", SystemCall::kDispose, 0, ERROR_GEN_FAILURE, kAll,
       Work::kReplace, 162, DosOp::kReplace},
      {"a stale temporary file that stays", SystemCall::kDelete, 1, ERROR_ACCESS_DENIED, kAll,
       Work::kBeginReplace, 5, DosOp::kCreate},
      {"the temporary file refused", SystemCall::kOpen, 0, ERROR_ACCESS_DENIED, kAll,
       Work::kBeginReplace, 5, DosOp::kCreate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.WriteFile("3RDPARTY.DAT", "old\r\n");
    dir_.WriteFile("DATA.DAT", "data");
    Win32DosFiles files(Config());
    DosError e;
    if (c.work == Work::kReplace || c.work == Work::kBeginReplace) {
      if (c.work == Work::kBeginReplace) dir_.WriteFile("3RDPARTY.$$$", "stale");
      DosHandle list = files.Open("3RDPARTY.DAT", DosAccess::kReadWrite);
      DosHandle temp;
      if (c.work == Work::kReplace) temp = files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
      {
        // A refused move is tried for 2 s; a break at the first pause ends the tries.
        ScopedSystemCallFaults fault({{c.call, c.nth, c.error, c.limit}});
        e = Stop([&] {
          if (c.work == Work::kBeginReplace) {
            temp = files.BeginReplace(list, "3RDPARTY.DAT", "3RDPARTY.$$$");
          }
          files.Write(temp, "new\r\n");
          files.CommitReplace(temp);
        });
      }
      files.Close(list);
      EXPECT_EQ(dir_.ReadFile("3RDPARTY.DAT"), "old\r\n");
      if (c.work == Work::kReplace) {
        EXPECT_FALSE(dir_.Exists("3RDPARTY.$$$"));
      }
      EXPECT_FALSE(dir_.Exists("3RDPARTY.OL$"));
    } else {
      DosHandle h;
      if (c.call != SystemCall::kOpen && c.call != SystemCall::kInfo) {
        h = files.Open("DATA.DAT", DosAccess::kReadWrite);
      }
      ScopedSystemCallFaults fault({{c.call, c.nth, c.error, c.limit}});
      e = Stop([&] {
        if (!h.valid()) h = files.Open("DATA.DAT", DosAccess::kReadWrite);
        std::string four(4, '\0');
        switch (c.work) {
          case Work::kWriteData:
            files.Write(h, "more");
            break;
          case Work::kReadData:
            files.ReadExact(h, Bytes(four));
            break;
          case Work::kSizeData:
            files.Size(h);
            break;
          case Work::kTruncateData:
            files.Truncate(h);
            break;
          case Work::kCloseData:
            files.Close(std::exchange(h, DosHandle{}));
            break;
          case Work::kLockData:
            files.TryLock(h);
            break;
          default:
            break;
        }
      });
    }
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.op, c.op);
    EXPECT_EQ(e.detail, static_cast<std::uint16_t>(c.error));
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
