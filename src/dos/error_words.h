// The words after a run-time error: one line for standard error that says in the system's
// terms what the three-digit code on the screen means, once the console is given back.
//
//   Runtime error 002 (file not found) opening C:\LORD\3RDPARTY.DAT:
//     /srv/bbs/c/lord/3RDPARTY.DAT: No such file or directory; C: is /srv/bbs/c (line 12 of
//     /home/sysop/.dosbox/dosbox-0.74-3.conf)
//   Runtime error 003 (path not found) opening C:\LORD\3RDPARTY.DAT: drive C: is mapped
//     nowhere; map it with --drive C=DIR, DUSKMIRE_DRIVE_C=DIR or a line "mount c DIR" in
//     the [autoexec] section of /home/sysop/.dosbox/dosbox-0.74-3.conf
//
// (each one line, without a line end). The screen's report stays as DOS wrote it; this line
// only follows it. The menu prints it after the report, the commands print it instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/drive_map.h"

namespace duskmire {

// What DOS error code `code` means ("file not found", "disk write error (disk full)"), for
// every code the program can report; "unknown error" for any other.
std::string_view DosCodeMeaning(std::uint16_t code);

// Whether `code` is one the table above knows.
bool IsKnownDosCode(std::uint16_t code);

// `s` with the bytes no terminal should get raw written as \xNN: control codes, and, for a
// DOS text (`code_page_437`), bytes above 7Fh, which the terminal's character set may spell
// otherwise. A system path keeps them (its names are the system's own characters).
std::string ForTerminal(std::string_view s, bool code_page_437 = true);

// The line for `e`: its code, meaning, operation and DOS path; then the system's path and
// reason where the backend gave them, and the drive's directory and origin; for a
// drive mapped nowhere, the option, variable and DOSBox mount line that would map it,
// after what `drives` knows of that letter (a CD-ROM mount, a mount DOSBox refuses).
std::string ErrorWords(const DosError& e, const DriveMap& drives);

// How to map drive `letter`, given what `drives` was made from: "--drive C=DIR,
// DUSKMIRE_DRIVE_C=DIR or a line "mount c DIR" in the [autoexec] section of FILE".
std::string HowToMap(char letter, const DriveMap& drives);

}  // namespace duskmire
