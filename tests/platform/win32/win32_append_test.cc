// The core's appends to LORD's files on the Windows files, with Windows' own calls failing:
// an append is whole or not there, whatever write fails, and the file is put back exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/dos_append.h"
#include "platform/win32/win32_dos_files.h"
#include "support/temp_dir.h"
#include "support/win32/system_call_faults.h"

namespace duskmire {
namespace {

using testing::ScopedSystemCallFaults;
using testing::SystemCall;
using testing::SystemCallFault;

WorkWatch NoBreaks() {
  return WorkWatch{.wait = [](unsigned) {}, .check_break = [] {}, .progress = {}};
}

TEST(Win32AppendTest, AFailedWriteLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::string before;
    int nth;  // the write that fails
    std::uint32_t error;
    std::size_t limit;
    std::uint16_t code;
  };
  constexpr std::size_t kAll = SystemCallFault::kNoLimit;
  const Case cases[] = {
      {"a full disk", "a\r\nb\r\n", 1, ERROR_DISK_FULL, kAll, 101},
      {"half the block, then nothing more", "a\r\nb\r\n", 2, 0, 0, 101},
      {"after the line end was completed", "a\r\nlast", 2, ERROR_HANDLE_DISK_FULL, kAll, 101},
      {"after a Ctrl-Z was cut", "a\r\nb\r\n\x1A junk", 1, ERROR_WRITE_FAULT, kAll, 160},
      {"the line end itself", "a\r\nlast\x1A", 1, ERROR_DISK_FULL, kAll, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    dir.WriteFile("3RDPARTY.DAT", c.before);
    Win32DosConfig config;
    config.current_dir = std::filesystem::path(dir.path()).wstring();
    Win32DosFiles files(config);
    // A short first write is continued; the second then moves nothing: a full disk.
    std::vector<SystemCallFault> faults{{SystemCall::kWrite, c.nth, c.error, c.limit}};
    if (c.error == 0) faults.insert(faults.begin(), {SystemCall::kWrite, 1, 0, 5});
    DosError e;
    {
      ScopedSystemCallFaults fault(faults);
      try {
        DosAppendFile append(NoBreaks(), files, "3RDPARTY.DAT");
        append.WriteLines({"C:\\IGM\\DUSKMIRE.EXE /N* C:\\IGM\\", "`2Explore the `0Duskmire`2!"});
        append.Close();
      } catch (const DosError& stop) {
        e = stop;
      }
    }
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(dir.ReadFile("3RDPARTY.DAT"), c.before);
  }
}

}  // namespace
}  // namespace duskmire
