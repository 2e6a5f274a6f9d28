#include "host/block_search.h"

#include <algorithm>
#include <cstring>

namespace duskmire {
namespace {

// The stride of the scan over a block: long enough to keep the compiler's vector loop busy,
// short enough that a hit costs little byte-by-byte work.
constexpr std::size_t kChunk = 64;

}  // namespace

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

}  // namespace duskmire
