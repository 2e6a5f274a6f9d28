// The default module directory: where the program lies on a DOS drive, else where the
// sysop started it (an installed program lies in /usr/bin, on no drive).
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/posix_dos_files.h"
#include "shell/config_file.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::TempDir;

// Each case sets the two inputs that ProgramDir depends on here, the executable's path and the
// current directory, and looks for the DOS form with a closing backslash. A long name comes out in
// its short form: "Long Module Name" loses its spaces, keeps six letters in capitals and becomes
// LONGMO~1.
TEST(ProgramDirTest, TheProgramsDirectoryElseTheCurrentOneOnADrive) {
  TempDir dir;
  dir.MakeDir("c");
  dir.MakeDir("c/bbs");
  dir.MakeDir("c/bbs/duskmire");
  dir.MakeDir("c/Long Module Name");
  dir.MakeDir("elsewhere");
  dir.WriteFile("c/bbs/duskmire/duskmire-setup", "");
  struct Case {
    const char* what;
    std::string executable;
    std::string cwd;
    const char* want;
  };
  const Case cases[] = {
      {"the program on drive C", dir / "c/bbs/duskmire/duskmire-setup", dir / "elsewhere",
       "C:\\BBS\\DUSKMIRE\\"},
      {"installed, started in the module's directory", "/usr/bin/duskmire-setup",
       dir / "c/bbs/duskmire", "C:\\BBS\\DUSKMIRE\\"},
      {"installed, started at the drive's root", "/usr/bin/duskmire-setup", dir / "c", "C:\\"},
      {"installed, started in a directory with a long name", "/usr/bin/duskmire-setup",
       dir / "c/Long Module Name", "C:\\LONGMO~1\\"},
      {"its path unknown", "", dir / "c/bbs/duskmire", "C:\\BBS\\DUSKMIRE\\"},
      {"installed, started on no drive", "/usr/bin/duskmire-setup", dir / "elsewhere", ""},
  };
  for (const Case& c : cases) {
    PosixDosConfig config;
    // Only c/ is mapped, so its sibling "elsewhere" has no DOS path. With the program in /usr/bin
    // as well, neither place lies on a drive and the result is the empty string.
    config.drives.Map('C', dir / "c");
    config.current_dir = c.cwd;
    config.executable = c.executable;
    PosixDosFiles files(config);
    EXPECT_EQ(ProgramDir(files).str(), c.want) << c.what;
  }
}

// The directory holds no DUSKMIRE.DAT, so LoadConfig has to make the record itself. Drive C is the
// temporary directory, which turns bbs/duskmire into C:\BBS\DUSKMIRE\.
TEST(ProgramDirTest, ANewRecordTakesItAsTheModulesDirectory) {
  TempDir dir;
  dir.MakeDir("bbs");
  dir.MakeDir("bbs/duskmire");
  PosixDosConfig config;
  config.drives.Map('C', dir.path());
  config.current_dir = dir / "bbs/duskmire";
  config.executable = "/usr/bin/duskmire-setup";
  PosixDosFiles files(config);
  ConfigState state;
  LoadConfig(files, state);
  EXPECT_EQ(state.record.IgmPath.Get().str(), "C:\\BBS\\DUSKMIRE\\");
}

}  // namespace
}  // namespace duskmire
