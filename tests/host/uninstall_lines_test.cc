// Reading and writing DOS text lines in pieces and in blocks, finding a text across the pieces
// of a line, and the filtering copy, on real files in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/block_search.h"
#include "host/dos_line_reader.h"
#include "host/dos_line_writer.h"
#include "host/filtered_copy.h"
#include "host/line_search.h"
#include "support/faulty_dos_files.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace duskmire {
namespace {

using testing::DosCall;
using testing::FaultyDosFiles;
using testing::ForwardingDosFiles;
using testing::TempDir;
using testing::TestDosFiles;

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

// How ReadLines takes the lines from the reader.
enum class Way {
  kPieces,     // NextLine and NextPiece
  kRewinding,  // the same, each line rewound and read a second time
  kBlocks,     // NextLines, and line by line where it gives nothing
};

const char* NameOf(Way way) {
  switch (way) {
    case Way::kPieces:
      return "pieces";
    case Way::kRewinding:
      return "rewinding";
    case Way::kBlocks:
      return "blocks";
  }
  return "?";
}

// Splits a block of NextLines into its lines; anything that breaks the block's form is a
// fault.
void SplitBlock(std::string_view block, std::size_t size, std::vector<std::string>& lines,
                std::string& fault) {
  if (block.size() > size) fault = "a block longer than the buffer";
  if (block.find('\x1A') != std::string_view::npos) fault = "a Ctrl-Z in a block";
  if (block.back() != '\r' && !block.ends_with("\r\n")) fault = "a block without a line end";
  std::string line;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i] != '\r') {
      line += block[i];
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (i + 1 < block.size() && block[i + 1] == '\n') ++i;
  }
}

// Reads every line of `name` with a buffer of `size` bytes, the `way` given. Pieces longer
// than the buffer are faults, and so is a rewound line that differs.
std::vector<std::string> ReadLines(DosFiles& files, const char* name, std::size_t size, Way way,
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
  for (;;) {
    if (way == Way::kBlocks) {
      const std::string_view block = reader.NextLines();
      if (!block.empty()) {
        SplitBlock(block, size, lines, fault);
        continue;
      }
    }
    if (!reader.NextLine()) break;
    lines.push_back(read_one());
    if (way == Way::kRewinding) {
      reader.RewindLine();
      if (read_one() != lines.back()) fault = "the rewound line differs";
    }
  }
  if (reader.NextLine()) fault = "a line after the end of the text";
  if (!reader.NextLines().empty()) fault = "a block after the end of the text";
  files.Close(h);
  return lines;
}

TEST(DosLineReaderTest, SplitsDosTextIntoLines) {
  for (const LinesCase& c : kLineCases) {
    TempDir dir;
    dir.WriteFile("LIST.DAT", c.bytes);
    TestDosFiles files(dir);
    for (std::size_t size : kBufferSizes) {
      for (Way way : {Way::kPieces, Way::kRewinding, Way::kBlocks}) {
        std::string fault;
        EXPECT_EQ(ReadLines(files, "LIST.DAT", size, way, fault), c.lines)
            << c.note << ", buffer " << size << ", " << NameOf(way);
        EXPECT_EQ(fault, "") << c.note << ", buffer " << size << ", " << NameOf(way);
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
  TestDosFiles files(dir);
  for (Way way : {Way::kPieces, Way::kRewinding, Way::kBlocks}) {
    std::string fault;
    std::vector<std::string> got = ReadLines(files, "LIST.DAT", kSize, way, fault);
    EXPECT_EQ(fault, "") << NameOf(way);
    ASSERT_EQ(got.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(got[i] == lines[i])
          << NameOf(way) << ", line " << i << ", " << got[i].size() << " bytes";
    }
  }
}

TEST(DosLineReaderTest, LineStartIsTheFileOffset) {
  TempDir dir;
  dir.WriteFile("LIST.DAT", "ab\r\n\r\ncde\rf");
  TestDosFiles files(dir);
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
  TestDosFiles real(dir);
  FaultyDosFiles files(real);
  files.Add({DosCall::kRead, 1, {dos_code::kReadFault, DosOp::kRead, EIO}});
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
      // The text over many pieces shorter than itself, each one character.
      {"aaab", "aaaaab", {1, 2, 3, 4, 5}, true},
      {"abcdef", "xabcdeabcdefx", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true},
      {"abcdef", "xabcdeXbcdefx", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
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

TEST(LineSearchTest, AgreesWithAPlainSearchOnLongLinesInPiecesOfEverySize) {
  // Texts up to the longest a Text holds, lines of many strides, and pieces from one
  // character to several strides: an occurrence stands inside a piece, straddles two, or runs
  // over many short ones, where the tail must carry it on.
  std::mt19937 rng(77031);
  auto text = [&](std::size_t n, const char* alphabet, std::size_t k) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[rng() % k];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    const std::size_t m = round % 10 == 0 ? Text::kCapacity : 1 + rng() % 70;
    const std::string needle = text(m, "ab", round % 3 == 0 ? 1 : 2);
    LineSearch search{Text(needle)};
    for (int n = 0; n < 6; ++n) {
      std::string line = text(rng() % 700, "ab", 2);
      if (rng() % 2 == 0) line.insert(rng() % (line.size() + 1), needle);
      std::vector<std::size_t> cuts;
      const std::size_t most = 1 + rng() % 200;
      for (std::size_t at = 1 + rng() % most; at < line.size(); at += 1 + rng() % most) {
        cuts.push_back(at);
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
    TestDosFiles files(dir);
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

TEST(DosLineWriterTest, TakeBackCutsWhatWasPutAfterTheMark) {
  // A mark inside the buffer, behind bytes already in the file, and at the very start; the
  // writing goes on behind the mark as if nothing had come after it.
  struct Case {
    std::size_t before;  // bytes put before the mark
    std::size_t after;   // bytes put after it, then taken back
  };
  const Case cases[] = {{0, 0}, {0, 3}, {2, 1}, {5, 40}, {17, 2}, {30, 300}, {0, 300}};
  for (const Case& c : cases) {
    for (std::size_t size : {2u, 7u, 64u, 64u * 1024u}) {
      TempDir dir;
      TestDosFiles files(dir);
      std::vector<char> buffer(size);
      DosHandle h = files.Create("OUT.DAT");
      DosLineWriter writer(files, h, buffer);
      const std::string kept(c.before, 'k');
      writer.Put(kept);
      const std::uint64_t mark = writer.written();
      ASSERT_EQ(mark, c.before);
      writer.Put(std::string(c.after, 'x'));
      EXPECT_EQ(writer.written(), c.before + c.after);
      writer.TakeBack(mark);
      EXPECT_EQ(writer.written(), mark);
      writer.Put("end");
      writer.EndLine();
      writer.Flush();
      files.Close(h);
      EXPECT_EQ(dir.ReadFile("OUT.DAT"), kept + "end\r\n")
          << "before " << c.before << ", after " << c.after << ", buffer " << size;
    }
  }
}

// A DosFiles that counts the bytes read through it and hands every call on.
class CountingFiles : public ForwardingDosFiles {
 public:
  using ForwardingDosFiles::ForwardingDosFiles;
  std::uint64_t bytes_read = 0;

  void ReadExact(DosHandle h, std::span<std::uint8_t> buf) override {
    ForwardingDosFiles::ReadExact(h, buf);
    bytes_read += buf.size();
  }
  std::size_t ReadSome(DosHandle h, std::span<std::uint8_t> buf) override {
    const std::size_t n = ForwardingDosFiles::ReadSome(h, buf);
    bytes_read += n;
    return n;
  }
};

// The lines of DOS text as the plainest reading of the rules gives them.
std::vector<std::string> PlainLines(const std::string& bytes) {
  const std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      line += text[i];
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// What the copy must write: the lines that hold neither text, each with CR LF.
std::string PlainCopy(const std::string& bytes, const std::string& first,
                      const std::string& second) {
  std::string out;
  for (const std::string& line : PlainLines(bytes)) {
    if (line.find(first) != std::string::npos || line.find(second) != std::string::npos) continue;
    out += line + "\r\n";
  }
  return out;
}

// Bytes as C escapes, for a failure message.
std::string Escaped(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// A random list: short and long lines of a small alphabet, every kind of line end, pieces and
// near misses of the search texts, now and then a Ctrl-Z with text behind it.
std::string RandomList(std::mt19937& rng, const std::string& first, const std::string& second) {
  const std::vector<std::string> tokens = {
      "a",
      "b",
      "a",
      "b",
      "\r\n",
      "\r\n",
      "\r\n",
      "\r",
      "\n",
      "\r\r\n",
      std::string(1, '\0'),
      "\xFF",
      first,
      second,
      first.substr(0, first.size() / 2),
      second.substr(second.size() / 2),
  };
  std::string s;
  const std::size_t count = rng() % 60;
  for (std::size_t i = 0; i < count; ++i) {
    const auto pick = rng() % 100;
    if (pick < 3) {
      s += std::string(20 + rng() % 200, 'a');  // longer than most buffers below
    } else if (pick < 4) {
      s += '\x1A';
    } else {
      s += tokens[rng() % tokens.size()];
    }
  }
  return s;
}

// A random search text: a few characters that the lists use, now and then a line-end
// character that no line can hold, or nothing at all.
std::string RandomText(std::mt19937& rng) {
  static const char kChars[] = {'a', 'b', 'b', '\n', 'a', '\r', '\x1A'};
  std::string s;
  const std::size_t n = rng() % 12 == 0 ? 0 : 1 + rng() % 4;
  for (std::size_t i = 0; i < n; ++i) s += kChars[rng() % (rng() % 8 == 0 ? 7 : 4)];
  return s;
}

TEST(CopyLinesWithoutTest, AgreesWithAPlainCopyThroughBuffersOfEverySize) {
  // Small buffers put block ends, line ends, texts and Ctrl-Z at every place; 64 KiB is the
  // removal's. Each copy must read the list once, lines that outgrow the buffer included
  // (they are written as they stream by, and taken back when they go).
  constexpr std::size_t kInSizes[] = {1, 2, 3, 4, 7, 16, 61, 64 * 1024};
  constexpr std::size_t kOutSizes[] = {2, 3, 16, 64 * 1024};
  std::mt19937 rng(4817);
  TempDir dir;
  TestDosFiles real(dir);
  for (int round = 0; round < 300; ++round) {
    const std::string first = rng() % 4 == 0 ? "DUSKMIRE.EXE /N*" : RandomText(rng);
    const std::string second = rng() % 4 == 0 ? "`2Explore the `0Duskmire`2!" : RandomText(rng);
    const std::string list = RandomList(rng, first, second);
    dir.WriteFile("LIST.DAT", list);
    const std::string want = PlainCopy(list, first, second);
    for (std::size_t in_size : kInSizes) {
      const std::size_t out_size = kOutSizes[rng() % std::size(kOutSizes)];
      CountingFiles files(real);
      std::vector<char> in_buffer(in_size);
      std::vector<char> out_buffer(out_size);
      DosHandle in = files.Open("LIST.DAT", DosAccess::kRead);
      DosHandle out = files.Create("COPY.DAT");
      DosLineReader reader(files, in, in_buffer);
      DosLineWriter writer(files, out, out_buffer);
      CopyLinesWithout(reader, writer, Text(first), Text(second));
      files.Close(in);
      files.Close(out);
      const std::string where = "list \"" + Escaped(list) + "\", texts \"" + Escaped(first) +
                                "\" and \"" + Escaped(second) + "\", buffers " +
                                std::to_string(in_size) + " and " + std::to_string(out_size);
      ASSERT_EQ(Escaped(dir.ReadFile("COPY.DAT")), Escaped(want)) << where;
      ASSERT_LE(files.bytes_read, list.size()) << where;
      if (list.find('\x1A') == std::string::npos) {
        ASSERT_EQ(files.bytes_read, list.size()) << where;
      }
    }
  }
}

// A longer random list: many strides of the block scan, the texts and their near misses at
// every place, lines of many kinds of ends, CRs and LFs in runs, now and then a line longer
// than the buffers below or a Ctrl-Z.
std::string LongRandomList(std::mt19937& rng, const std::string& first, const std::string& second) {
  const std::vector<std::string> tokens = {
      "\r\n",
      "\r\n",
      "\r",
      "\n",
      "\r\r\n",
      "\r\n\n",
      first,
      second,
      first.substr(0, first.size() - first.size() / 3),
      second.substr(second.size() / 3),
      first.empty() ? first : first.substr(1),
      std::string(1, '\0'),
  };
  std::string s;
  const std::size_t count = rng() % 400;
  for (std::size_t i = 0; i < count; ++i) {
    const auto pick = rng() % 100;
    if (pick < 40) {
      s += std::string(1 + rng() % 30, "xyab"[rng() % 4]);
    } else if (pick < 42) {
      s += std::string(100 + rng() % 300, 'x');  // longer than the small buffers
    } else if (pick < 43 && rng() % 4 == 0) {
      s += '\x1A';
    } else {
      s += tokens[rng() % tokens.size()];
    }
  }
  return s;
}

TEST(CopyLinesWithoutTest, AgreesWithAPlainCopyOnLongListsWithBlockEndsEverywhere) {
  // Buffers around the scan's stride and the texts' lengths put block ends, lone CRs at a
  // block's end, texts across the stride and lines longer than the buffer at every place.
  constexpr std::size_t kInSizes[] = {33, 64, 65, 97, 130, 211, 64 * 1024};
  constexpr std::size_t kOutSizes[] = {2, 61, 64 * 1024};
  std::mt19937 rng(90412);
  TempDir dir;
  TestDosFiles files(dir);
  auto random_text = [&] {
    std::string t;
    const std::size_t n = rng() % 10 == 0 ? 0 : 1 + rng() % 40;
    for (std::size_t i = 0; i < n; ++i) t += "xyab\n"[rng() % (rng() % 6 == 0 ? 5 : 4)];
    if (rng() % 15 == 0) t.insert(rng() % (t.size() + 1), 1, "\r\x1A"[rng() % 2]);
    return t;
  };
  for (int round = 0; round < 60; ++round) {
    const std::string first = rng() % 3 == 0 ? "C:\\BBS\\DUSK\\DUSKMIRE.EXE /N*" : random_text();
    const std::string second = rng() % 3 == 0 ? "`2Explore the `0Duskmire`2!" : random_text();
    const std::string list = LongRandomList(rng, first, second);
    dir.WriteFile("LIST.DAT", list);
    const std::string want = PlainCopy(list, first, second);
    for (std::size_t in_size : kInSizes) {
      const std::size_t out_size = kOutSizes[rng() % std::size(kOutSizes)];
      std::vector<char> in_buffer(in_size);
      std::vector<char> out_buffer(out_size);
      DosHandle in = files.Open("LIST.DAT", DosAccess::kRead);
      DosHandle out = files.Create("COPY.DAT");
      DosLineReader reader(files, in, in_buffer);
      DosLineWriter writer(files, out, out_buffer);
      CopyLinesWithout(reader, writer, Text(first), Text(second));
      files.Close(in);
      files.Close(out);
      ASSERT_EQ(Escaped(dir.ReadFile("COPY.DAT")), Escaped(want))
          << "list \"" << Escaped(list) << "\", texts \"" << Escaped(first) << "\" and \""
          << Escaped(second) << "\", buffers " << in_size << " and " << out_size;
    }
  }
}

TEST(DosLineWriterTest, PutLinesEndsEveryLineWithCrLf) {
  // Runs as the reader gives them: line ends of every kind, and a CR at the very end whose
  // LF, if any, the reader has not reached yet.
  struct Case {
    const char* note;
    std::string lines;
    std::string written;
  };
  const Case cases[] = {
      {"CR LF lines go out as they are", "ab\r\n\r\ncd\r\n", "ab\r\n\r\ncd\r\n"},
      {"lone CRs get an LF", "ab\rcd\r\n\r", "ab\r\ncd\r\n\r\n"},
      {"a CR at the end gets an LF", "ab\r\ncd\r", "ab\r\ncd\r\n"},
      {"CR CR LF: an empty line between", "a\r\r\nb\r\n", "a\r\n\r\nb\r\n"},
      {"an LF inside a line stays", "a\nb\r\n\nc\r", "a\nb\r\n\nc\r\n"},
      {"only CRs", "\r\r\r", "\r\n\r\n\r\n"},
      {"nothing", "", ""},
      {"lone CRs beyond a stride, in a long run",
       std::string(100, 'x') + "\r" + std::string(70, 'y') + "\r\n" + std::string(64, 'z') + "\r",
       std::string(100, 'x') + "\r\n" + std::string(70, 'y') + "\r\n" + std::string(64, 'z') +
           "\r\n"},
  };
  for (const Case& c : cases) {
    for (std::size_t size : {2u, 5u, 64u * 1024u}) {
      TempDir dir;
      TestDosFiles files(dir);
      std::vector<char> buffer(size);
      DosHandle h = files.Create("OUT.DAT");
      DosLineWriter writer(files, h, buffer);
      writer.PutLines(c.lines);
      writer.Flush();
      files.Close(h);
      EXPECT_EQ(Escaped(dir.ReadFile("OUT.DAT")), Escaped(c.written))
          << c.note << ", buffer " << size;
    }
  }
}

}  // namespace
}  // namespace duskmire
