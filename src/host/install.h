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

}  // namespace duskmire
