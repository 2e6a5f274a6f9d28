// Taking the module's entry out of LORD's list of in-game modules.
#pragma once

#include "base/text.h"
#include "console/console.h"
#include "dos/dos_files.h"

namespace duskmire {

// Replaces `dir` + "3RDPARTY.DAT" by a copy without the lines that hold the command text
// (`igm_path` + "DUSKMIRE.EXE /N*") or the description text of the module's entry. Ends with
// "Removal Complete!" and the "<MORE>" pause. A file failure stops the program.
void UninstallModule(Console& con, DosFiles& files, const Text& dir, const Text& igm_path);

}  // namespace duskmire
