#include "host/block_search.h"

#include <algorithm>
#include <cstring>

namespace duskmire {
namespace {

// The stride of the scan over a block: long enough to keep the compiler's vector loop busy,
// short enough that a hit costs little byte-by-byte work.
constexpr std::size_t kChunk = 64;

bool Holdable(std::string_view text) {
  return text.find_first_of(std::string_view("\r\x1A", 2)) == std::string_view::npos;
}

}  // namespace

BlockSearch::BlockSearch(const Text& first, const Text& second)
    : first_{std::string(first.view()), Holdable(first.view())},
      second_{std::string(second.view()), Holdable(second.view())},
      every_((first_.on && first_.text.empty()) || (second_.on && second_.text.empty())) {
  for (const Needle* n : {&first_, &second_}) {
    if (n->on && !n->text.empty()) reach_ = std::max(reach_, n->text.size() - 1);
  }
}

bool BlockSearch::HitAt(const Needle& n, std::string_view block, std::size_t p) const {
  const std::size_t m = n.text.size();
  return n.on && block.size() - p >= m && block[p] == n.text.front() &&
         block[p + m - 1] == n.text.back() && std::memcmp(block.data() + p, n.text.data(), m) == 0;
}

BlockSearch::Mark BlockSearch::LineOf(std::string_view block, std::size_t from, std::size_t p) {
  const char* d = block.data();
  // Back to the line end before the hit, which is at most a line away.
  std::size_t start = p;
  while (start > from && d[start - 1] != '\r') --start;
  if (start > from && d[start] == '\n') {
    if (start == p) return {};
    ++start;
  }
  // A text holds no CR, so the line's end lies behind the hit; the block ends in one.
  const void* cr = std::memchr(d + p, '\r', block.size() - p);
  std::size_t next =
      cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - d) + 1 : block.size();
  if (next < block.size() && d[next] == '\n') ++next;
  return {Mark::Kind::kLine, start, next};
}

BlockSearch::Mark BlockSearch::Next(std::string_view block, std::size_t from) const {
  const std::size_t size = block.size();
  if (from >= size) return {Mark::Kind::kEnd, size, size};
  // Every line goes: the rest of the block is one run to leave out.
  if (every_) return {Mark::Kind::kLine, from, size};
  const char* d = block.data();
  // Characters that never match stand in for a text that no line holds; a place is looked at
  // closely only where either text's first and last characters stand, or a CR without an LF.
  const bool a_on = first_.on;
  const bool b_on = second_.on;
  const std::size_t am = a_on ? first_.text.size() - 1 : 0;
  const std::size_t bm = b_on ? second_.text.size() - 1 : 0;
  const char af = a_on ? first_.text.front() : '\r';
  const char al = a_on ? first_.text.back() : '\n';
  const char bf = b_on ? second_.text.front() : '\r';
  const char bl = b_on ? second_.text.back() : '\n';
  std::size_t i = from;
  while (i < size) {
    std::size_t stop = size;
    if (size - i >= kChunk + reach_) {
      unsigned char maybe = 0;
      for (std::size_t k = 0; k < kChunk; ++k) {
        const char c = d[i + k];
        maybe |= static_cast<unsigned char>(((c == af) & (d[i + k + am] == al)) |
                                            ((c == bf) & (d[i + k + bm] == bl)) |
                                            ((c == '\r') & (d[i + k + 1] != '\n')));
      }
      if (maybe == 0) {
        i += kChunk;
        continue;
      }
      stop = i + kChunk;
    }
    for (; i < stop; ++i) {
      if (d[i] == '\r') {
        if (i + 1 == size || d[i + 1] != '\n') return {Mark::Kind::kLoneCr, i, i + 1};
        continue;
      }
      if (HitAt(first_, block, i) || HitAt(second_, block, i)) {
        const Mark line = LineOf(block, from, i);
        if (line.kind == Mark::Kind::kLine) return line;
      }
    }
  }
  return {Mark::Kind::kEnd, size, size};
}

}  // namespace duskmire
