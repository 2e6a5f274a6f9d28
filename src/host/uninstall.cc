// The menu's U: the removal of list_removal.h with its status text, its progress figure and
// the "<MORE>" pause.
#include "host/uninstall.h"

#include <optional>

#include "console/colour_writer.h"
#include "console/pause_prompt.h"
#include "host/copy_progress.h"
#include "host/list_removal.h"

namespace duskmire {

void UninstallModule(Console& con, DosFiles& files, const Text& dir, const Text& igm_path) {
  con.NewLine();
  WriteColored(con, "  `02Removing from `0A3RDPARTY.DAT`02 file...", 0);
  // Opening may wait for another writer, and a big list takes a while to copy; the status
  // text is on the screen meanwhile.
  con.Flush();
  // The figure's clock starts with the copy's first block.
  std::optional<CopyProgress> progress;
  WorkWatch watch = ConsoleWorkWatch(con);
  watch.progress = [&](std::uint64_t done, std::uint64_t total) {
    if (!progress) progress.emplace(con, total);
    progress->Show(done);
  };
  auto erase = [&] {
    if (progress) progress->Erase();
  };
  // A break's "^C" goes out where the figure began, with the figure gone: in the same frame,
  // never after it.
  con.SetBeforeBreak(erase);
  struct Unset {
    Console& con;
    ~Unset() { con.SetBeforeBreak({}); }
  } unset{con};
  ListRemoval removal(watch, files, dir, igm_path);
  try {
    removal.Run(RemovalRewrite::kAlways);
  } catch (...) {
    erase();
    throw;
  }
  erase();
  WriteColored(con, "  `0FDone!", 2);
  WriteColored(con, "  `0FRemoval Complete!", 2);
  // The grace in which lines appended to the old list still come over, and the old list's
  // release (the system frees a big file's blocks as its last handle closes), run while the
  // screen already shows the result, so that it comes no later.
  WaitMore(con, [&] { removal.Finish(); });
}

}  // namespace duskmire
