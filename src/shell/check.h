// The check command: where the program would find everything, and what stands in the way,
// told without creating or changing a file (every file is opened and closed again, nothing
// is written; LORD's list is read once).
//
// The report, for standard output, one finding a line:
//   the drive map: each letter, its directory and where it was said; letters DOSBox mounts
//     as no directory; lines of a DOSBox configuration that map nothing; which
//     configurations were read, or why none was;
//   DUSKMIRE.DAT, IgmPath, LordPath, 3RDPARTY.DAT and LOGNOW.TXT: the DOS path, the path on
//     the system and what was found there;
//   warnings: a list with LF line ends (LORD reads it as one line), a command line of the
//     module without its description line behind it (left by an install under another
//     IgmPath), a stored directory no DOS program can use (stored_paths.h).
// DOS texts are shown in UTF-8 by their code page 437 glyphs; the system's paths with their
// control bytes spelled out (ForTerminal).
//
// The status is 0 when DUSKMIRE.DAT (there, or to be made), LordPath's directory and
// 3RDPARTY.DAT are usable; otherwise the DOS code the menu would stop with for the first of
// them that is not: DUSKMIRE.DAT read-only or no regular file 5; LordPath's directory
// missing, or on a drive mapped nowhere, 3; no list 2, a read-only list 5. Everything else is
// reported, not failed on.
#pragma once

#include <optional>
#include <string>

#include "dos/dos_files.h"
#include "host/work_watch.h"
#include "shell/config_file.h"

namespace duskmire {

struct CheckReport {
  std::string text;  // UTF-8 lines, each ended by "\n"
  int status = 0;
  // What DUSKMIRE.DAT held (the settings looked at are a first run's unless a record); none
  // when it could not be read at all (the report says why).
  std::optional<PeekedConfig> config;
};

// A failure to read the list midway leaves as DosError; a break as the watch throws it.
CheckReport CheckSetup(const WorkWatch& watch, DosFiles& files);

}  // namespace duskmire
