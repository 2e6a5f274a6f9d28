#include "host/announce.h"

#include "console/colour_writer.h"
#include "host/dos_append.h"

namespace duskmire {

void AnnounceModule(Console& con, DosFiles& files, const Text& dir) {
  WriteColored(con, "  `02Announcing `0ADuskmire`02 now...", 0);
  // The open may wait for another writer; the status text is on the screen meanwhile.
  con.Flush();
  AppendNews(ConsoleWorkWatch(con), files, dir);
  WriteColored(con, "  `0FDone!", 2);
}

void AppendNews(const WorkWatch& watch, DosFiles& files, const Text& dir) {
  DosAppendFile news(watch, files, dir + "LOGNOW.TXT");
  news.WriteLines({kAnnounceLines[0], kAnnounceLines[1], kAnnounceLines[2]});
  news.Close();
}

}  // namespace duskmire
