// Removing the module's entry from 3RDPARTY.DAT.
//
// The list is copied line by line into 3RDPARTY.$$$ beside it, leaving out every line that
// holds the command text or the description text of the module's entry, and the copy then
// takes the list's place in one atomic step (DosFiles::BeginReplace / CommitReplace): LORD,
// running on another node, always finds a whole list, old or new, and any failure leaves the
// old one as it was. A read-only list stops with access denied before anything is created.
//
// The search texts are the entry's as the installation writes it: the command text is
// IgmPath directly followed by the program and its switch (the blank and the second path are
// not part of it), the description text is line 2 whole. A line that holds either anywhere,
// exactly as written, is left out; each line is judged on its own. Lines are never cut at 255
// characters: a longer line is matched whole and carried whole.
//
// The list is shared. The removal holds the list's lock from its first read to the rename,
// so that other runs of this program wait (and then work on the new list). LORD's nodes
// append without a lock: lines they add while the copy runs are copied too, up to the last
// look at the list's length just before the rename.
#include "host/uninstall.h"

#include <array>
#include <memory>
#include <string>

#include "console/colour_writer.h"
#include "console/pause_prompt.h"
#include "dos/scoped_handle.h"
#include "host/copy_progress.h"
#include "host/filtered_copy.h"
#include "host/install.h"
#include "host/shared_file.h"

namespace duskmire {
namespace {

constexpr std::string_view kListName = "3RDPARTY.DAT";
constexpr std::string_view kTempName = "3RDPARTY.$$$";

// Large transfers keep a copy of a big list near the speed of the disk.
constexpr std::size_t kBufferSize = 64 * 1024;

// How long a last line that another writer is still adding to may take to end: 20 looks,
// 5 ms apart.
constexpr int kUnendedWaits = 20;
constexpr unsigned kUnendedWaitMs = 5;

struct CopyBuffers {
  std::array<char, kBufferSize> in;
  std::array<char, kBufferSize> out;
};

}  // namespace

void UninstallModule(Console& con, DosFiles& files, const Text& dir, const Text& igm_path) {
  con.NewLine();
  WriteColored(con, "  `02Removing from `0A3RDPARTY.DAT`02 file...", 0);
  // Opening may wait for another writer, and a big list takes a while to copy; the status
  // text is on the screen meanwhile.
  con.Flush();

  // Built as host strings, so that a long directory never cuts the file's name.
  const std::string list_path = std::string(dir.view()) + std::string(kListName);
  const Text command = igm_path + kEntryProgram;
  const Text description(kEntryDescription);

  // The list's open is tested before the copy is begun, so a missing list leaves no
  // 3RDPARTY.$$$ behind. It is opened for writing because only a writer may hold its lock.
  DosHandle opened;
  if (DosError e = OpenLocked(con, files, list_path, DosAccess::kReadWrite, opened); e.code != 0) {
    throw e;
  }
  ScopedHandle list(files, opened);
  const std::uint64_t size_at_start = files.Size(list.get());
  CopyProgress progress(con, size_at_start);
  DosHandle temp = files.BeginReplace(list.get(), list_path, kTempName);
  try {
    auto buffers = std::make_unique<CopyBuffers>();
    DosLineReader reader(files, list.get(), buffers->in);
    DosLineWriter writer(files, temp, buffers->out);
    FilteredCopy copy(reader, writer, command, description);
    auto copy_all_there_is = [&] {
      while (copy.Step(/*hold_unended=*/true)) {
        con.CheckBreak();
        progress.Show(reader.read_to());
      }
    };
    copy_all_there_is();
    // Lines that LORD's nodes appended meanwhile are copied too, until a look at the length
    // finds nothing new.
    auto copy_what_was_added = [&] {
      while (reader.AtFileEnd() && files.Size(list.get()) > reader.read_to()) {
        reader.Resume();
        copy_all_there_is();
      }
    };
    copy_what_was_added();
    // A node's append that spans two pages of the host's cache shows its first part first:
    // when the list has grown and its last line has no end yet, that line gets a moment to
    // end before it is copied as it stands.
    for (int waits = 0; waits < kUnendedWaits && reader.read_to() > size_at_start &&
                        reader.given_to() < reader.read_to();
         ++waits) {
      con.Wait(kUnendedWaitMs);
      con.CheckBreak();
      copy_what_was_added();
    }
    // A last line without a line end, now that nothing more is coming.
    while (copy.Step()) {
    }
    writer.Flush();
    progress.Erase();
    con.Flush();
  } catch (const CtrlBreak&) {
    // The copy goes first, whatever the screen does next; the break's "^C" stands where the
    // figure began.
    files.AbortReplace(temp);
    progress.Erase(2);
    throw;
  } catch (...) {
    files.AbortReplace(temp);
    progress.Erase();
    throw;
  }
  files.CommitReplace(temp);
  WriteColored(con, "  `0FDone!", 2);
  con.Flush();
  // The old list is let go, and its lock with it, only once the new one is in its place and
  // the screen says so: the host frees a big file's blocks as its last handle closes.
  list.Close();
  WriteColored(con, "  `0FRemoval Complete!", 2);
  WaitMore(con);
}

}  // namespace duskmire
