// Appending to LORD's DOS text files in a real directory: where the new lines land, the Ctrl-Z
// cut, the completed last line, and the pending failure of the open.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "host/dos_append.h"
#include "support/faulty_dos_files.h"
#include "support/scripted_device.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::DosCall;
using testing::FaultyDosFiles;
using testing::ForwardingDosFiles;
using testing::TempDir;
using testing::TestDosFiles;

// The console that a wait for the file's lock looks at for a break; nobody types.
ScriptedDevice keyboard;
Console con{keyboard};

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
      // A CR ends the line for LORD and for the removal; it gets its LF, never an empty
      // line behind it, which would shift LORD's pairs of command and description lines.
      {"lone CR at the end gets its LF", "a\r", "a\r\nNEW\r\n"},
      {"CR then Ctrl-Z: the CR gets its LF", "a\r\x1A", "a\r\nNEW\r\n"},
      {"only a CR", "\r", "\r\nNEW\r\n"},
      {"LF CR ends in a CR", "a\n\r", "a\n\r\nNEW\r\n"},
      {"only an LF", "\n", "\n\r\nNEW\r\n"},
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
       filler + "\r" + "\x1A" + "\n" + Repeat('z', 126), filler + "\r\nNEW\r\n"},
      {"cut at the window's front, CR LF just before it",
       filler + "\r\n" + "\x1A" + Repeat('z', 127), filler + "\r\nNEW\r\n"},
      {"long file without a marker", filler + filler + "\r\n", filler + filler + "\r\nNEW\r\n"},
      {"blank last line", "a\r\n\r\n", "a\r\n\r\nNEW\r\n"},
  };
  for (const AppendCase& c : cases) {
    TempDir dir;
    dir.WriteFile("NEWS.TXT", c.before);
    TestDosFiles files(dir);
    DosAppendFile file(con, files, "NEWS.TXT");
    EXPECT_EQ(file.pending().code, 0) << c.note;
    file.WriteLines({"NEW"});
    file.Close();
    EXPECT_EQ(dir.ReadFile("NEWS.TXT"), c.after) << c.note;
  }
}

TEST(DosAppendFileTest, LinesFollowOneAnotherAndAFileReopensWhereItEnded) {
  TempDir dir;
  dir.WriteFile("LIST.DAT", "a\x1A");
  TestDosFiles files(dir);
  {
    DosAppendFile file(con, files, "LIST.DAT");
    file.WriteLines({"one"});
    file.WriteLines({""});
    file.WriteLines({"`2three"});
    file.Close();
  }
  {
    DosAppendFile file(con, files, "LIST.DAT");
    file.WriteLines({"four"});
    file.Close();
  }
  EXPECT_EQ(dir.ReadFile("LIST.DAT"), "a\r\none\r\n\r\n`2three\r\nfour\r\n");
}

TEST(DosAppendFileTest, DosPathsReachTheFileCaseInsensitively) {
  TempDir dir;
  dir.MakeDir("Lord");
  dir.WriteFile("Lord/lognow.txt", "x\r\n");
  TestDosFiles files(dir);
  DosAppendFile file(con, files, "LORD\\LOGNOW.TXT");
  file.WriteLines({"y"});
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
      dir.MakeDir("SUB");
      TestDosFiles files(dir);
      DosAppendFile file(con, files, c.path);
      EXPECT_EQ(file.pending().code, c.code) << c.note;
      try {
        if (write_first) file.WriteLines({"NEW"});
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
  dir.MakeReadOnly("LIST.DAT");
  TestDosFiles files(dir);
  DosAppendFile file(con, files, "LIST.DAT");
  EXPECT_EQ(file.pending().code, dos_code::kAccessDenied);
  try {
    file.WriteLines({"NEW"});
    ADD_FAILURE() << "no stop";
  } catch (const DosError& e) {
    EXPECT_EQ(e.code, dos_code::kAccessDenied);
  }
  EXPECT_EQ(dir.ReadFile("LIST.DAT"), before);
}

struct FaultCase {
  const char* note;
  const char* before;
  DosCall call;
  DosError error;
};

// The steps that find the end of the text belong to the open: their failures stay pending
// too, and the file is left exactly as it was.
TEST(DosAppendFileTest, FaultsWhileFindingTheEndArePendingLikeTheOpen) {
  const FaultCase cases[] = {
      {"reading the last bytes",
       "a\r\n",
       DosCall::kRead,
       {dos_code::kReadFault, DosOp::kRead, EIO}},
      {"cutting at the Ctrl-Z",
       "a\r\n\x1A",
       DosCall::kTruncate,
       {dos_code::kGeneralFailure, DosOp::kTruncate, EIO}},
      {"completing the last line",
       "a",
       DosCall::kWrite,
       {dos_code::kDiskWrite, DosOp::kWrite, ENOSPC}},
      {"the file's length",
       "a\r\n",
       DosCall::kSize,
       {dos_code::kGeneralFailure, DosOp::kSize, EIO}},
  };
  for (const FaultCase& c : cases) {
    TempDir dir;
    dir.WriteFile("LIST.DAT", c.before);
    TestDosFiles real(dir);
    FaultyDosFiles files(real);
    files.Add({c.call, 1, c.error});
    DosAppendFile file(con, files, "LIST.DAT");
    EXPECT_EQ(file.pending().code, c.error.code) << c.note;
    try {
      file.WriteLines({"NEW"});
      ADD_FAILURE() << c.note << ": no stop";
    } catch (const DosError& e) {
      EXPECT_EQ(e.code, c.error.code) << c.note;
      EXPECT_EQ(e.op, c.error.op) << c.note;
    }
    EXPECT_EQ(dir.ReadFile("LIST.DAT"), c.before) << c.note;
  }
}

// A failed write of the append (the line end it adds to an unended last line, or the block)
// leaves the file exactly as it was before the open: what reached it goes, the cut Ctrl-Z
// tail comes back. Each write fails after every number of its bytes has reached the file.
TEST(DosAppendFileTest, AFailedWritePutsTheFileBackAsItWas) {
  struct Case {
    const char* note;
    std::string before;
    int writes;  // the writes the append makes: the line end's (if any), the block's
  };
  const Case cases[] = {
      {"last line ended", "a\r\nb\r\n", 1},
      {"empty file", "", 1},
      {"last line unended: a CR LF first", "a\r\nb", 2},
      {"lone CR: an LF first", "a\r", 2},
      {"Ctrl-Z tail cut", "a\r\n\x1A junk\r\nmore", 1},
      {"Ctrl-Z after an unended line", "a\x1A tail", 2},
  };
  const std::string block = "LINE ONE\r\nLINE TWO\r\n";
  for (const Case& c : cases) {
    for (int nth = 1; nth <= c.writes; ++nth) {
      const std::size_t size = nth < c.writes ? (c.before.back() == '\r' ? 1 : 2) : block.size();
      for (std::size_t room = 0; room < size; ++room) {
        TempDir dir;
        dir.WriteFile("LIST.DAT", c.before);
        TestDosFiles real(dir);
        FaultyDosFiles files(real);
        files.Add({DosCall::kWrite, nth, {dos_code::kDiskWrite, DosOp::kWrite, ENOSPC}, room});
        const std::string where = std::string(c.note) + ", write " + std::to_string(nth) +
                                  ", room " + std::to_string(room);
        try {
          DosAppendFile file(con, files, "LIST.DAT");
          file.WriteLines({"LINE ONE", "LINE TWO"});
          file.Close();
          ADD_FAILURE() << where << ": no stop";
        } catch (const DosError& e) {
          EXPECT_EQ(e.code, dos_code::kDiskWrite) << where;
          EXPECT_EQ(e.detail, ENOSPC) << where;
        }
        EXPECT_EQ(dir.ReadFile("LIST.DAT"), c.before) << where;
      }
    }
  }
}

// Another writer that takes no lock appends its line while the append's write fails: the
// file's length is then none that the append itself can have left, and nothing is cut.
class ForeignAppendOnWrite : public ForwardingDosFiles {
 public:
  ForeignAppendOnWrite(DosFiles& inner, std::string path)
      : ForwardingDosFiles(inner), path_(std::move(path)) {}
  void Write(DosHandle h, std::span<const std::uint8_t> buf) override {
    ForwardingDosFiles::Write(h, buf.first(3));
    std::ofstream(path_, std::ios::binary | std::ios::app) << "NODE 2 WAS HERE\r\n";
    throw DosError{dos_code::kDiskWrite, DosOp::kWrite, ENOSPC};
  }
  using DosFiles::Write;

 private:
  std::string path_;
};

TEST(DosAppendFileTest, AnotherWritersLinesAreNeverCutWhenPuttingBack) {
  TempDir dir;
  dir.WriteFile("LIST.DAT", "a\r\n");
  TestDosFiles real(dir);
  ForeignAppendOnWrite files(real, dir / "LIST.DAT");
  DosAppendFile file(con, files, "LIST.DAT");
  EXPECT_THROW(file.WriteLines({"LINE ONE"}), DosError);
  EXPECT_EQ(dir.ReadFile("LIST.DAT"), "a\r\nLINNODE 2 WAS HERE\r\n");
}

}  // namespace
}  // namespace duskmire
