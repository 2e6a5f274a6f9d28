// Finding the lines that hold a fixed text in a block of whole DOS text lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"

namespace duskmire {

// Finds the lines that hold a fixed text in a block of whole lines as NextLines gives them.
// Comparison is exact, as for LineSearch; a text that holds a CR or a Ctrl-Z is never in a
// line, and the empty text is in every line.
class BlockSearch {
 public:
  explicit BlockSearch(const Text& needle);
  BlockSearch(const BlockSearch&) = delete;
  BlockSearch& operator=(const BlockSearch&) = delete;

  // A line of a block: [start, end) is its text, end the place of its CR, next the place
  // where the following line begins (behind the CR and an LF right after it).
  struct Line {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t start = kNone;
    std::size_t end = kNone;
    std::size_t next = kNone;
    bool found() const { return start != kNone; }
  };

  // The first line of `block` that begins at or after `from` and holds the text; a Line
  // with start kNone when there is none.
  // Pre: `block` is whole lines, each ended by a CR (an LF right behind a CR belongs to that
  // line end); `from` is the place where one of them begins, or the block's size.
  Line Next(std::string_view block, std::size_t from) const;

 private:
  // The first place at or after `at` where the text stands in `s`, or kNone.
  std::size_t Find(std::string_view s, std::size_t at) const;

  std::string needle_;
  bool never_ = false;  // the text holds a character that no line holds
};

}  // namespace duskmire
