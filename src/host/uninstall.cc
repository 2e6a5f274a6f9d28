// Removing the module's entry from 3RDPARTY.DAT.
//
// The list is copied line by line into 3RDPARTY.$$$ beside it, leaving out every line that
// holds the command text or the description text of the module's entry, and the copy then
// takes the list's place. The original deletes the list and renames the copy; in between the
// host game, running on another node, would find no list at all, and a failed rename would
// leave it missing. Here the copy replaces the list in one atomic step (DosFiles::
// BeginReplace / CommitReplace): the list is always there, old or new, and any failure leaves
// the old one as it was. A read-only list stops with access denied before anything is
// replaced, as the delete did.
//
// The search texts are the entry's as the installation writes it: the command text is
// IgmPath directly followed by the program and its switch (the blank and the second path are
// not part of it), the description text is line 2 whole. A line that holds either anywhere,
// exactly as written, is left out; each line is judged on its own. Lines are never cut at 255
// characters: a longer line is matched whole and carried whole.
#include "host/uninstall.h"

#include <array>
#include <string>

#include "console/colour_writer.h"
#include "host/dos_lines.h"
#include "host/install.h"

namespace duskmire {
namespace {

constexpr std::string_view kListName = "3RDPARTY.DAT";
constexpr std::string_view kTempName = "3RDPARTY.$$$";

// Large transfers keep a copy of a big list near the speed of the disk.
constexpr std::size_t kBufferSize = 64 * 1024;

// The list's handle, closed on the way out of a failure; a failure of that close is left
// unreported, since the first failure is the one that stops the program.
struct ListGuard {
  DosFiles& files;
  DosHandle h;
  ~ListGuard() {
    if (!h.valid()) return;
    try {
      files.Close(h);
    } catch (const DosError&) {
    }
  }
};

}  // namespace

void UninstallModule(Console& con, DosFiles& files, const Text& dir, const Text& igm_path) {
  con.NewLine();
  WriteColored(con, "  `02Removing from `0A3RDPARTY.DAT`02 file...", 0);
  // A big list takes a while; the status text is on the screen meanwhile.
  con.Flush();

  // Built as host strings, so that a long directory never cuts the file's name.
  const std::string list_path = std::string(dir.view()) + std::string(kListName);
  const Text command = igm_path + kEntryProgram;
  const Text description(kEntryDescription);

  // The list's open is tested before the copy is begun, so a missing list leaves no
  // 3RDPARTY.$$$ behind.
  ListGuard list{files, files.Open(list_path, DosAccess::kRead)};
  DosHandle temp = files.BeginReplace(list.h, list_path, kTempName);
  try {
    std::array<char, kBufferSize> in_buffer;
    std::array<char, kBufferSize> out_buffer;
    DosLineReader reader(files, list.h, in_buffer);
    DosLineWriter writer(files, temp, out_buffer);
    CopyLinesWithout(reader, writer, command, description);
    DosHandle h = list.h;
    list.h = DosHandle{};
    files.Close(h);
  } catch (...) {
    files.AbortReplace(temp);
    throw;
  }
  files.CommitReplace(temp);

  WriteColored(con, "  `0FDone!", 2);
  WriteColored(con, "  `0FRemoval Complete!", 2);
  WaitMore(con);
}

}  // namespace duskmire
