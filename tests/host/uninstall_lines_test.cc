// Reading and writing DOS text lines in pieces, and finding a text across the pieces of a line,
// on real files in a temporary directory.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dos/host_dos_files.h"
#include "host/dos_lines.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::TempDir;

DosHostConfig In(const TempDir& dir) {
  DosHostConfig config;
  config.current_dir = dir.path();
  return config;
}

// Buffer sizes that put every boundary of the short cases at every place, and the size the
// removal uses.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, 5, 64 * 1024};

struct LinesCase {
  const char* note;
  std::string bytes;
  std::vector<std::string> lines;
};

const LinesCase kLineCases[] = {
    {"empty file", "", {}},
    {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
    {"lone CR", "ab\rcd\r", {"ab", "cd"}},
    {"last line without line end", "ab\r\ncd", {"ab", "cd"}},
    {"empty lines", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
    {"only a line end", "\r\n", {""}},
    {"only a CR", "\r", {""}},
    // The LF belongs to the CR straight before it; the first CR ends an empty line of its own.
    {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
    {"LF alone is a character", "a\nb\r\n", {"a\nb"}},
    {"LF after a line end is a character", "a\r\n\nb\r\n", {"a", "\nb"}},
    {"LF CR", "a\n\rb", {"a\n", "b"}},
    {"Ctrl-Z ends the text",
     "ab\r\n\x1A"
     "cd\r\nef",
     {"ab"}},
    {"Ctrl-Z inside a line ends it",
     "ab\x1A"
     "cd\r\n",
     {"ab"}},
    {"Ctrl-Z after a CR", "ab\r\x1A\n", {"ab"}},
    {"only a Ctrl-Z", "\x1A", {}},
    {"Ctrl-Z first, text behind",
     "\x1A"
     "ab\r\n",
     {}},
    {"NUL and high bytes are characters",
     std::string("a\0\xFF\xB0", 4) + "\r\n",
     {std::string("a\0\xFF\xB0", 4)}},
};

// Reads every line of `name` with a buffer of `size` bytes. With `rewind`, each line is read,
// rewound and read again; both readings must agree. Pieces longer than the buffer are faults.
std::vector<std::string> ReadLines(DosFiles& files, const char* name, std::size_t size, bool rewind,
                                   std::string& fault) {
  std::vector<char> buffer(size);
  DosHandle h = files.Open(name, DosAccess::kRead);
  DosLineReader reader(files, h, buffer);
  auto read_one = [&] {
    std::string line;
    bool last = false;
    while (!last) {
      std::string_view piece = reader.NextPiece(last);
      if (piece.size() > size) fault = "a piece longer than the buffer";
      line += piece;
    }
    return line;
  };
  std::vector<std::string> lines;
  while (reader.NextLine()) {
    lines.push_back(read_one());
    if (rewind) {
      reader.RewindLine();
      if (read_one() != lines.back()) fault = "the rewound line differs";
    }
  }
  if (reader.NextLine()) fault = "a line after the end of the text";
  files.Close(h);
  return lines;
}

TEST(DosLineReaderTest, SplitsDosTextIntoLines) {
  for (const LinesCase& c : kLineCases) {
    TempDir dir;
    dir.WriteFile("LIST.DAT", c.bytes);
    HostDosFiles files(In(dir));
    for (std::size_t size : kBufferSizes) {
      for (bool rewind : {false, true}) {
        std::string fault;
        EXPECT_EQ(ReadLines(files, "LIST.DAT", size, rewind, fault), c.lines)
            << c.note << ", buffer " << size << (rewind ? ", rewinding" : "");
        EXPECT_EQ(fault, "") << c.note << ", buffer " << size;
      }
    }
  }
}

TEST(DosLineReaderTest, LongLinesComeWholeInPiecesOfTheBuffer) {
  // Lines around and far beyond the buffer, with line ends on and beside its boundaries.
  constexpr std::size_t kSize = 64 * 1024;
  const std::vector<std::string> lines = {
      std::string(kSize - 2, 'a'),
      std::string(kSize - 1, 'b'),
      std::string(kSize, 'c'),
      std::string(kSize + 1, 'd'),
      "",
      std::string(3 * kSize + 7, 'e'),
      "short",
  };
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  TempDir dir;
  dir.WriteFile("LIST.DAT", bytes);
  HostDosFiles files(In(dir));
  for (bool rewind : {false, true}) {
    std::string fault;
    std::vector<std::string> got = ReadLines(files, "LIST.DAT", kSize, rewind, fault);
    EXPECT_EQ(fault, "");
    ASSERT_EQ(got.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(got[i] == lines[i]) << "line " << i << ", " << got[i].size() << " bytes";
    }
  }
}

TEST(DosLineReaderTest, LineStartIsTheFileOffset) {
  TempDir dir;
  dir.WriteFile("LIST.DAT", "ab\r\n\r\ncde\rf");
  HostDosFiles files(In(dir));
  char buffer[2];
  DosHandle h = files.Open("LIST.DAT", DosAccess::kRead);
  DosLineReader reader(files, h, buffer);
  std::vector<std::uint64_t> starts;
  while (reader.NextLine()) starts.push_back(reader.line_start());
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 4, 6, 10}));
  files.Close(h);
}

TEST(DosLineReaderTest, ReadFailureStops) {
  TempDir dir;
  dir.WriteFile("LIST.DAT", "ab\r\ncd\r\n");
  DosHostConfig config = In(dir);
  config.fault = [](HostCall call) { return HostFault{call == HostCall::kRead ? EIO : 0}; };
  HostDosFiles files(config);
  char buffer[16];
  DosHandle h = files.Open("LIST.DAT", DosAccess::kRead);
  DosLineReader reader(files, h, buffer);
  try {
    reader.NextLine();
    ADD_FAILURE() << "the read failure went unnoticed";
  } catch (const DosError& e) {
    EXPECT_EQ(e.code, dos_code::kReadFault);
    EXPECT_EQ(e.op, DosOp::kRead);
  }
}

// Feeds `line` to `search` cut at `cuts` (increasing offsets).
bool FeedCut(LineSearch& search, std::string_view line, const std::vector<std::size_t>& cuts) {
  search.Reset();
  std::size_t from = 0;
  bool found = false;
  for (std::size_t cut : cuts) {
    found = search.Feed(line.substr(from, cut - from));
    from = cut;
  }
  found = search.Feed(line.substr(from));
  EXPECT_EQ(found, search.found());
  return found;
}

TEST(LineSearchTest, FindsTheTextAcrossPieces) {
  struct Case {
    const char* needle;
    const char* line;
    std::vector<std::size_t> cuts;
    bool found;
  };
  const Case cases[] = {
      {"DUSKMIRE.EXE /N*", "C:\\IGM\\DUSKMIRE.EXE /N* C:\\IGM\\", {}, true},
      {"DUSKMIRE.EXE /N*", "C:\\IGM\\DUSKMIRE.EXE /N* C:\\IGM\\", {13}, true},
      {"DUSKMIRE.EXE /N*", "C:\\IGM\\DUSKMIRE.EXE /N* C:\\IGM\\", {7, 8, 9, 22}, true},
      {"DUSKMIRE.EXE /N*", "C:\\IGM\\duskmire.exe /N* C:\\IGM\\", {}, false},  // case counts
      {"DUSKMIRE.EXE /N*", "C:\\IGM\\DUSKMIRE.EXE  /N*", {}, false},           // blanks count
      {"DUSKMIRE.EXE /N*", "DUSKMIRE.EXE /N", {}, false},
      {"DUSKMIRE.EXE /N*", "", {}, false},
      // A partial match that fails must fall back to the longest prefix still standing.
      {"aab", "aaab", {1}, true},
      {"abab", "ababab", {3}, true},
      {"abac", "ababac", {2, 4}, true},
      {"aaa",
       "aa"
       "a",
       {2},
       true},
      {"aaa", "aabaa", {2, 3}, false},
      {"`2Explore the `0Duskmire`2!", "x`2Explore the `0Duskmire`2!x", {1, 2, 27}, true},
      {"", "", {}, true},  // the empty text stands everywhere
  };
  for (const Case& c : cases) {
    LineSearch search{Text(c.needle)};
    EXPECT_EQ(FeedCut(search, c.line, c.cuts), c.found) << c.needle << " in " << c.line;
    EXPECT_EQ(search.In(c.line), c.found) << c.needle << " in " << c.line;
  }
}

TEST(LineSearchTest, AgreesWithAPlainSearchOnRandomLines) {
  // Small alphabets make near misses and overlaps common. One search is reused across lines,
  // so a Reset that forgets too little shows.
  std::mt19937 rng(20240611);
  auto text = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "ab`"[rng() % 3];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    const std::string needle = text(1 + rng() % 5);
    LineSearch search{Text(needle)};
    for (int n = 0; n < 20; ++n) {
      const std::string line = text(rng() % 24);
      std::vector<std::size_t> cuts;
      for (std::size_t at = 0; at < line.size(); ++at) {
        if (rng() % 3 == 0) cuts.push_back(at);
      }
      const bool want = line.find(needle) != std::string::npos;
      ASSERT_EQ(FeedCut(search, line, cuts), want) << needle << " in " << line;
      ASSERT_EQ(search.In(line), want) << needle << " in " << line;
    }
  }
}

TEST(DosLineWriterTest, EndsEveryLineWithCrLf) {
  const std::vector<std::string> pieces = {"ab", "", "cdefg", "h", std::string(300, 'x')};
  std::string want;
  for (const std::string& p : pieces) want += p + "\r\n";
  for (std::size_t size : {2u, 3u, 7u, 64u * 1024u}) {
    TempDir dir;
    HostDosFiles files(In(dir));
    std::vector<char> buffer(size);
    DosHandle h = files.Create("OUT.DAT");
    DosLineWriter writer(files, h, buffer);
    for (const std::string& p : pieces) {
      writer.Put(p);
      writer.EndLine();
    }
    writer.Flush();
    files.Close(h);
    EXPECT_EQ(dir.ReadFile("OUT.DAT"), want) << "buffer " << size;
  }
}

}  // namespace
}  // namespace duskmire
