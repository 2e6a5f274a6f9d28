// Making the module known to LORD: the two-line entry in 3RDPARTY.DAT and, on request, the
// announcement in LOGNOW.TXT.
//
// The entry, two DOS text lines appended at the end of 3RDPARTY.DAT:
//   1  IgmPath "DUSKMIRE.EXE /N*" blank IgmPath   (17 to 97 characters; no separator is put
//      between the path and the name: the path brings its own trailing "\")
//   2  "`2Explore the `0Duskmire`2!"              (27 characters; LORD's colour codes)
// The removal looks for exactly these texts, so changing them strands installed entries.
#pragma once

#include <string_view>

#include "base/text.h"
#include "console/console.h"
#include "dos/dos_files.h"
#include "host/announce.h"
#include "host/work_watch.h"

namespace duskmire {

inline constexpr std::string_view kEntryProgram = "DUSKMIRE.EXE /N*";
inline constexpr std::string_view kEntryDescription = "`2Explore the `0Duskmire`2!";

// Line 1 of the entry for the module directory `igm_path`, without its line end.
Text EntryCommandLine(const Text& igm_path);

// Appends the module's entry (built from `igm_path`) to `dir` + "3RDPARTY.DAT", asks whether
// to announce the module and, on Y, y or Enter, calls AnnounceModule with `dir`; N or n ends
// the question without it, and every other key (Esc, an extended key's 0) is echoed and asks
// again. Ends with "Installation Complete!" and the "<MORE>" pause, whose key stays waiting.
// 3RDPARTY.DAT must exist and is never created; every call adds a further copy of the entry.
// A file failure throws DosError with the status text so far left on the screen: a failed
// open before anything is written and without the question, a later failure with what was
// written left in place and without "Installation Complete!".
void InstallModule(Console& con, DosFiles& files, const Text& dir, const Text& igm_path);

// Whether the DOS text that `h` reads from its start holds a line equal to `first` directly
// followed by a line equal to `second` (lines as DOS readers take them: a CR ends a line,
// an LF right behind it belongs to the line end, a Ctrl-Z ends the text). Reads the file
// once in fixed memory, looking for a break (the watch's CheckBreak) as it goes.
bool HoldsLinePair(const WorkWatch& watch, DosFiles& files, DosHandle h, std::string_view first,
                   std::string_view second);

// The install of a script: appends the module's entry to `dir` + "3RDPARTY.DAT" as
// InstallModule does (the same lock, the same placing of the end, the lines in one write),
// unless the list holds the entry already (HoldsLinePair with the entry's two lines). The
// look and the append are made under one hold of the list's lock, so that two runs at once
// add one entry. True when the entry was added; false when it was there, and then nothing
// at all was written (a Ctrl-Z or an unended last line stays as it is). Nothing is shown.
// A file failure throws DosError: a failed open before anything is written, a later one
// with what was written left in place. A break while waiting for the lock or looking (the
// watch's CheckBreak throws) leaves with nothing written.
bool AddEntryUnlessHeld(const WorkWatch& watch, DosFiles& files, const Text& dir,
                        const Text& igm_path);

}  // namespace duskmire
