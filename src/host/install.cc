#include "host/install.h"

#include <array>
#include <memory>
#include <string>

#include "base/ascii.h"
#include "base/pc_keys.h"
#include "console/colour_writer.h"
#include "console/pause_prompt.h"
#include "dos/scoped_handle.h"
#include "host/dos_append.h"
#include "host/dos_line_reader.h"
#include "host/shared_file.h"

namespace duskmire {
namespace {

// Built as a Text, as InstallModule has always built it; a directory of up to 40 characters
// never cuts the name.
Text ListPath(const Text& dir) {
  return dir + "3RDPARTY.DAT";
}

void AppendEntry(DosAppendFile& list, const Text& igm_path) {
  const Text command = EntryCommandLine(igm_path);
  list.WriteLines({command.view(), kEntryDescription});
  list.Close();
}

// Lines longer than this are never one of the pair looked for (the entry's lines are at most
// 97 characters); they are passed over without being kept.
constexpr std::size_t kLongestLineLookedFor = 255;
// A break is looked for after this many lines, and after each piece of a long line.
constexpr unsigned kLinesBetweenBreakChecks = 4096;

// Asks until the answer is Enter, Y or N; true when the module is to be announced.
bool AskToAnnounce(Console& con) {
  for (;;) {
    // "announed" as LORD's sysops have always read it: the text is kept exactly.
    WriteColored(con, "  `02Would you like `0ADuskmire `02to be announed?  [Y/n] : ", 0);
    // Keys typed before the question was on the screen are no answer to it; this also drops
    // the scan code behind the 0 of an extended key echoed on the round before.
    FlushKeys(con);
    std::uint8_t key = con.ReadKey();
    key = UpperAscii(key);
    Text echo = "`0F";
    echo += static_cast<char>(key);
    WriteColored(con, echo, 2);
    if (key == pc::kEnter || key == 'Y') return true;
    if (key == 'N') return false;
  }
}

}  // namespace

bool HoldsLinePair(const WorkWatch& watch, DosFiles& files, DosHandle h, std::string_view first,
                   std::string_view second) {
  auto buffer = std::make_unique<std::array<char, 64 * 1024>>();
  DosLineReader reader(files, h, *buffer);
  std::string line;
  bool after_first = false;
  for (unsigned lines = 1; reader.NextLine(); ++lines) {
    line.clear();
    bool kept_whole = true;
    for (bool last = false; !last;) {
      const std::string_view piece = reader.NextPiece(last);
      if (line.size() + piece.size() > kLongestLineLookedFor) {
        kept_whole = false;
        watch.CheckBreak();
      } else if (kept_whole) {
        line += piece;
      }
    }
    if (kept_whole && after_first && line == second) return true;
    after_first = kept_whole && line == first;
    if (lines % kLinesBetweenBreakChecks == 0) watch.CheckBreak();
  }
  return false;
}

bool AddEntryUnlessHeld(const WorkWatch& watch, DosFiles& files, const Text& dir,
                        const Text& igm_path) {
  DosHandle h;
  if (DosError e = OpenLocked(watch, files, ListPath(dir), DosAccess::kAppend, h); e.code != 0) {
    throw e;
  }
  ScopedHandle list(files, h);
  if (HoldsLinePair(watch, files, h, EntryCommandLine(igm_path).view(), kEntryDescription)) {
    list.Close();
    return false;
  }
  DosAppendFile append(files, list.Release());
  AppendEntry(append, igm_path);
  return true;
}

Text EntryCommandLine(const Text& igm_path) {
  Text line = igm_path;
  line += kEntryProgram;
  line += ' ';
  line += igm_path;
  return line;
}

void InstallModule(Console& con, DosFiles& files, const Text& dir, const Text& igm_path) {
  con.NewLine();
  WriteColored(con, "  `02Adding to `0A3RDPARTY.DAT`02 file...", 0);
  // The open may wait for another writer; the status text is on the screen meanwhile.
  con.Flush();
  {
    DosAppendFile list(con, files, ListPath(dir));
    AppendEntry(list, igm_path);
  }
  WriteColored(con, "  `0FDone!", 2);
  if (AskToAnnounce(con)) AnnounceModule(con, files, dir);
  WriteColored(con, "  `0FInstallation Complete!", 2);
  WaitMore(con);
}

}  // namespace duskmire
