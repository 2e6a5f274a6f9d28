// Making the module known to LORD: the two-line entry in 3RDPARTY.DAT and, on request, the
// announcement in LOGNOW.TXT.
#pragma once

#include "console/console.h"
#include "console/text.h"
#include "dos/dos_files.h"

namespace duskmire {

// Appends the module's entry (built from `igm_path`) to `dir` + "3RDPARTY.DAT", asks whether
// to announce the module and, on Y or Enter, calls AnnounceModule with `dir`. Ends with
// "Installation Complete!" and the "<MORE>" pause. A file failure stops the program.
void InstallModule(Console& con, DosFiles& files, const Text& dir, const Text& igm_path);

// Appends the three news lines to `dir` + "LOGNOW.TXT".
void AnnounceModule(Console& con, DosFiles& files, const Text& dir);

}  // namespace duskmire
