// Appending to one of LORD's DOS text files (3RDPARTY.DAT, LOGNOW.TXT): the file must already
// exist, a Ctrl-Z end marker near its end is cut off, and lines are added behind its text.
//
// This keeps the DOS "open for appending" of a text file: the open is not tested by itself.
// Its failure (2 no file, 3 no directory, 5 access denied, ...) stays pending, writes do
// nothing while it is pending, and the next test, the first WriteLine or Close, stops the
// program with the open's code. So nothing reaches the file after a failed open, and the
// file is never created.
//
// Where DOS would append straight after a last line that has no line end, this one first
// completes that line with CR LF, so that the new lines never run on into another program's
// last line.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/dos_files.h"

namespace duskmire {

// A Ctrl-Z among this many bytes at the end of the file is taken as the end of its text.
inline constexpr std::uint64_t kCtrlZWindow = 128;

class DosAppendFile {
 public:
  // Opens the existing file `path` for reading and writing and places the end of its text:
  //  - a Ctrl-Z (1Ah) among the last 128 bytes cuts the file at the first such byte, which
  //    removes the marker and everything behind it; a Ctrl-Z further from the end is text;
  //  - a text that is not empty and does not end in CR LF gets a CR LF (a lone CR or LF at
  //    the end is not a line end here: the DOS readers of these files end a line at CR LF);
  //  - everything else stays byte for byte as it was.
  // Any failure on the way is kept pending, never thrown here.
  DosAppendFile(DosFiles& files, std::string_view path);
  // Closes the file if it is still open (the program is stopping); failures are ignored.
  ~DosAppendFile();
  DosAppendFile(const DosAppendFile&) = delete;
  DosAppendFile& operator=(const DosAppendFile&) = delete;

  // Writes `line` and CR LF at the end of the file, then tests: throws the pending failure of
  // the open without writing anything, or the write's own failure (101 disk full, ...); what
  // already reached the file stays.
  void WriteLine(std::string_view line);
  // Closes the file, then tests as WriteLine does.
  void Close();

  // The failure of the open waiting for the next test; code 0 when there is none.
  const DosError& pending() const { return pending_; }

 private:
  void PlaceEnd();
  void TestPending() const;

  DosFiles& files_;
  // Invariant: valid from a successful open until Close; never valid while pending_ is set.
  DosHandle handle_;
  DosError pending_{};
};

}  // namespace duskmire
