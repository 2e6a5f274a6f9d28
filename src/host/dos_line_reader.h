// Reading DOS text lines in bounded memory.
//
// DOS text: a line is the text up to, not including, its CR; the CR and an LF directly behind
// it end the line, so CR LF and a lone CR both end a line, and an LF anywhere else is an
// ordinary character of the line, as LORD reads it. A reader made with LfAlone::kEndsLine
// takes such an LF as a line end too, as lists saved by Unix editors end their lines (the
// removal reads so, so that on such a list it takes out this module's lines alone). The text
// ends at the end of the file or at the first Ctrl-Z (1Ah); nothing behind a Ctrl-Z is read.
// A last line without a line end is still a line.
//
// DOS's ReadLn keeps only the first 255 characters of a line and passes over the rest. This
// reader never cuts a line: it is handed on whole, in pieces no longer than the caller's
// buffer, so a line or a file of any length passes through fixed memory.
//
// Two ways to read: line by line (NextLine, NextPiece), or a buffer's worth of whole lines at
// once (NextLines), which lets a caller search and copy many short lines with a few calls over
// the block instead of a few calls per line. Both read every byte of the file once; only
// RewindLine or UnreadLine over a line longer than the buffer reads that line again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "dos/dos_files.h"

namespace duskmire {

// Reads the lines of an open file through a buffer that the caller owns.
//
// Usage: while (NextLine()) { do piece = NextPiece(last); while (!last); }
// or, for speed, NextLines until it gives nothing, then one line by NextLine and NextPiece
// (a line longer than the buffer, or the last line of the text without a line end), and again.
// Read failures leave as DosError from the DosFiles.
// What an LF that no CR stands before is.
enum class LfAlone { kIsText, kEndsLine };

class DosLineReader {
 public:
  // Pre: `h` is open for reading at offset 0; `buffer` is not empty. Neither the handle nor
  // the buffer is owned; both must outlive the reader.
  DosLineReader(DosFiles& files, DosHandle h, std::span<char> buffer,
                LfAlone lf = LfAlone::kIsText);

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
  // stands in the file: every line ends in a CR (or, with LfAlone::kEndsLine, an LF), and an
  // LF right behind a CR belongs to that line end. The view begins at a line's first character and
  // ends right behind a line end; it holds no Ctrl-Z. When it ends in a CR, an LF that follows in
  // the file is passed over by the next read. Empty when the next line does not end within the
  // buffer: the text has ended, or the next line is its last and has no line end, or the line is
  // longer than the buffer; NextLine and NextPiece then give that line (or tell that the text has
  // ended). The view stays valid until the next call of any member. Pre: no line is started, or its
  // last piece has been given (a started line's rest is passed over).
  std::string_view NextLines();

  // Goes back to the start of the current line, so that NextPiece gives it again from its
  // first character; afterwards the reader goes on after the line as before. A line that still
  // stands in the buffer costs no reading; a longer one is read again from the file.
  // Pre: NextLine returned true for this line.
  void RewindLine();

  // Goes back to the start of the current line as if it had not been started: the next
  // NextLine or NextLines begins with it. Costs no reading while the line is in the buffer.
  // Pre: NextLine returned true for this line.
  void UnreadLine();

  // File offset of the first character of the current line.
  std::uint64_t line_start() const { return line_start_; }
  // Whether the line whose last piece was given last ended in a line end; false when the end
  // of the file or a Ctrl-Z ended it.
  bool line_ended() const { return line_ended_; }
  // The furthest file offset read so far.
  std::uint64_t read_to() const { return read_to_; }
  // The file offset of the first byte read but not yet given out: below read_to() while a
  // line is held back (UnreadLine) or a line end's LF waits to be passed over.
  std::uint64_t given_to() const { return block_start_ + pos_; }
  // Whether the text has run to the end of the file as far as it was read, with no Ctrl-Z:
  // a file that has grown since holds more of it.
  bool AtFileEnd() const { return at_eof_ && text_end_ == end_; }
  // Forgets that the end of the file was met, so that the next read looks for bytes that
  // another writer has added since. Pre: AtFileEnd().
  void Resume() { at_eof_ = false; }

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
  const bool lf_ends_;  // LfAlone::kEndsLine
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
  bool line_ended_ = false;
  std::uint64_t line_start_ = 0;
  std::uint64_t read_to_ = 0;
};

}  // namespace duskmire
