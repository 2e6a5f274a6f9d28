// What the removal's copy must act on in a block of whole text lines: the lines that hold
// either of its two texts where DOS's line buffer would see them, and the line ends that
// are not CR LF.
//
// Lines: a line ends at CR LF, at a CR, or at an LF (as Unix editors write lists). DOS's
// ReadLn holds the first 255 characters of a line; a text counts as held by a line only
// when it stands wholly within those, so a longer line is judged by its first 255
// characters alone. Comparison is exact: letter case matters, blanks count. A text that
// holds a CR, an LF or a Ctrl-Z, or is longer than 255 characters, is in no line; the empty
// text is in every line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"

namespace duskmire {

// How much of a line the match looks at: DOS's line buffer, a text string's capacity.
inline constexpr std::size_t kLineWindow = Text::kCapacity;

class BlockSearch {
 public:
  BlockSearch(const Text& first, const Text& second);
  BlockSearch(const BlockSearch&) = delete;
  BlockSearch& operator=(const BlockSearch&) = delete;

  // Whether either text stands in `window`, the first characters of one line (at most
  // kLineWindow of them, no line end among them).
  bool InWindow(std::string_view window) const;

  // Makes the block scans fast on lists like `sample` (the first block of the list): each
  // text is looked for by its character that is rarest there. Any choice finds the same.
  void Learn(std::string_view sample);

  // What the copy meets next in a block:
  //  kLine    a line that holds a text: [start, next) from its first character to behind
  //           its line end;
  //  kLoneCr  a CR at `start` with no LF behind it (a CR at the block's very end counts: an
  //           LF behind it would be in the next block); next = start + 1;
  //  kLoneLf  an LF at `start` with no CR before it; next = start + 1;
  //  kEnd     the end of the block, start = next = its size.
  struct Mark {
    enum class Kind { kEnd, kLine, kLoneCr, kLoneLf };
    Kind kind = Kind::kEnd;
    std::size_t start = 0;
    std::size_t next = 0;
  };

  // One pass over a block: the marks in their order, each from where the last one ended.
  // Every byte is looked at a few times at most: by each text's search over the whole block
  // (memchr for the text's rarest character, then a compare where it stands), and by one
  // look at each pair of neighbours for a line end that is not CR LF. Only where a text is
  // found is its line looked at more closely.
  // Pre: `block` is whole lines, each ended by CR LF, a CR or an LF, as NextLines gives
  // them; `search` and the block outlive the scan.
  class Scan {
   public:
    Scan(const BlockSearch& search, std::string_view block);
    Mark Next();

   private:
    // A line to leave out, [start, next); start = the block's size when there is none.
    struct Drop {
      std::size_t start = 0;
      std::size_t next = 0;
    };
    Drop NextDrop(int text, std::size_t from) const;
    // The next line end at or after `from` that is not CR LF, or the block's size.
    std::size_t NextOdd(std::size_t from) const;
    // The place behind the line end of the line that `p` lies in.
    std::size_t NextLine(std::size_t p) const;

    const BlockSearch& search_;
    std::string_view block_;
    // Invariant: pos_ is the start of a line (or the block's size); every mark before it has
    // been given. odd_ and drop_ are the next of their kind at or after pos_ once known
    // (known_).
    std::size_t pos_ = 0;
    bool known_ = false;
    std::size_t odd_ = 0;
    Drop drop_[2];
  };

 private:
  struct Needle {
    std::string text;
    bool on = false;  // false when no line can hold the text
    // The place in `text` of the character its search looks for first: the one least
    // common in the list, so that few places need a compare. The first one until Learn.
    std::size_t anchor = 0;
  };
  // The first place at or after `from` where needle `n` stands in `block`, or its size.
  static std::size_t Find(const Needle& n, std::string_view block, std::size_t from);

  Needle needles_[2];
};

}  // namespace duskmire
