// Taking the module's lines out of LORD's list of in-game modules, 3RDPARTY.DAT: the file
// work of the menu's U (UninstallModule), without the screen, so that a command can run it
// too.
//
// The list is copied line by line into 3RDPARTY.$$$ beside it, leaving out every line that
// holds the command text or the description text of the module's entry, and the copy then
// takes the list's place in one atomic step (DosFiles::BeginReplace / CommitReplace): LORD,
// running on another node, always finds a whole list, old or new, and any failure leaves the
// old one as it was. A read-only list stops with access denied before anything is created.
//
// The search texts are the entry's as the installation writes it: the command text is
// IgmPath directly followed by the program and its switch (the blank and the second path are
// not part of it), the description text is line 2 whole. A line that holds either, exactly
// as written, within its first 255 characters (what a DOS reader's line buffer holds) is
// left out; each line is judged on its own, and a longer line is carried whole whatever its
// further characters hold. A line ends at CR LF, at a CR or at an LF (a list saved by a Unix
// editor), and every line kept is written with CR LF, so such a list comes back in DOS form
// without this module's lines (block_search.h has the rules).
//
// The list is shared. The removal holds the list's lock from its first read to the end of
// its work, so that other runs of this program wait (and then work on the new list). LORD's
// nodes append without a lock, each line one open, append and close: lines they add while
// the copy runs are copied too; the copy is on the disk before the last look at the list's
// length, which comes just before the rename; and after the rename the old list is
// followed for a grace period (Finish), in which lines appended to it by writers that had
// opened it before the rename are copied, through the same filter, to the end of the new
// one. The new list is locked from before the rename to the end of the grace, so that
// another run does not start on it meanwhile. Only a writer that keeps the old list open
// longer than the grace (50 ms after its last write, 500 ms at most), or appends a line
// longer than 64 KiB in those milliseconds, can still lose or tear a line.
//
// One target from the first look to the rename: the list is opened for the replace
// (DosAccess::kReplace), which follows a link at its name once, and the replace works in
// the directory that holds that file. Just before the rename the name there must still be
// the locked file; when another file has taken it (a program that takes no lock renamed it
// there), the removal starts again on that one, so one file's lines never replace
// another's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/text.h"
#include "dos/dos_files.h"
#include "host/work_watch.h"

namespace duskmire {

enum class RemovalRewrite {
  // The list is replaced by its copy even when no line is left out, so that it comes back
  // in DOS form (every line ended by CR LF, nothing behind a Ctrl-Z): the menu's U.
  kAlways,
  // A list that holds no line to leave out is not touched at all: neither copied nor
  // replaced, its bytes, name and times as they were. It is read once to find that out
  // (under the lock, so no other run of the program changes it meanwhile); a list that has
  // such lines is then copied as kAlways copies it.
  kOnlyWhenChanged,
};

struct RemovalOutcome {
  bool replaced = false;            // the copy took the list's place
  std::uint64_t lines_removed = 0;  // the lines it left out; 0 when not replaced
};

// One removal from `dir` + "3RDPARTY.DAT" (`dir` empty or ending in "\"), in two steps:
// Run does the copy and the replace; Finish follows the old list for its grace period,
// copying what was appended to it meanwhile, and lets both lists go.
//
//   ListRemoval removal(watch, files, dir, igm_path);
//   RemovalOutcome done = removal.Run(RemovalRewrite::kOnlyWhenChanged);
//   removal.Finish();
//
// Between the two the caller may show the result (the new list is in place once Run has
// returned); Finish takes from 50 to 500 ms (the watch's waits, its breaks looked for), and
// may run while the screen already shows the result. RemoveModuleLines does both at once.
//
// Failures: a file failure throws DosError, the watch's CheckBreak throws what it throws (a
// break during the wait for the lock or the copy); either way before the replace the list
// stays exactly as it was and no 3RDPARTY.$$$ is left. The codes: the list cannot be
// opened (2 no list, 3 no directory, 5 read-only or not a regular file) before anything is
// created; the copy cannot be created, written or flushed (5, 101, 150, ...); the rename.
// A failure in Finish (a write to the new list, closing either list) comes after the new
// list is in place; a write that fails there takes its round's lines back out first.
class ListRemoval {
 public:
  // Nothing is opened yet. None of the arguments is owned; `watch` and `files` must outlive
  // the removal.
  ListRemoval(const WorkWatch& watch, DosFiles& files, const Text& dir, const Text& igm_path);
  // Lets go of whatever is still open; failures are ignored (the program is stopping).
  ~ListRemoval();
  ListRemoval(const ListRemoval&) = delete;
  ListRemoval& operator=(const ListRemoval&) = delete;

  // Waits for the list's lock, copies the list without the module's lines and puts the copy
  // in its place (or, with kOnlyWhenChanged and nothing to leave out, leaves it as it is).
  // The old list stays open and locked until Finish. Reports its progress to the watch.
  // Pre: called once.
  RemovalOutcome Run(RemovalRewrite rewrite);

  // After a replace: follows the old list for the grace period, copying every whole line
  // appended to it (and at the end a last line still without its end, as it stands) to
  // the end of the new list through the same filter; then closes the new list and the old
  // one, which lets their locks go (and the old list's disk blocks: a big list takes a
  // moment). Without a replace it only closes the list. Pre: Run returned.
  void Finish();

 private:
  struct Copying;
  // Copies until the reader has met the end of the list (a half-written last line held);
  // reports progress against `total` unless it is 0.
  void CopyAllThereIs(std::uint64_t total);
  // CopyAllThereIs again as long as the list has grown behind what was read; true when it
  // had.
  bool CopyWhatWasAdded(std::uint64_t total);
  void FollowOldList();
  // Cuts the new list back to `length` after a failed write, when its length is one that
  // the `put` bytes of this run's writes since can have left; failures are ignored.
  void PutBackNewList(std::uint64_t length, std::uint64_t put) noexcept;

  const WorkWatch& watch_;
  DosFiles& files_;
  // Built as host strings, so that a long directory never cuts the file's name.
  const std::string list_path_;
  const Text command_;
  const Text description_;
  DosHandle list_;      // the old list, open and locked from Run to Finish
  DosHandle new_list_;  // after the replace: the new list, open and locked until Finish
  std::unique_ptr<Copying> copying_;
};

// Run and Finish in one.
RemovalOutcome RemoveModuleLines(const WorkWatch& watch, DosFiles& files, const Text& dir,
                                 const Text& igm_path, RemovalRewrite rewrite);

}  // namespace duskmire
