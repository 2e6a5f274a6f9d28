#include "host/list_check.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "host/dos_line_reader.h"
#include "host/install.h"

namespace duskmire {
namespace {

// The part of a line that is kept to be looked at: LORD's ReadLn keeps no more, and every
// line of the entry is shorter.
constexpr std::size_t kKept = 255;
// A break is looked for after this many lines, and after each piece of a long line.
constexpr std::uint64_t kLinesBetweenBreakChecks = 4096;
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

ListFindings ExamineList(const WorkWatch& watch, DosFiles& files, DosHandle h,
                         const Text& igm_path) {
  ListFindings found;
  auto buffer = std::make_unique<std::array<char, kBufferSize>>();
  DosLineReader reader(files, h, *buffer);
  const Text command = EntryCommandLine(igm_path);
  std::string line;
  std::string previous;
  bool previous_is_command = false;  // of this module, any directory
  bool previous_is_entry_start = false;
  auto close_command = [&](std::uint64_t number) {
    ++found.lone_command_count;
    if (found.lone_commands.size() < kMaxLoneCommands) {
      found.lone_commands.push_back({number, previous});
    }
  };
  while (reader.NextLine()) {
    ++found.lines;
    line.clear();
    std::uint64_t length = 0;
    for (bool last = false; !last;) {
      const std::string_view piece = reader.NextPiece(last);
      found.lone_lfs += static_cast<std::uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
      if (line.size() < kKept) line.append(piece.substr(0, kKept - line.size()));
      length += piece.size();
      if (!last) watch.CheckBreak();
    }
    const bool whole = length <= kKept;
    const bool is_description = whole && line == kEntryDescription;
    if (previous_is_command && !is_description) close_command(found.lines - 1);
    if (previous_is_entry_start && is_description) ++found.entries;
    previous_is_command = std::string_view(line).find(kEntryProgram) != std::string_view::npos;
    previous_is_entry_start = whole && line == command.view();
    previous = line;
    if (found.lines % kLinesBetweenBreakChecks == 0) watch.CheckBreak();
  }
  if (previous_is_command) close_command(found.lines);
  found.ctrl_z = !reader.AtFileEnd();
  return found;
}

}  // namespace duskmire
