#include "host/install.h"

#include "base/ascii.h"
#include "base/pc_keys.h"
#include "console/colour_writer.h"
#include "console/pause_prompt.h"
#include "host/dos_append.h"

namespace duskmire {
namespace {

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
    DosAppendFile list(con, files, dir + "3RDPARTY.DAT");
    const Text command = EntryCommandLine(igm_path);
    list.WriteLines({command.view(), kEntryDescription});
    list.Close();
  }
  WriteColored(con, "  `0FDone!", 2);
  if (AskToAnnounce(con)) AnnounceModule(con, files, dir);
  WriteColored(con, "  `0FInstallation Complete!", 2);
  WaitMore(con);
}

}  // namespace duskmire
