#include "host/announce.h"

#include "console/colour_writer.h"
#include "host/dos_append.h"

namespace duskmire {

void AnnounceModule(Console& con, DosFiles& files, const Text& dir) {
  WriteColored(con, "  `02Announcing `0ADuskmire`02 now...", 0);
  DosAppendFile news(files, dir + "LOGNOW.TXT");
  for (std::string_view line : kAnnounceLines) news.WriteLine(line);
  news.Close();
  WriteColored(con, "  `0FDone!", 2);
}

}  // namespace duskmire
