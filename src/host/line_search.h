// Finding a fixed text in a line that arrives piece by piece.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/text.h"

namespace duskmire {

// The first place at or after `at` where `needle` stands in `s`, or npos; `needle` is not
// empty. A stride of places is passed over at once where none holds the text's first and last
// characters where they belong, which compiles to vector compares: a search over megabytes
// runs at the speed of memory.
std::size_t FindText(std::string_view s, std::string_view needle, std::size_t at = 0);

// Whether a fixed text occurs in a line, fed piece by piece, so that an occurrence that
// straddles two pieces is found just as one inside a piece. Comparison is exact: letter case
// matters, blanks count. An empty text occurs in every line.
class LineSearch {
 public:
  explicit LineSearch(const Text& needle);

  // Forgets the line fed so far: the next Feed begins a new line.
  void Reset() {
    tail_size_ = 0;
    found_ = needle_.empty();
  }
  // Feeds the next piece of the line; true once the text has occurred anywhere in the line.
  bool Feed(std::string_view piece);
  bool found() const { return found_; }
  // Whether the text occurs in `line`, a whole line; does not touch the fed state.
  bool In(std::string_view line) const;

 private:
  Text needle_;
  // Invariant: tail_[0, tail_size_) is the end of the line fed so far, as much of it as is
  // shorter than the text: the part that an occurrence running into the next piece begins in.
  // Room for the text twice over, so that the text's length of the next piece fits behind it.
  std::array<char, 2 * Text::kCapacity> tail_{};
  std::size_t tail_size_ = 0;
  bool found_ = false;
};

}  // namespace duskmire
