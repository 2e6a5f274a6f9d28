// The removal's copy of LORD's list: every line but those that hold either of two texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "host/block_search.h"
#include "host/dos_line_reader.h"
#include "host/dos_line_writer.h"

namespace duskmire {

// Copies the text that `in` reads to `out` without the lines that hold `first` or `second`
// within their first 255 characters (block_search.h has the rule); the lines kept go out
// whole, however long, in their order, each ended by CR LF whatever ended it in the file.
// Nothing behind the text's end (a Ctrl-Z) is copied. Memory stays that of the two buffers
// whatever the lengths of the file and its lines, and every byte of the file is read once.
//
// The copy goes a step at a time (a buffer's worth of lines, or one long line), so that the
// caller can look for a break and show progress in between. Without a writer it writes
// nothing and only counts the lines it would leave out.
class FilteredCopy {
 public:
  // Pre: `in` has not given anything yet and takes an LF alone as a line end
  // (LfAlone::kEndsLine); `out`, when given, has no line being written, and
  // may take back what it wrote (its file was empty when it began, and only `out` writes to
  // it). Neither is owned; both must outlive the copy.
  FilteredCopy(DosLineReader& in, DosLineWriter* out, const Text& first, const Text& second);

  // Copies the next step; false when nothing is left to copy. With `hold_unended`, a last
  // line that reaches the end of the file without a line end is left unread (false is
  // returned before it): another writer may still be adding to it. Call Resume on the reader
  // and Step again to go on with what the file has gained since.
  bool Step(bool hold_unended = false);

  // The number of lines left out so far.
  std::uint64_t dropped() const { return dropped_; }

 private:
  // A block of whole lines, as NextLines gives it.
  void CopyBlock(std::string_view block);
  // The NextLine path: one line that does not end within the buffer.
  bool StepLine(bool hold_unended);
  void Put(std::string_view s);

  DosLineReader& in_;
  DosLineWriter* out_;
  BlockSearch search_;
  bool learned_ = false;  // the search has seen the list's first block
  std::uint64_t dropped_ = 0;
};

// The whole copy in one call, and `out` flushed.
void CopyLinesWithout(DosLineReader& in, DosLineWriter& out, const Text& first, const Text& second);

}  // namespace duskmire
