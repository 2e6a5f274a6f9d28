// DOS text lines in bounded memory: a reader, a substring search that works across the pieces
// of a line, and a buffered writer that ends lines with CR LF.
//
// DOS text: a line is the text up to, not including, its CR; the CR and an LF directly behind
// it end the line, so CR LF and a lone CR both end a line, and an LF anywhere else is an
// ordinary character of the line. The text ends at the end of the file or at the first Ctrl-Z
// (1Ah); nothing behind a Ctrl-Z is read. A last line without a line end is still a line.
//
// DOS's ReadLn keeps only the first 255 characters of a line and passes over the rest. These
// routines never cut a line: it is handed on whole, in pieces no longer than the caller's
// buffer, so a line or a file of any length passes through fixed memory.
//
// Two ways to read: line by line (NextLine, NextPiece), or a buffer's worth of whole lines at
// once (NextLines), which lets a caller search and copy many short lines with a few calls over
// the block instead of a few calls per line. Both read every byte of the file once; only
// RewindLine over a line longer than the buffer reads that line again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"
#include "dos/dos_files.h"

namespace duskmire {

// Reads the lines of an open file through a buffer that the caller owns.
//
// Usage: while (NextLine()) { do piece = NextPiece(last); while (!last); }
// or, for speed, NextLines until it gives nothing, then one line by NextLine and NextPiece
// (a line longer than the buffer, or the last line of the text without a line end), and again.
// Read failures leave as DosError from the DosFiles.
class DosLineReader {
 public:
  // Pre: `h` is open for reading at offset 0; `buffer` is not empty. Neither the handle nor
  // the buffer is owned; both must outlive the reader.
  DosLineReader(DosFiles& files, DosHandle h, std::span<char> buffer);

  // Starts the next line. False when the text has ended: the end of the file, or a Ctrl-Z
  // where a line would begin. Pieces of the previous line that were not read are passed over.
  bool NextLine();

  // The next piece of the current line, at most the buffer's size, its line end left out.
  // A line that fits in the buffer comes in one piece. `last` becomes true with the line's
  // final piece, which may be empty (an empty line, or a line whose text ended exactly at a
  // buffer boundary). The view stays valid until the next call of any member.
  // Pre: NextLine returned true and the last piece has not been given yet.
  std::string_view NextPiece(bool& last);

  // The whole lines that follow, as many as the buffer holds, each with its line end as it
  // stands in the file: every line ends in a CR, and an LF right behind a CR belongs to that
  // line end. The view begins at a line's first character and ends right behind a line end;
  // it holds no Ctrl-Z. When it ends in a CR, an LF that follows in the file is passed over by
  // the next read. Empty when the next line does not end within the buffer: the text has
  // ended, or the next line is its last and has no line end, or the line is longer than the
  // buffer; NextLine and NextPiece then give that line (or tell that the text has ended).
  // The view stays valid until the next call of any member.
  // Pre: no line is started, or its last piece has been given (a started line's rest is
  // passed over).
  std::string_view NextLines();

  // Goes back to the start of the current line, so that NextPiece gives it again from its
  // first character; afterwards the reader goes on after the line as before. A line that still
  // stands in the buffer costs no reading; a longer one is read again from the file.
  // Pre: NextLine returned true for this line.
  void RewindLine();

  // File offset of the first character of the current line.
  std::uint64_t line_start() const { return line_start_; }

 private:
  // True when a byte stands at pos_, reading more when the buffer is used up.
  bool Available();
  // Whether the file may still give bytes behind buffer_[end_): neither its end nor a Ctrl-Z
  // has been met.
  bool MayRead() const { return !at_eof_ && text_end_ == end_; }
  // Moves buffer_[keep_from, end_) to the front and reads into the space behind it.
  // Pre: MayRead(); keep_from <= pos_; what is kept is less than the whole buffer.
  void Refill(std::size_t keep_from);
  // Passes over the line end behind a line that ended in a CR: an LF right behind it.
  void SkipLf();

  DosFiles& files_;
  DosHandle handle_;
  std::span<char> buffer_;
  // Invariant: buffer_[0, end_) holds the file's bytes from offset block_start_; pos_ <=
  // text_end_ <= end_; text_end_ is the place of the first Ctrl-Z read, or end_ when none has
  // been read, and once there is one nothing more is read.
  std::uint64_t block_start_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t text_end_ = 0;
  bool at_eof_ = false;   // the file has nothing behind buffer_[end_)
  bool skip_lf_ = false;  // the previous line ended in a CR; an LF right behind it is its own
  bool in_line_ = false;  // a line is started and its last piece not yet given
  std::uint64_t line_start_ = 0;
};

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

// Writes lines to an open file through a buffer that the caller owns, each ended by CR LF.
// Nothing reaches the file before the buffer is full or Flush is called. Write failures leave
// as DosError from the DosFiles.
class DosLineWriter {
 public:
  // Pre: `h` is open for writing; `buffer` holds at least 2 bytes.
  DosLineWriter(DosFiles& files, DosHandle h, std::span<char> buffer);

  // Adds characters to the line being written.
  void Put(std::string_view piece);
  // Ends the line with CR LF.
  void EndLine() { Put("\r\n"); }
  // A whole line and its CR LF: Put and EndLine in one.
  void PutLine(std::string_view line);
  // A run of whole lines with their line ends as NextLines gives them: the lines go out
  // unchanged, and every line end as CR LF (a CR without an LF behind it within `lines`,
  // the last one included, gets one). Runs that already end every line in CR LF, the usual
  // case, go out as they are in large copies.
  // Pre: no line is being written (Put without EndLine); `lines` is empty or ends in a line
  // end.
  void PutLines(std::string_view lines);
  // Hands everything buffered to the file.
  void Flush();

 private:
  DosFiles& files_;
  DosHandle handle_;
  std::span<char> buffer_;
  std::size_t used_ = 0;
};

// Copies the text that `in` reads to `out` without the lines that hold `first` or `second`
// (exactly, anywhere in the line, however long the line); the lines kept go out in their
// order, each ended by CR LF, and `out` is flushed. Nothing behind the text's end (a Ctrl-Z)
// is copied. Memory stays that of the two buffers whatever the lengths of the file and its
// lines: a line longer than the reader's buffer is searched as it streams by and read a second
// time only when it is kept.
// Pre: `in` has not given anything yet; `out` has no line being written.
void CopyLinesWithout(DosLineReader& in, DosLineWriter& out, const Text& first, const Text& second);

}  // namespace duskmire
