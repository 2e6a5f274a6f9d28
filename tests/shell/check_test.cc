// The check command's report on real files: what it finds, the status it ends with, and
// that it leaves every file as it was.
#include "shell/check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "support/lord_files.h"
#include "support/module_record.h"
#include "support/scripted_device.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::EntryLines;
using testing::RecordBuilder;
using testing::TempDir;
using testing::TestDosFiles;

// Relative, on the current directory: the test's files map no drive.
constexpr const char* kIgm = "IGM\\";
// Two lines, a command and its description, both ending in CR LF. The line numbers and counts
// expected below start from these two.
const std::string kOther = "C:\\OTHER\\OTHER.EXE /N*\r\n`2Another\r\n";

// Every file of `dir` with its bytes, and the time of each.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> Snapshot(
    const TempDir& dir) {
  // Keyed by relative path and sorted, so two snapshots compare equal whatever order the directory
  // is walked in.
  std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().lexically_relative(dir.path()).generic_string();
    // Directories get a fixed text because they have no bytes to read. The write time also catches
    // a file rewritten with the same contents, which a comparison of bytes alone would miss.
    files[name] = {entry.is_regular_file() ? dir.ReadFile(name) : "(directory)",
                   std::filesystem::last_write_time(entry.path())};
  }
  return files;
}

// The file layer and the console are local, so they are destroyed before the caller takes its
// second snapshot; a change made as they close would show there too.
CheckReport Check(const TempDir& dir) {
  TestDosFiles files(dir);
  ScriptedDevice device;
  Console con(device);
  return CheckSetup(ConsoleWorkWatch(con), files);
}

struct Situation {
  const char* what;
  std::function<void(const TempDir&)> make;
  // Zero also covers reports that carry warnings; only what blocks a run gives another number, the
  // same DOS code that the report prints, such as 2 for "002 (file not found)".
  int status;
  std::vector<std::string> says;  // each of these stands in the report
};

TEST(CheckTest, ReportsWhatStandsInTheWayAndTheFirstBlockingCode) {
  // The lambdas capture this by reference; it outlives them because they are called inside this
  // test.
  const std::string record = RecordBuilder().IgmPath(kIgm).bytes();
  const Situation situations[] = {
      {"all in place",
       [&](const TempDir& d) {
         // The list holds the two lines of kOther plus the two of the module's entry, hence "4
         // lines" in the report.
         d.WriteFile("DUSKMIRE.DAT", record);
         d.MakeDir("IGM");
         d.WriteFile("3RDPARTY.DAT", kOther + EntryLines(kIgm));
         d.WriteFile("LOGNOW.TXT", "news\r\n");
       },
       0,
       {"DUSKMIRE.DAT: DUSKMIRE.DAT = ", "a record (282 bytes)", "4 lines, the module's entry once",
        "LOGNOW.TXT: LOGNOW.TXT = ", "there", "no DUSKMIRE.EXE"}},
      {"a first run: no settings, no news; the list in place",
       [&](const TempDir& d) { d.WriteFile("3RDPARTY.DAT", kOther); },
       0,
       {"missing: a run would make it with the defaults", "settings: those a first run would make",
        "without the module's entry", "LOGNOW.TXT", "002 (file not found)"}},
      {"a short DUSKMIRE.DAT",
       [&](const TempDir& d) {
         // Five bytes are too few for a record, yet the status stays 0: a short file is reported
         // without blocking.
         d.WriteFile("DUSKMIRE.DAT", "short");
         d.WriteFile("3RDPARTY.DAT", kOther);
       },
       0,
       {"5 bytes, less than a record"}},
      {"no list",
       [&](const TempDir& d) { d.WriteFile("DUSKMIRE.DAT", record); },
       2,
       {"3RDPARTY.DAT: 3RDPARTY.DAT = ", "002 (file not found)"}},
      {"a read-only DUSKMIRE.DAT decides before a missing list",
       [&](const TempDir& d) {
         // Two things block here, the read-only file with 5 and the absent list with 2. The status
         // is the first one met, not the lowest.
         d.WriteFile("DUSKMIRE.DAT", record);
         d.MakeReadOnly("DUSKMIRE.DAT");
       },
       5,
       {"005 (access denied)", "IgmPath: IGM\\"}},  // the stored settings still read
      {"a directory named DUSKMIRE.DAT",
       [&](const TempDir& d) {
         // A directory under the file's name is expected to give the same code as a read-only
         // file, 5.
         d.MakeDir("DUSKMIRE.DAT");
         d.WriteFile("3RDPARTY.DAT", kOther);
       },
       5,
       {"005 (access denied)"}},
      {"LordPath's directory missing",
       [&](const TempDir& d) {
         // No list is made either, but the missing directory is met first, so the status is 3 and
         // not 2.
         d.WriteFile("DUSKMIRE.DAT", RecordBuilder().LordPath("NOLORD\\").bytes());
       },
       3,
       {"LordPath: NOLORD\\ = ", "003 (path not found)", "not looked for: no directory"}},
      {"a read-only list is read all the same",
       [&](const TempDir& d) {
         d.WriteFile("DUSKMIRE.DAT", record);
         // The entry has to be in the list before it turns read-only: the report must still count
         // it although the status is 5.
         d.WriteFile("3RDPARTY.DAT", kOther + EntryLines(kIgm));
         d.MakeReadOnly("3RDPARTY.DAT");
       },
       5,
       {"005 (access denied)", "the module's entry once"}},
      {"Unix line ends and a command line without its description",
       [&](const TempDir& d) {
         d.WriteFile("DUSKMIRE.DAT", record);
         d.WriteFile("3RDPARTY.DAT", kOther + "C:\\OLD\\DUSKMIRE.EXE /N* C:\\OLD\\\r\n" + "a\nb\n");
       },
       0,
       {"warning: 3RDPARTY.DAT has 2 LF line end(s)",
        "warning: line 3 of 3RDPARTY.DAT is a command line of the module",
        "C:\\OLD\\DUSKMIRE.EXE /N* C:\\OLD\\"}},
      {"a stored path no DOS program can use",
       [&](const TempDir& d) {
         // The name has a space and 14 characters, more than the eight DOS allows before the dot.
         // It draws a warning only, so the status is 0.
         d.WriteFile("DUSKMIRE.DAT", RecordBuilder().IgmPath("LONG DIRECTORY\\").bytes());
         d.WriteFile("3RDPARTY.DAT", kOther);
       },
       0,
       {"warning: IgmPath LONG DIRECTORY\\ is no path a DOS program can use"}},
  };
  for (const Situation& s : situations) {
    SCOPED_TRACE(s.what);
    TempDir dir;
    s.make(dir);
    // Taken after the situation is set up, so that only what the check itself does can make a
    // difference.
    const auto before = Snapshot(dir);
    const CheckReport r = Check(dir);
    EXPECT_EQ(r.status, s.status) << r.text;
    for (const std::string& said : s.says) {
      // Looks for each text anywhere in the report; their order is not tested.
      EXPECT_NE(r.text.find(said), std::string::npos) << said << "\n" << r.text;
    }
    EXPECT_TRUE(r.text.ends_with("\n"));
    for (const char c : r.text) {
      // Where plain char is signed, a byte from 0x80 up would be negative and fail the test
      // against 0x20. The cast makes 0x81 count as 129. A CR fails as well, so lines quoted from
      // the list must come without theirs.
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 || c == '\n') << "a control byte in the report: " << r.text;
    }
    EXPECT_EQ(Snapshot(dir), before) << "check changed a file";
  }
}

}  // namespace
}  // namespace duskmire
