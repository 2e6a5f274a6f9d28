#include "host/line_search.h"

#include <algorithm>
#include <cstring>

namespace duskmire {
namespace {

// The stride of the scan: long enough to keep the compiler's vector loop busy, short enough
// that a hit costs little byte-by-byte work.
constexpr std::size_t kChunk = 64;

}  // namespace

std::size_t FindText(std::string_view s, std::string_view needle, std::size_t at) {
  const std::size_t m = needle.size();
  if (s.size() < m || at > s.size() - m) return std::string_view::npos;
  const char* d = s.data();
  const char first = needle.front();
  const char last = needle.back();
  const std::size_t end = s.size() - m + 1;  // one past the last place the text could start
  std::size_t i = at;
  while (i < end) {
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
      if (d[i] == first && d[i + m - 1] == last && std::memcmp(d + i, needle.data(), m) == 0) {
        return i;
      }
    }
  }
  return std::string_view::npos;
}

LineSearch::LineSearch(const Text& needle) : needle_(needle) {
  Reset();
}

bool LineSearch::Feed(std::string_view piece) {
  if (found_) return true;
  const std::string_view needle = needle_.view();
  const std::size_t keep = needle.size() - 1;  // the most of a line an unfinished hit can hold
  // An occurrence that begins in the tail ends within the text's length of this piece.
  const std::size_t head = std::min(keep, piece.size());
  std::memcpy(tail_.data() + tail_size_, piece.data(), head);
  if (tail_size_ > 0) {
    if (FindText(std::string_view(tail_.data(), tail_size_ + head), needle) !=
        std::string_view::npos) {
      return found_ = true;
    }
  }
  if (FindText(piece, needle) != std::string_view::npos) return found_ = true;
  // The new tail: the last `keep` characters of the line, from the old tail and the piece.
  if (piece.size() >= keep) {
    std::memcpy(tail_.data(), piece.data() + piece.size() - keep, keep);
    tail_size_ = keep;
  } else {
    const std::size_t joined = tail_size_ + piece.size();  // already in tail_ (head == piece)
    const std::size_t drop = joined > keep ? joined - keep : 0;
    std::memmove(tail_.data(), tail_.data() + drop, joined - drop);
    tail_size_ = joined - drop;
  }
  return false;
}

bool LineSearch::In(std::string_view line) const {
  return needle_.empty() || FindText(line, needle_.view()) != std::string_view::npos;
}

}  // namespace duskmire
