// The commands for scripts: show, set, install, remove, check. Each does the menu's work on
// the same files with the same rules, without a terminal: it reads no key and sends no
// escape sequence, and it never asks.
//
// Output: show and check write their findings to standard output. Standard error gets the
// lines a script must see (a refused value, a file error, a usage error: one line each, and
// the notes show and check give when DUSKMIRE.DAT holds no record) and, only when it is a
// terminal, a status line of what was done, so that a script's log holds what went wrong
// and nothing else.
//
// Exit status: 0 done; a file failure gives its DOS code (2, 3, 5, 101, ...) after one line
// that says it in the system's terms (ErrorWords, as the menu's words after an error), with
// whatever was written before it left in place as the menu leaves it; a refused value 65 and a
// usage error 64, both with nothing written; a break (Ctrl-C, a terminating signal) 255 with
// nothing half done; output that cannot be written 1.
#pragma once

#include <cstdio>

#include "console/console.h"
#include "dos/dos_files.h"
#include "shell/options.h"

namespace duskmire {

struct CommandStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool status = false;  // `err` is a terminal: status lines go there too
};

// Runs `line`'s command (not the menu) over `files`, with `con` (a console over a device
// that shows nothing) for the waits and the break checks of the work on LORD's files.
// Returns the exit status; no failure leaves it.
//
//   show     prints ShowSettings of the stored record; with no DUSKMIRE.DAT, or one shorter
//            than a record, those of the record a first run would use, and a note on `err`.
//            Creates and changes nothing.
//   set      judges every NAME=VALUE first (JudgeSetting, the names by FindSetting); an
//            unknown name is a usage error, a refused value gives one line naming the
//            setting and the rule; either way nothing is written. Then opens DUSKMIRE.DAT as
//            the menu does (LoadConfig: a missing or short file is made with the defaults),
//            puts the values in, in order, and writes the record once (SaveConfig), the
//            record's other bytes as they were.
//   install  the module's entry into LordPath's 3RDPARTY.DAT unless it is there
//            (AddEntryUnlessHeld); with --announce, and only when the entry was added, the
//            news into LOGNOW.TXT (AppendNews). The settings are read as show reads them:
//            without DUSKMIRE.DAT the defaults (noted among the status lines), and no file
//            made.
//   remove   the module's lines out of LordPath's 3RDPARTY.DAT as the menu's U takes them
//            (the same copy, lock and replace: RemoveModuleLines), but a list that holds no
//            such line is left untouched (RemovalRewrite::kOnlyWhenChanged). A break during
//            the copy leaves the old list and no 3RDPARTY.$$$. The settings are read as
//            install reads them.
//   check    prints CheckSetup's report and ends with its status (0, or the DOS code the
//            menu would stop with); with no DUSKMIRE.DAT it says so on `err`, as show does.
//            Creates and changes nothing.
int RunCommand(const CommandLine& line, Console& con, DosFiles& files, const CommandStreams& io);

}  // namespace duskmire
