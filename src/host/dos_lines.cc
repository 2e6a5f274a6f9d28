#include "host/dos_lines.h"

#include <algorithm>
#include <cstring>

namespace duskmire {
namespace {

constexpr char kCtrlZ = 0x1A;

// The stride of the scans over blocks of lines: long enough to keep the compiler's vector
// loop busy, short enough that a hit costs little byte-by-byte work.
constexpr std::size_t kChunk = 64;

std::span<std::uint8_t> AsBytes(std::span<char> s) {
  return {reinterpret_cast<std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

DosLineReader::DosLineReader(DosFiles& files, DosHandle h, std::span<char> buffer)
    : files_(files), handle_(h), buffer_(buffer) {}

void DosLineReader::Refill(std::size_t keep_from) {
  const std::size_t kept = end_ - keep_from;
  if (keep_from > 0) {
    // The unfinished line moves to the front, so that none of it is read a second time.
    std::memmove(buffer_.data(), buffer_.data() + keep_from, kept);
    block_start_ += keep_from;
    pos_ -= keep_from;
    end_ = kept;
  }
  const std::size_t n = files_.ReadSome(handle_, AsBytes(buffer_.subspan(kept)));
  if (n == 0) {
    at_eof_ = true;
    text_end_ = end_;
    return;
  }
  // One search per read for the end of the text, rather than one per line.
  const void* eot = std::memchr(buffer_.data() + kept, kCtrlZ, n);
  end_ = kept + n;
  text_end_ = eot ? static_cast<std::size_t>(static_cast<const char*>(eot) - buffer_.data()) : end_;
}

bool DosLineReader::Available() {
  if (pos_ < end_) return true;
  if (!MayRead()) return false;
  // Nothing before pos_ is needed any more.
  Refill(pos_);
  return pos_ < end_;
}

void DosLineReader::SkipLf() {
  if (!skip_lf_) return;
  skip_lf_ = false;
  if (Available() && pos_ < text_end_ && buffer_[pos_] == '\n') ++pos_;
}

bool DosLineReader::NextLine() {
  if (in_line_) {
    bool last = false;
    while (!last) NextPiece(last);
  }
  SkipLf();
  if (!Available() || pos_ == text_end_) return false;
  line_start_ = block_start_ + pos_;
  in_line_ = true;
  return true;
}

std::string_view DosLineReader::NextPiece(bool& last) {
  for (;;) {
    const char* begin = buffer_.data() + pos_;
    const std::size_t avail = text_end_ - pos_;
    if (const void* cr = std::memchr(begin, '\r', avail)) {
      const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
      pos_ += stop + 1;
      skip_lf_ = true;
      last = true;
      in_line_ = false;
      return {begin, stop};
    }
    if (!MayRead()) {
      // A Ctrl-Z, or the end of a file whose last line has no line end, ends the line.
      pos_ = text_end_;
      last = true;
      in_line_ = false;
      return {begin, avail};
    }
    // No line end yet: keep the line from its start (so that a rewind costs no reading) when
    // it is in the buffer, else what has not been given, and read behind it.
    const bool line_here = line_start_ >= block_start_;
    std::size_t keep_from = line_here ? static_cast<std::size_t>(line_start_ - block_start_) : pos_;
    if (keep_from == 0 && end_ == buffer_.size()) {
      if (pos_ < end_) {
        // The buffer holds nothing but this line: hand it on and make room.
        pos_ = end_;
        last = false;
        return {begin, avail};
      }
      keep_from = pos_;
    }
    Refill(keep_from);
  }
}

std::string_view DosLineReader::NextLines() {
  if (in_line_) {
    bool last = false;
    while (!last) NextPiece(last);
  }
  SkipLf();
  for (;;) {
    const char* base = buffer_.data();
    // The last CR of the text in the buffer ends the block; usually it is less than a line
    // from the end.
    std::size_t cut = text_end_;
    while (cut > pos_ && base[cut - 1] != '\r') --cut;
    if (cut > pos_) {
      if (cut == end_) {
        skip_lf_ = true;
      } else if (cut < text_end_ && base[cut] == '\n') {
        ++cut;
      }
      std::string_view lines(base + pos_, cut - pos_);
      pos_ = cut;
      return lines;
    }
    if (!MayRead() || (pos_ == 0 && end_ == buffer_.size())) return {};
    Refill(pos_);
  }
}

void DosLineReader::RewindLine() {
  skip_lf_ = false;
  in_line_ = true;
  if (line_start_ >= block_start_ && line_start_ - block_start_ <= end_) {
    pos_ = static_cast<std::size_t>(line_start_ - block_start_);
    return;
  }
  files_.Seek(handle_, line_start_);
  block_start_ = line_start_;
  pos_ = 0;
  end_ = 0;
  text_end_ = 0;
  at_eof_ = false;
}

LineSearch::LineSearch(const Text& needle) : needle_(needle) {
  // The classic prefix function: failure_[i] for each prefix needle_[0, i].
  std::size_t k = 0;
  for (std::size_t i = 1; i < needle_.size(); ++i) {
    while (k > 0 && needle_[i] != needle_[k]) k = failure_[k - 1];
    if (needle_[i] == needle_[k]) ++k;
    failure_[i] = static_cast<std::uint8_t>(k);
  }
  Reset();
}

bool LineSearch::Feed(std::string_view piece) {
  if (found_) return true;
  const std::size_t n = needle_.size();
  std::size_t k = matched_;
  for (char c : piece) {
    while (k > 0 && c != needle_[k]) k = failure_[k - 1];
    if (c == needle_[k] && ++k == n) {
      found_ = true;
      return true;
    }
  }
  matched_ = k;
  return false;
}

bool LineSearch::In(std::string_view line) const {
  return line.find(needle_.view()) != std::string_view::npos;
}

BlockSearch::BlockSearch(const Text& needle)
    : needle_(needle.view()),
      never_(needle_.find_first_of(std::string_view("\r\x1A", 2)) != std::string::npos) {}

std::size_t BlockSearch::Find(std::string_view s, std::size_t at) const {
  const std::size_t m = needle_.size();
  if (m == 0) return at;
  if (s.size() < m) return Line::kNone;
  const char* d = s.data();
  const char first = needle_.front();
  const char last = needle_.back();
  const std::size_t end = s.size() - m + 1;  // one past the last place the text could start
  std::size_t i = at;
  while (i < end) {
    // A chunk of places is passed over at once when none has the text's first and last
    // character where they belong; a loop of this shape compiles to vector compares.
    if (end - i >= kChunk) {
      unsigned char maybe = 0;
      for (std::size_t k = 0; k < kChunk; ++k) {
        maybe |= static_cast<unsigned char>((d[i + k] == first) & (d[i + k + m - 1] == last));
      }
      if (maybe == 0) {
        i += kChunk;
        continue;
      }
    }
    for (const std::size_t stop = std::min(end, i + kChunk); i < stop; ++i) {
      if (d[i] == first && d[i + m - 1] == last && std::memcmp(d + i, needle_.data(), m) == 0) {
        return i;
      }
    }
  }
  return Line::kNone;
}

BlockSearch::Line BlockSearch::Next(std::string_view block, std::size_t from) const {
  if (never_) return {};
  const char* base = block.data();
  std::size_t at = from;
  while (at < block.size()) {
    const std::size_t p = Find(block, at);
    if (p == Line::kNone) return {};
    const char* hit = base + p;
    // The line that holds the hit: back to the line end before it, which is at most a line.
    std::size_t start = p;
    while (start > from && base[start - 1] != '\r') --start;
    if (start > from && base[start] == '\n') ++start;
    if (p < start) {
      // The hit begins on the LF of a line end, which no line holds.
      at = p + 1;
      continue;
    }
    const void* cr = std::memchr(hit, '\r', block.size() - p);
    const std::size_t line_end =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - base) : block.size();
    if (p + needle_.size() > line_end) {
      // The hit runs over a line end; no later hit in this line can fit in it either.
      at = line_end + 1;
      continue;
    }
    std::size_t next = line_end < block.size() ? line_end + 1 : line_end;
    if (next < block.size() && base[next] == '\n') ++next;
    return {start, line_end, next};
  }
  return {};
}

namespace {

// The place of the first CR in `s` at or after `from` that has no LF right behind it within
// `s` (a CR at the very end counts), or s.size().
std::size_t FindLoneCr(std::string_view s, std::size_t from) {
  const char* d = s.data();
  std::size_t i = from;
  // A chunk at a time, each byte with the one behind it; most runs have no lone CR at all.
  for (; i + kChunk + 1 <= s.size(); i += kChunk) {
    unsigned char lone = 0;
    for (std::size_t k = 0; k < kChunk; ++k) {
      lone |= static_cast<unsigned char>((d[i + k] == '\r') & (d[i + k + 1] != '\n'));
    }
    if (lone != 0) break;
  }
  for (; i < s.size(); ++i) {
    if (d[i] == '\r' && (i + 1 == s.size() || d[i + 1] != '\n')) return i;
  }
  return s.size();
}

}  // namespace

DosLineWriter::DosLineWriter(DosFiles& files, DosHandle h, std::span<char> buffer)
    : files_(files), handle_(h), buffer_(buffer) {}

void DosLineWriter::PutLine(std::string_view line) {
  if (line.size() + 2 <= buffer_.size() - used_) {
    // The common case: the whole line and its end fit behind what is buffered.
    char* at = buffer_.data() + used_;
    std::memcpy(at, line.data(), line.size());
    at[line.size()] = '\r';
    at[line.size() + 1] = '\n';
    used_ += line.size() + 2;
    return;
  }
  Put(line);
  EndLine();
}

void DosLineWriter::Put(std::string_view piece) {
  while (!piece.empty()) {
    if (used_ == 0 && piece.size() >= buffer_.size()) {
      // A piece as large as the buffer goes to the file as it is, without a copy.
      files_.Write(handle_,
                   std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
      return;
    }
    if (used_ == buffer_.size()) Flush();
    std::size_t n = std::min(piece.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, piece.data(), n);
    used_ += n;
    piece.remove_prefix(n);
  }
}

void DosLineWriter::PutLines(std::string_view lines) {
  std::size_t from = 0;
  for (std::size_t cr = FindLoneCr(lines, 0); cr < lines.size(); cr = FindLoneCr(lines, cr + 1)) {
    Put(lines.substr(from, cr + 1 - from));
    Put("\n");
    from = cr + 1;
  }
  Put(lines.substr(from));
}

void DosLineWriter::Flush() {
  if (used_ == 0) return;
  files_.Write(handle_, std::span(reinterpret_cast<const std::uint8_t*>(buffer_.data()), used_));
  used_ = 0;
}

namespace {

// The lines of `block` (whole lines, as DosLineReader::NextLines gives them) that hold
// neither text go to `out`. Each text is searched for over the whole block, and the runs of
// kept lines between the few lines that go are copied as runs.
void CopyBlockWithout(std::string_view block, DosLineWriter& out, const BlockSearch& first,
                      const BlockSearch& second) {
  std::size_t kept_from = 0;
  BlockSearch::Line a = first.Next(block, 0);
  BlockSearch::Line b = second.Next(block, 0);
  while (a.found() || b.found()) {
    const BlockSearch::Line& drop = a.start <= b.start ? a : b;
    out.PutLines(block.substr(kept_from, drop.start - kept_from));
    kept_from = drop.next;
    // A line that holds both texts is left out once; each search goes on behind it.
    if (a.found() && a.start < kept_from) a = first.Next(block, kept_from);
    if (b.found() && b.start < kept_from) b = second.Next(block, kept_from);
  }
  out.PutLines(block.substr(kept_from));
}

}  // namespace

void CopyLinesWithout(DosLineReader& in, DosLineWriter& out, const Text& first,
                      const Text& second) {
  const BlockSearch first_block(first);
  const BlockSearch second_block(second);
  LineSearch first_line(first);
  LineSearch second_line(second);
  for (;;) {
    const std::string_view block = in.NextLines();
    if (!block.empty()) {
      CopyBlockWithout(block, out, first_block, second_block);
      continue;
    }
    // The next line does not end within the buffer: the text's last line without a line
    // end, a line longer than the buffer, or nothing.
    if (!in.NextLine()) break;
    bool last = false;
    std::string_view piece = in.NextPiece(last);
    if (last) {
      if (first_line.In(piece) || second_line.In(piece)) continue;
      out.PutLine(piece);
      continue;
    }
    // A line longer than what the buffer holds: search it as it streams by, then read it
    // again to copy it when it is kept. Such lines are rare.
    first_line.Reset();
    second_line.Reset();
    bool drop = false;
    for (;;) {
      drop = first_line.Feed(piece) || second_line.Feed(piece);
      if (drop || last) break;
      piece = in.NextPiece(last);
    }
    if (drop) continue;
    in.RewindLine();
    do {
      out.Put(in.NextPiece(last));
    } while (!last);
    out.EndLine();
  }
  out.Flush();
}

}  // namespace duskmire
