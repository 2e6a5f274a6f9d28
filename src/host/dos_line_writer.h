// Writing DOS text lines through a buffer, each ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "dos/dos_files.h"

namespace duskmire {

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
  // Hands everything buffered to the file.
  void Flush();

  // The number of bytes put so far, buffered or handed to the file.
  std::uint64_t written() const { return flushed_ + used_; }
  // Takes back everything put after `mark`, an earlier value of written(): it leaves the
  // buffer, and what of it has reached the file is cut off the file's end. Lets a caller
  // write a long line as it streams by and drop it when it turns out to be unfinished.
  // Bytes that reached a file which others have written to since (a replaced list that
  // LORD's nodes append to) stay where they are. Pre: the handle was at offset 0 of the file
  // when the writer began; mark <= written().
  void TakeBack(std::uint64_t mark);

 private:
  DosFiles& files_;
  DosHandle handle_;
  std::span<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t flushed_ = 0;  // bytes handed to the file
};

}  // namespace duskmire
