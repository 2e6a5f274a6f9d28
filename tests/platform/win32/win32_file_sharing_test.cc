// The rules of sharing on Windows as data: where the lock file lies, what a refused lock or
// rename means.
#include "platform/win32/win32_file_sharing.h"

#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"

namespace duskmire {
namespace {

// The extension is whatever follows the last dot of the last path component; it is replaced, or
// appended when there is none. LIST.OLD.DAT therefore loses only DAT, while C:\A.B\LIST keeps the
// dot in its directory and becomes LIST.LCK.
TEST(Win32FileSharingTest, TheLockFileAndTheOldListLieBeside) {
  struct Case {
    const wchar_t* file;
    // Only the base name is raised to upper case: lord\3rdparty.dat gives lord\3RDPARTY.LCK, with
    // the directory left as spelled.
    const wchar_t* lock;
    // Keeps the case of the base name, unlike the lock file: 3rdparty.dat becomes 3rdparty.OL$.
    const wchar_t* aside;
  };
  const Case cases[] = {
      {L"C:\\LORD\\3RDPARTY.DAT", L"C:\\LORD\\3RDPARTY.LCK", L"C:\\LORD\\3RDPARTY.OL$"},
      // The name as the disk spells it; the lock file's is upper case whatever it is.
      {L"\\\\?\\C:\\lord\\3rdparty.dat", L"\\\\?\\C:\\lord\\3RDPARTY.LCK",
       L"\\\\?\\C:\\lord\\3rdparty.OL$"},
      {L"\\\\?\\UNC\\bbs\\lord\\LOGNOW.TXT", L"\\\\?\\UNC\\bbs\\lord\\LOGNOW.LCK",
       L"\\\\?\\UNC\\bbs\\lord\\LOGNOW.OL$"},
      {L"C:LIST", L"C:LIST.LCK", L"C:LIST.OL$"},
      {L"C:\\A.B\\LIST", L"C:\\A.B\\LIST.LCK", L"C:\\A.B\\LIST.OL$"},
      {L"C:\\LORD\\LIST.OLD.DAT", L"C:\\LORD\\LIST.OLD.LCK", L"C:\\LORD\\LIST.OLD.OL$"},
      {L"3RDPARTY.DAT", L"3RDPARTY.LCK", L"3RDPARTY.OL$"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LockFilePath(c.file), c.lock);
    EXPECT_EQ(AsidePath(c.file), c.aside);
  }
}

// ERROR_ACCESS_DENIED is a plain failure for a lock but means busy for a rename, so the two
// classifiers cannot share one table.
TEST(Win32FileSharingTest, RefusedLocks) {
  struct Case {
    const char* what;
    DWORD error;
    LockRefusal means;
  };
  const Case cases[] = {
      {"another handle holds it", ERROR_LOCK_VIOLATION, LockRefusal::kTaken},
      {"an overlapped handle would wait", ERROR_IO_PENDING, LockRefusal::kTaken},
      {"a redirector without locks", ERROR_NOT_SUPPORTED, LockRefusal::kUnsupported},
      {"a shared folder of a virtual machine", ERROR_INVALID_FUNCTION, LockRefusal::kUnsupported},
      {"a file system that takes no such call", ERROR_INVALID_PARAMETER, LockRefusal::kUnsupported},
      {"no right to", ERROR_ACCESS_DENIED, LockRefusal::kFailed},
      {"a device error", ERROR_IO_DEVICE, LockRefusal::kFailed},
      {"a drive gone", ERROR_NOT_READY, LockRefusal::kFailed},
  };
  // EXPECT lets the loop go on after a mismatch, so one run shows all the wrong rows; the text
  // names the row, as the error alone is a bare number.
  for (const Case& c : cases) EXPECT_EQ(ClassifyLockRefusal(c.error), c.means) << c.what;
}

// The three codes for kUnsupported are the same as for locks. ERROR_ALREADY_EXISTS is kFailed and
// not kBusy: a name that is taken does not mean that somebody holds the file open.
TEST(Win32FileSharingTest, RefusedRenames) {
  struct Case {
    const char* what;
    DWORD error;
    RenameRefusal means;
  };
  const Case cases[] = {
      {"an opener that does not share deleting", ERROR_SHARING_VIOLATION, RenameRefusal::kBusy},
      {"a byte-range lock in the way", ERROR_LOCK_VIOLATION, RenameRefusal::kBusy},
      {"renaming over an open file", ERROR_ACCESS_DENIED, RenameRefusal::kBusy},
      {"no POSIX rename before Windows 10 1709", ERROR_INVALID_PARAMETER,
       RenameRefusal::kUnsupported},
      {"no POSIX rename on FAT32", ERROR_NOT_SUPPORTED, RenameRefusal::kUnsupported},
      {"no POSIX rename on this server", ERROR_INVALID_FUNCTION, RenameRefusal::kUnsupported},
      {"a full disk", ERROR_DISK_FULL, RenameRefusal::kFailed},
      {"a drive gone", ERROR_NOT_READY, RenameRefusal::kFailed},
      {"a name already there", ERROR_ALREADY_EXISTS, RenameRefusal::kFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyRenameRefusal(c.error), c.means) << c.what;
}

}  // namespace
}  // namespace duskmire
