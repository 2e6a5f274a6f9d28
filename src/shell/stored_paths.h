// The stored directories that LORD and the module, DOS programs, could not use.
//
// The setup program resolves IgmPath and LordPath on the system it runs on, which takes
// more than DOS does (a path of the system, "/srv/bbs/c/lord", works here); the module and
// LORD read the same values under DOS. The values are kept as typed; these lines only say
// which of them a DOS program cannot use, and why (dos_path_check.h).
#pragma once

#include <string>
#include <vector>

#include "dos/drive_map.h"
#include "shell/config_file.h"

namespace duskmire {

// One line (without a line end) for each of IgmPath and LordPath that a DOS program cannot
// use, in that order: "LordPath /SRV/BBS/C/LORD\ is no path a DOS program can use: it is a
// path of this system, not a DOS path (C:\...)". None when both are usable.
std::vector<std::string> UnusableStoredPaths(const ModuleConfig& config, const DriveMap& drives);

}  // namespace duskmire
