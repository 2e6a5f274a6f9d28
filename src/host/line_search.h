// Finding a fixed text in a line that arrives piece by piece.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace duskmire {

// Whether a fixed text occurs in a line, fed piece by piece (Knuth-Morris-Pratt), so that an
// occurrence that straddles two pieces is found just as one inside a piece. Comparison is
// exact: letter case matters, blanks count. An empty text occurs in every line.
class LineSearch {
 public:
  explicit LineSearch(const Text& needle);

  // Forgets the line fed so far: the next Feed begins a new line.
  void Reset() {
    matched_ = 0;
    found_ = needle_.empty();
  }
  // Feeds the next piece of the line; true once the text has occurred anywhere in the line.
  bool Feed(std::string_view piece);
  bool found() const { return found_; }
  // Whether the text occurs in `line`, a whole line; does not touch the fed state.
  bool In(std::string_view line) const;

 private:
  Text needle_;
  // failure_[i]: the length of the longest proper prefix of needle_[0, i] that is also its
  // suffix.
  std::array<std::uint8_t, Text::kCapacity> failure_{};
  // Invariant: needle_[0, matched_) is the longest prefix of the needle that ends the line
  // fed so far; matched_ < needle_.size() unless found_.
  std::size_t matched_ = 0;
  bool found_ = false;
};

}  // namespace duskmire
