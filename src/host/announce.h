// The module's announcement in LORD's daily news, LOGNOW.TXT.
#pragma once

#include <string_view>

#include "base/text.h"
#include "console/console.h"
#include "dos/dos_files.h"
#include "host/work_watch.h"

namespace duskmire {

// The three news lines, always the same. The backquote sequences ("`2", "`0", "`.") are
// LORD's own colour codes and go into the file as they stand. The 22 blanks that end the
// third line are part of it.
inline constexpr std::string_view kAnnounceLines[3] = {
    "`2  A scream is heard in the faint distance.  It is followed by total",
    "`2  silence.  Someone has been lost in the `0Duskmire`2!!!",
    "`.                                `2-`0=`2-`0=`2-`0=`2-                      ",
};
static_assert(kAnnounceLines[0].size() == 69 && kAnnounceLines[1].size() == 58 &&
              kAnnounceLines[2].size() == 77);

// Shows "Announcing Duskmire now...", appends the three lines, each ended by CR LF, to
// `dir` + "LOGNOW.TXT" (`dir` empty or ending in "\"), and completes the status line with
// "Done!". The file must exist and is never created. A file failure throws DosError: a
// failed open stops before anything is written, a failed write leaves the lines already
// written, and "Done!" is not shown either way.
void AnnounceModule(Console& con, DosFiles& files, const Text& dir);

// The append alone, as AnnounceModule makes it, with nothing shown: the three lines at the
// end of `dir` + "LOGNOW.TXT" under the file's lock. The same failures.
void AppendNews(const WorkWatch& watch, DosFiles& files, const Text& dir);

}  // namespace duskmire
