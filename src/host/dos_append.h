// Appending to one of LORD's DOS text files (3RDPARTY.DAT, LOGNOW.TXT): the file must already
// exist, a Ctrl-Z end marker near its end is cut off, and lines are added behind its text.
//
// This keeps the DOS "open for appending" of a text file: the open is not tested by itself.
// Its failure (2 no file, 3 no directory, 5 access denied or not a regular file, ...) stays
// pending, writes do nothing while it is pending, and the next test, the first WriteLines or
// Close, stops the program with the open's code. So nothing reaches the file after a failed
// open, and the file is never created.
//
// Where the host differs from DOS: the file is shared with LORD's nodes and other runs of
// this program while it is open. The file's lock is held from the open to the close (see
// shared_file.h), so the Ctrl-Z cut, the line-end check and the lines follow one another with
// no other cooperating writer in between; and every write goes to the end of the file as it
// is at that instant (DosAccess::kAppend), one block of lines per write, so a writer that
// takes no lock loses no line of its own, and never splits the block.
//
// Where DOS would append straight after a last line that has no line end, this one first
// completes that line, so that the new lines never run on into another program's last line.
//
// Where DOS leaves what reached the file when a write fails (a full disk, a file size
// limit, a write fault), this one makes the append whole or not there: the file is put back
// as it was before the open touched it (the Ctrl-Z tail that was cut, restored; the line end
// that was added, taken off), so that LORD never reads half an entry or half the news, and
// the next node's line never runs into a torn one. It is put back only while its length is
// one that this append's own writes can have left: bytes that a writer without a lock has
// appended behind them meanwhile are never cut.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/console.h"
#include "dos/dos_files.h"
#include "host/work_watch.h"

namespace duskmire {

// A Ctrl-Z among this many bytes at the end of the file is taken as the end of its text.
inline constexpr std::uint64_t kCtrlZWindow = 128;

class DosAppendFile {
 public:
  // Opens the existing file `path`, waits for its lock (a break ends the wait: the watch's
  // CheckBreak throws) and places the end of its text:
  //  - a Ctrl-Z (1Ah) among the last 128 bytes cuts the file at the first such byte, which
  //    removes the marker and everything behind it; a Ctrl-Z further from the end is text;
  //  - a text that ends in a CR (a line end that DOS readers already take as one) gets the
  //    LF of a CR LF; a text that is not empty and ends in neither gets a CR LF;
  //  - everything else stays byte for byte as it was.
  // Any file failure on the way is kept pending, never thrown here, and the file is put
  // back as it was.
  DosAppendFile(const WorkWatch& watch, DosFiles& files, std::string_view path);
  // The same, waiting on the console (ConsoleWorkWatch): a Ctrl-Break ends the wait with
  // CtrlBreak.
  DosAppendFile(Console& con, DosFiles& files, std::string_view path);
  // Takes over `locked`, an open file (DosAccess::kAppend) whose lock is held (OpenLocked),
  // and places the end of its text as above; a failure of that is kept pending too. For a
  // writer that looks at the file under the lock before it appends.
  DosAppendFile(DosFiles& files, DosHandle locked);
  // Closes the file if it is still open (the program is stopping); failures are ignored.
  ~DosAppendFile();
  DosAppendFile(const DosAppendFile&) = delete;
  DosAppendFile& operator=(const DosAppendFile&) = delete;

  // Writes `lines`, each followed by CR LF, at the end of the file in one write, then tests:
  // throws the pending failure of the open without writing anything, or the write's own
  // failure (101 disk full, ...) once the file is put back as it was before the open.
  void WriteLines(std::initializer_list<std::string_view> lines);
  // Closes the file, which lets the lock go, then tests as WriteLines does.
  void Close();

  // The failure of the open waiting for the next test; code 0 when there is none.
  const DosError& pending() const { return pending_; }

 private:
  void Open(const WorkWatch& watch, std::string_view path);
  // Holds `h` and places the end, or keeps the failure pending with the file let go.
  void Adopt(DosHandle h);
  void PlaceEnd();
  // Writes `bytes` at the end, keeping account of what this run has added.
  void Append(std::string_view bytes);
  // Undoes every change of this run, where that cuts nothing of another writer's; a
  // failure here is left unreported.
  void PutBack() noexcept;
  void TestPending() const;

  DosFiles& files_;
  // Invariant: valid from a successful open until Close; never valid while pending_ is set.
  DosHandle handle_;
  DosError pending_{};
  // What the file held where this run changes it: the length of its text (the Ctrl-Z cut's
  // place) and the bytes the cut took. The file ran to before_.end + before_.cut.size().
  struct Before {
    std::uint64_t end = 0;
    std::string cut;
  } before_;
  bool changed_ = false;          // the file differs from before_ (or may, after a failure)
  std::uint64_t written_to_ = 0;  // the file's length after this run's last whole write
  std::uint64_t reach_ = 0;       // the furthest length a write of this run can have left
};

}  // namespace duskmire
