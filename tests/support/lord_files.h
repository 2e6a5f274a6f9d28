// What the tests of LORD's files share: a DUSKMIRE.DAT record naming the two directories,
// the module's entry and news as the program writes them, and the options that run the real
// program in a directory.
#pragma once

#include <string>
#include <string_view>

#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire::testing {

// A 282-byte DUSKMIRE.DAT record with IgmPath and LordPath set (taken byte for byte, a NUL
// included), MurkFights 5 and everything else zero.
std::string ConfigRecord(std::string_view igm_path, std::string_view lord_path);

// The module's two-line entry in 3RDPARTY.DAT for `igm_path`, CR LF included.
std::string EntryLines(std::string_view igm_path);

// The three lines of the announcement in LOGNOW.TXT, CR LF included.
std::string NewsLines();

// Options that run the real program with `dir` as its current directory.
PtyOptions ProgramIn(const TempDir& dir);

}  // namespace duskmire::testing
