// Finding what a filtering copy must act on in a block of whole DOS text lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"

namespace duskmire {

// Finds, in one pass over a block of whole lines as NextLines gives them, the lines that hold
// either of two fixed texts and the CRs that have no LF behind them: all that a copy which
// leaves those lines out and ends every line with CR LF must do more than copy runs of bytes.
// Comparison is exact, as for LineSearch; a text that holds a CR or a Ctrl-Z is never in a
// line, and the empty text is in every line.
class BlockSearch {
 public:
  BlockSearch(const Text& first, const Text& second);
  BlockSearch(const BlockSearch&) = delete;
  BlockSearch& operator=(const BlockSearch&) = delete;

  // What the copy meets next in a block: a line that holds a text, [start, next) from its
  // first character to behind its line end (the CR and an LF right after it); or a lone CR at
  // start, with next = start + 1; or the end of the block, start = next = its size.
  struct Mark {
    enum class Kind { kEnd, kLine, kLoneCr };
    Kind kind = Kind::kEnd;
    std::size_t start = 0;
    std::size_t next = 0;
  };

  // The first line holding a text or lone CR at or after `from` (a CR at the block's very
  // end counts as lone: an LF behind it would be in the next block).
  // Pre: `block` is whole lines, each ended by a CR (an LF right behind a CR belongs to that
  // line end); `from` is the place where one of them begins, or the block's size.
  Mark Next(std::string_view block, std::size_t from) const;

 private:
  struct Needle {
    std::string text;
    bool on = false;  // false when no line can hold the text
  };
  // The line of `block` that holds the hit at `p`, which lies after `from`; kEnd when the hit
  // begins on the LF of a line end, which no line holds.
  static Mark LineOf(std::string_view block, std::size_t from, std::size_t p);
  bool HitAt(const Needle& n, std::string_view block, std::size_t p) const;

  Needle first_;
  Needle second_;
  bool every_ = false;  // a text is empty: every line holds it
  // The furthest any compare of the stride reaches behind its place: the longer text's
  // length less one, and at least the byte behind a CR.
  std::size_t reach_ = 1;
};

}  // namespace duskmire
