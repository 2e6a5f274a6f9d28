#include "host/dos_line_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace duskmire {
namespace {

// The stride of the scan for lone CRs: long enough to keep the compiler's vector loop busy,
// short enough that a hit costs little byte-by-byte work.
constexpr std::size_t kChunk = 64;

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

}  // namespace duskmire
