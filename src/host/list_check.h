// What LORD's list of modules, 3RDPARTY.DAT, looks like to LORD, for a report: how many
// lines it reads, whether it holds this module's entry, and what would trip it up.
//
// Lines are taken as LORD takes them (dos_line_reader.h): a CR ends a line, an LF right
// behind it belongs to the line end, a Ctrl-Z ends the text. So an LF anywhere else (a list
// saved by a Unix editor) ends no line: the lines it meant to part are one long line to
// LORD, and the removal's rule and the install's look see them so too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "dos/dos_files.h"
#include "host/work_watch.h"

namespace duskmire {

struct ListFindings {
  std::uint64_t lines = 0;     // lines of the text
  std::uint64_t lone_lfs = 0;  // LFs that end no line
  bool ctrl_z = false;         // a Ctrl-Z ends the text (what stands behind it is not read)
  // The module's entry for the module directory asked about: its command line directly
  // followed by its description line (as install looks for it).
  std::uint64_t entries = 0;
  // Lines that hold the module's program and switch ("DUSKMIRE.EXE /N*", whatever the
  // directory before it) with no description line right behind: what an install made
  // with another IgmPath leaves once a removal under the new one took its description.
  struct Line {
    std::uint64_t number;  // 1-based
    std::string text;      // its first 255 characters
  };
  std::vector<Line> lone_commands;  // the first kMaxLoneCommands of them
  std::uint64_t lone_command_count = 0;
};

inline constexpr std::size_t kMaxLoneCommands = 8;

// Reads the text of the list open as `h` from its start, once, in fixed memory (a line
// longer than the buffer is passed over in pieces), and tells what it found about the entry
// for module directory `igm_path`. Looks for a break (the watch's CheckBreak) as it goes.
// Read failures leave as DosError.
ListFindings ExamineList(const WorkWatch& watch, DosFiles& files, DosHandle h,
                         const Text& igm_path);

}  // namespace duskmire
