#include "host/install.h"

#include "console/colour_writer.h"
#include "host/dos_append.h"

namespace duskmire {
namespace {

constexpr std::uint8_t kEnter = 13;

// Asks until the answer is Enter, Y or N; true when the module is to be announced.
bool AskToAnnounce(Console& con) {
  for (;;) {
    WriteColored(con, "  `02Would you like `0ADuskmire `02to be announed?  [Y/n] : ", 0);
    // Keys typed before the question was on the screen are no answer to it; this also drops
    // the scan code behind the 0 of an extended key echoed on the round before.
    FlushKeys(con);
    std::uint8_t key = con.ReadKey();
    if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 32);
    Text echo = "`0F";
    echo += static_cast<char>(key);
    WriteColored(con, echo, 2);
    if (key == kEnter || key == 'Y') return true;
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
