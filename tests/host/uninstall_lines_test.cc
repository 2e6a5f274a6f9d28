// Reading and writing DOS text lines in pieces and in blocks, finding the texts in a block of
// lines within each line's first 255 characters, and the filtering copy, on real files in a
// temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/block_search.h"
#include "host/dos_line_reader.h"
#include "host/dos_line_writer.h"
#include "host/filtered_copy.h"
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

// Buffer sizes that put every boundary of the short cases at every place, and the size the
// removal uses.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, 5, 64 * 1024};

struct LinesCase {
  const char* note;
  std::string bytes;
  std::vector<std::string> lines;  // as LORD reads them: an LF alone is text
  // Read with LfAlone::kEndsLine, where that differs.
  std::optional<std::vector<std::string>> lf_lines = std::nullopt;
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
    // An LF alone is a character, or ends a line as a CR alone does (a list saved by a Unix
    // editor, read by the removal).
    {"LF alone", "a\nb\n", {"a\nb\n"}, {{"a", "b"}}},
    {"LF inside a line", "a\nb\r\n", {"a\nb"}, {{"a", "b"}}},
    {"LF after a line end", "a\r\n\nb\r\n", {"a", "\nb"}, {{"a", "", "b"}}},
    {"LF CR", "a\n\rb", {"a\n", "b"}, {{"a", "", "b"}}},
    {"CR LF LF", "a\r\n\n", {"a", "\n"}, {{"a", ""}}},
    {"only an LF", "\n", {"\n"}, {{""}}},
    {"LF last line without line end", "a\nb", {"a\nb"}, {{"a", "b"}}},
    {"Ctrl-Z after an LF", "ab\n\x1A\n", {"ab\n"}, {{"ab"}}},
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
void SplitBlock(std::string_view block, std::size_t size, LfAlone lf,
                std::vector<std::string>& lines, std::string& fault) {
  const bool lf_ends = lf == LfAlone::kEndsLine;
  if (block.size() > size) fault = "a block longer than the buffer";
  if (block.find('\x1A') != std::string_view::npos) fault = "a Ctrl-Z in a block";
  if (block.back() != '\r' && !block.ends_with("\r\n") && !(lf_ends && block.back() == '\n')) {
    fault = "a block without a line end";
  }
  std::string line;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i] != '\r' && (!lf_ends || block[i] != '\n')) {
      line += block[i];
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (block[i] == '\r' && i + 1 < block.size() && block[i + 1] == '\n') ++i;
  }
}

// Reads every line of `name` with a buffer of `size` bytes, the `way` given. Pieces longer
// than the buffer are faults, and so is a rewound line that differs.
std::vector<std::string> ReadLines(DosFiles& files, const char* name, std::size_t size, Way way,
                                   std::string& fault, LfAlone lf = LfAlone::kIsText) {
  std::vector<char> buffer(size);
  DosHandle h = files.Open(name, DosAccess::kRead);
  DosLineReader reader(files, h, buffer, lf);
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
        SplitBlock(block, size, lf, lines, fault);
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
    for (LfAlone lf : {LfAlone::kIsText, LfAlone::kEndsLine}) {
      const std::vector<std::string>& want =
          lf == LfAlone::kEndsLine && c.lf_lines ? *c.lf_lines : c.lines;
      const char* mode = lf == LfAlone::kEndsLine ? ", LF ends a line" : "";
      for (std::size_t size : kBufferSizes) {
        for (Way way : {Way::kPieces, Way::kRewinding, Way::kBlocks}) {
          std::string fault;
          EXPECT_EQ(ReadLines(files, "LIST.DAT", size, way, fault, lf), want)
              << c.note << mode << ", buffer " << size << ", " << NameOf(way);
          EXPECT_EQ(fault, "") << c.note << mode << ", buffer " << size << ", " << NameOf(way);
        }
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

// The marks of one scan over `block`, as "kind start next" each.
std::vector<std::string> MarksOf(const BlockSearch& search, std::string_view block) {
  std::vector<std::string> marks;
  BlockSearch::Scan scan(search, block);
  for (;;) {
    const BlockSearch::Mark m = scan.Next();
    if (m.kind == BlockSearch::Mark::Kind::kEnd) {
      if (m.start != block.size() || m.next != block.size()) marks.push_back("end before the end");
      return marks;
    }
    const char* kind = m.kind == BlockSearch::Mark::Kind::kLine     ? "line"
                       : m.kind == BlockSearch::Mark::Kind::kLoneCr ? "cr"
                                                                    : "lf";
    marks.push_back(std::string(kind) + " " + std::to_string(m.start) + " " +
                    std::to_string(m.next));
    if (marks.size() > block.size() + 1) {
      marks.push_back("no end");
      return marks;
    }
  }
}

TEST(BlockSearchTest, MarksTheLinesThatHoldATextInTheirFirst255Characters) {
  const std::string cmd = "C:\\LORD\\IGM\\DUSKMIRE.EXE /N*";  // 28 characters
  const std::string desc = "`2Explore the `0Duskmire`2!";     // 27 characters
  const std::string look_alike = "C:\\LORD\\IGM\\MOD00001.EXE /N* C:\\LORD\\IGM\\";
  auto x = [](std::size_t n) { return std::string(n, 'x'); };
  struct Case {
    const char* note;
    std::string block;
    std::vector<std::string> marks;
  };
  const Case cases[] = {
      {"the entry", cmd + " C:\\LORD\\IGM\\\r\n" + desc + "\r\n", {"line 0 43", "line 43 72"}},
      {"look-alike entries of other modules stay", look_alike + "\r\n" + look_alike + "\r\n", {}},
      {"a match at 200 counts", x(200) + cmd + "\r\n", {"line 0 230"}},
      {"a match ending at 255 counts", x(255 - 28) + cmd + "\r\n", {"line 0 257"}},
      {"a match straddling 255 does not", x(255 - 27) + cmd + "\r\n", {}},
      {"a match at 260 does not", x(260) + cmd + "x\r\n", {}},
      {"nor a second match of the same text further on", x(260) + cmd + cmd + "\r\n", {}},
      {"but the other text within the window does", desc + x(260) + cmd + "\r\n", {"line 0 317"}},
      {"the window starts at each line's own start",
       x(300) + "\r\n" + x(250 - 27) + desc + "\n",
       {"line 302 553"}},
      {"a long line is judged once, the next one on its own",
       x(300) + cmd + "\r\n" + desc + "\r\n",
       {"line 330 359"}},
      {"a lone CR and a lone LF", "a\rb\nc\r\n", {"cr 1 2", "lf 3 4"}},
      {"a CR at the block's end is lone", "a\r\nb\r", {"cr 4 5"}},
      {"a line ended by a lone LF holding a text",
       "a\n" + desc + "\nb\r\n",
       {"lf 1 2", "line 2 30"}},
      {"a dropped line's lone CR goes with it", desc + "\r" + "b\r", {"line 0 28", "cr 29 30"}},
      {"empty lines of every end", "\r\n\n\r", {"lf 2 3", "cr 3 4"}},
      {"a match ending at 255 in a line after another",
       "a\n" + x(255 - 27) + desc + "\r\n",
       {"lf 1 2", "line 2 259"}},
      {"a match ending at 256 in a line after another",
       "ab\r" + x(256 - 27) + desc + "\r\n",
       {"cr 2 3"}},
  };
  const BlockSearch search{Text(cmd), Text(desc)};
  for (const Case& c : cases) {
    EXPECT_EQ(MarksOf(search, c.block), c.marks) << c.note;
  }
  // Whichever character of a text its search looks for first, the marks are the same: a
  // sample in which every byte stands twice but for one character of each text, once.
  for (std::size_t i = 0; i < cmd.size(); ++i) {
    std::string sample;
    for (int b = 0; b < 256; ++b) sample += std::string(2, static_cast<char>(b));
    sample.erase(sample.find(cmd[i]), 1);
    sample.erase(sample.find(desc[i % desc.size()]), 1);
    BlockSearch learned{Text(cmd), Text(desc)};
    learned.Learn(sample);
    for (const Case& c : cases) {
      EXPECT_EQ(MarksOf(learned, c.block), c.marks)
          << c.note << ", looking for " << cmd[i] << " and " << desc[i % desc.size()];
    }
  }
}

TEST(BlockSearchTest, TextsNoLineCanHoldMarkNothing) {
  // A text with a line end or a Ctrl-Z in it, or longer than the window; the empty text
  // stands in every line, the empty ones too.
  const std::string block = "ab\r\ncd\r\n\r\nab\ncd\r\n";
  struct Case {
    std::string first;
    std::string second;
    std::vector<std::string> marks;
  };
  const Case cases[] = {
      {"b\r\nc", "d\nab", {"lf 12 13"}},
      {"ab\x1A", std::string(256, 'a'), {"lf 12 13"}},
      {"", "zz", {"line 0 4", "line 4 8", "line 8 10", "line 10 13", "line 13 17"}},
  };
  for (const Case& c : cases) {
    const BlockSearch search{Text(c.first), Text(c.second)};
    EXPECT_EQ(MarksOf(search, block), c.marks) << Escaped(c.first) << ", " << Escaped(c.second);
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

// The lines of the list as the plainest reading of the rules gives them: the text up to the
// first Ctrl-Z, lines ended by CR LF, a CR or an LF, a last line without an end.
std::vector<std::string> PlainLines(const std::string& bytes) {
  const std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      line += text[i];
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// What the copy must write: the lines whose first 255 characters hold neither text, each
// whole with CR LF.
std::string PlainCopy(const std::string& bytes, const std::string& first,
                      const std::string& second) {
  std::string out;
  for (const std::string& line : PlainLines(bytes)) {
    const std::string seen = line.substr(0, 255);
    if (seen.find(first) != std::string::npos || seen.find(second) != std::string::npos) continue;
    out += line + "\r\n";
  }
  return out;
}

// A line that holds `text` close to where the 255 characters end: wholly within them, right
// up to their end, straddling it or just behind it.
std::string AtTheWindowsEdge(std::mt19937& rng, const std::string& text) {
  const std::size_t end = 250 + rng() % 11;  // where the text ends in the line
  const std::size_t lead = end > text.size() ? end - text.size() : 0;
  return "\n" + std::string(lead, 'y') + text + std::string(rng() % 3, 'y') + "\r\n";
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
    } else if (pick < 5) {
      s += AtTheWindowsEdge(rng, rng() % 2 == 0 ? first : second);
    } else if (pick < 6) {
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
  static const char kChars[] = {'a', 'b', 'b', 'a', '\n', '\r', '\x1A'};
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
      DosLineReader reader(files, in, in_buffer, LfAlone::kEndsLine);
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
    } else if (pick < 44) {
      s += AtTheWindowsEdge(rng, rng() % 2 == 0 ? first : second);
    } else if (pick < 45 && rng() % 4 == 0) {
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
      DosLineReader reader(files, in, in_buffer, LfAlone::kEndsLine);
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

}  // namespace
}  // namespace duskmire
