// Appending to LORD's DOS text files in a real directory: where the new lines land, the Ctrl-Z
// cut, the completed last line, and the pending failure of the open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/host_dos_files.h"
#include "host/dos_append.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::TempDir;

HostDosFiles FilesIn(const TempDir& dir) {
  DosHostConfig config;
  config.current_dir = dir.path();
  return HostDosFiles(config);
}

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

struct AppendCase {
  const char* note;
  std::string before;
  std::string after;  // after appending the one line "NEW"
};

TEST(DosAppendFileTest, PlacesTheNewLinesBehindTheText) {
  const std::string filler = Repeat('x', 200);
  const AppendCase cases[] = {
      {"empty file", "", "NEW\r\n"},
      {"last line ended", "a\r\nb\r\n", "a\r\nb\r\nNEW\r\n"},
      {"last line without line end", "a\r\nb", "a\r\nb\r\nNEW\r\n"},
      {"one character", "a", "a\r\nNEW\r\n"},
      {"lone LF is no line end", "a\n", "a\n\r\nNEW\r\n"},
      {"lone CR is no line end", "a\r", "a\r\r\nNEW\r\n"},
      {"LF CR is no line end", "a\n\r", "a\n\r\r\nNEW\r\n"},
      {"Ctrl-Z at the end", "a\r\n\x1A", "a\r\nNEW\r\n"},
      {"Ctrl-Z and rubbish behind it", "a\r\n\x1A junk\r\nmore", "a\r\nNEW\r\n"},
      {"first of two Ctrl-Z is cut", "a\r\n\x1A b\x1A c", "a\r\nNEW\r\n"},
      {"Ctrl-Z straight after an unended line", "a\x1A", "a\r\nNEW\r\n"},
      {"only a Ctrl-Z", "\x1A", "NEW\r\n"},
      {"Ctrl-Z in the middle of a line",
       "ab\x1A"
       "cd\r\n",
       "ab\r\nNEW\r\n"},
      // The window is the last 128 bytes: a marker just inside it is cut, one just outside
      // is text and stays.
      {"Ctrl-Z first byte of the window", filler + "\r\n\x1A" + Repeat('y', 127),
       filler + "\r\nNEW\r\n"},
      {"Ctrl-Z one byte before the window", filler + "\r\n\x1A" + Repeat('y', 128),
       filler + "\r\n\x1A" + Repeat('y', 128) + "\r\nNEW\r\n"},
      {"Ctrl-Z before the window, last line unended", "\x1A" + filler,
       "\x1A" + filler + "\r\nNEW\r\n"},
      // After a cut at the front of the window the line end lies before the window.
      {"cut at the window's front, text unended", filler + "\x1A" + Repeat('z', 127),
       filler + "\r\nNEW\r\n"},
      {"cut at the window's front, CR just before it",
       filler + "\r" + "\x1A" + "\n" + Repeat('z', 126), filler + "\r\r\nNEW\r\n"},
      {"long file without a marker", filler + filler + "\r\n", filler + filler + "\r\nNEW\r\n"},
      {"blank last line", "a\r\n\r\n", "a\r\n\r\nNEW\r\n"},
  };
  for (const AppendCase& c : cases) {
    TempDir dir;
    dir.WriteFile("NEWS.TXT", c.before);
    HostDosFiles files = FilesIn(dir);
    DosAppendFile file(files, "NEWS.TXT");
    EXPECT_EQ(file.pending().code, 0) << c.note;
    file.WriteLine("NEW");
    file.Close();
    EXPECT_EQ(dir.ReadFile("NEWS.TXT"), c.after) << c.note;
  }
}

TEST(DosAppendFileTest, LinesFollowOneAnotherAndAFileReopensWhereItEnded) {
  TempDir dir;
  dir.WriteFile("LIST.DAT", "a\x1A");
  HostDosFiles files = FilesIn(dir);
  {
    DosAppendFile file(files, "LIST.DAT");
    file.WriteLine("one");
    file.WriteLine("");
    file.WriteLine("`2three");
    file.Close();
  }
  {
    DosAppendFile file(files, "LIST.DAT");
    file.WriteLine("four");
    file.Close();
  }
  EXPECT_EQ(dir.ReadFile("LIST.DAT"), "a\r\none\r\n\r\n`2three\r\nfour\r\n");
}

TEST(DosAppendFileTest, DosPathsReachTheFileCaseInsensitively) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "Lord").c_str(), 0755), 0);
  dir.WriteFile("Lord/lognow.txt", "x\r\n");
  HostDosFiles files = FilesIn(dir);
  DosAppendFile file(files, "LORD\\LOGNOW.TXT");
  file.WriteLine("y");
  file.Close();
  EXPECT_EQ(dir.ReadFile("Lord/lognow.txt"), "x\r\ny\r\n");
  EXPECT_FALSE(dir.Exists("Lord/LOGNOW.TXT"));
}

struct OpenFailure {
  const char* note;
  const char* path;
  std::uint16_t code;
};

// A failed open throws nothing itself; the first write or the close stops with its code,
// and no file comes into being.
TEST(DosAppendFileTest, AFailedOpenStaysPendingUntilTheNextTest) {
  const OpenFailure cases[] = {
      {"no such file", "NEWS.TXT", dos_code::kFileNotFound},
      {"no such directory", "GONE\\NEWS.TXT", dos_code::kPathNotFound},
      {"no such drive directory", "GONE\\DEEPER\\NEWS.TXT", dos_code::kPathNotFound},
      {"a directory where the file should be", "SUB", dos_code::kAccessDenied},
  };
  for (const OpenFailure& c : cases) {
    for (bool write_first : {true, false}) {
      TempDir dir;
      ASSERT_EQ(mkdir((dir / "SUB").c_str(), 0755), 0);
      HostDosFiles files = FilesIn(dir);
      DosAppendFile file(files, c.path);
      EXPECT_EQ(file.pending().code, c.code) << c.note;
      try {
        if (write_first) file.WriteLine("NEW");
        file.Close();
        ADD_FAILURE() << c.note << ": no stop";
      } catch (const DosError& e) {
        EXPECT_EQ(e.code, c.code) << c.note;
        EXPECT_EQ(e.op, DosOp::kOpen) << c.note;
      }
      EXPECT_FALSE(dir.Exists("NEWS.TXT")) << c.note;
      EXPECT_FALSE(dir.Exists("GONE")) << c.note;
    }
  }
}

TEST(DosAppendFileTest, AReadOnlyFileIsAccessDeniedAndStaysAsItWas) {
  TempDir dir;
  const std::string before = "a\r\nb\x1A tail";
  dir.WriteFile("LIST.DAT", before);
  ASSERT_EQ(chmod((dir / "LIST.DAT").c_str(), 0444), 0);
  HostDosFiles files = FilesIn(dir);
  DosAppendFile file(files, "LIST.DAT");
  EXPECT_EQ(file.pending().code, dos_code::kAccessDenied);
  try {
    file.WriteLine("NEW");
    ADD_FAILURE() << "no stop";
  } catch (const DosError& e) {
    EXPECT_EQ(e.code, dos_code::kAccessDenied);
  }
  EXPECT_EQ(dir.ReadFile("LIST.DAT"), before);
}

struct HostFaultCase {
  const char* note;
  const char* before;
  HostCall call;
  int error;
  std::uint16_t code;
};

// The steps that find the end of the text belong to the open: their failures stay pending
// too, and the file is left exactly as it was.
TEST(DosAppendFileTest, FaultsWhileFindingTheEndArePendingLikeTheOpen) {
  const HostFaultCase cases[] = {
      {"reading the last bytes", "a\r\n", HostCall::kRead, EIO, dos_code::kReadFault},
      {"cutting at the Ctrl-Z", "a\r\n\x1A", HostCall::kTruncate, EIO, dos_code::kGeneralFailure},
      {"completing the last line", "a", HostCall::kWrite, ENOSPC, dos_code::kDiskWrite},
  };
  for (const HostFaultCase& c : cases) {
    TempDir dir;
    dir.WriteFile("LIST.DAT", c.before);
    DosHostConfig config;
    config.current_dir = dir.path();
    config.fault = [&c](HostCall call) { return HostFault{call == c.call ? c.error : 0}; };
    HostDosFiles files(config);
    DosAppendFile file(files, "LIST.DAT");
    EXPECT_EQ(file.pending().code, c.code) << c.note;
    try {
      file.WriteLine("NEW");
      ADD_FAILURE() << c.note << ": no stop";
    } catch (const DosError& e) {
      EXPECT_EQ(e.code, c.code) << c.note;
    }
    EXPECT_EQ(dir.ReadFile("LIST.DAT"), c.before) << c.note;
  }
}

}  // namespace
}  // namespace duskmire
