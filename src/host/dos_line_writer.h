// Writing DOS text lines through a buffer, each ended by CR LF.
#pragma once

#include <cstddef>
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

}  // namespace duskmire
