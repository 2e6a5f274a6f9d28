// Taking the module's entry out of LORD's list of in-game modules.
#pragma once

#include "base/text.h"
#include "console/console.h"
#include "dos/dos_files.h"

namespace duskmire {

// Replaces `dir` + "3RDPARTY.DAT" by a copy without the lines that hold the command text
// (`igm_path` + "DUSKMIRE.EXE /N*") or the description text of the module's entry, always
// (RemovalRewrite::kAlways; the rules are in list_removal.h), showing "Removing from
// 3RDPARTY.DAT file...", the copy's progress when it takes long, and "Done!". Ends with
// "Removal Complete!" and the "<MORE>" pause. A file failure throws DosError and a
// Ctrl-Break CtrlBreak, with the status text so far on the screen and no progress figure.
void UninstallModule(Console& con, DosFiles& files, const Text& dir, const Text& igm_path);

}  // namespace duskmire
