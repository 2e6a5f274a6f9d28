// A temporary file that a crash must not leave behind: the removal's new list
// (3RDPARTY.$$$), from its creation to its rename or removal. Its directory (an open
// descriptor) and its name are kept where a signal handler can reach them, so that the
// crash handler removes it with unlinkat(), which is async-signal-safe, before the signal's
// own default ends the process. Ordinary ends (a break, a stop on an error) remove it on
// their own way out; a SIGKILL leaves it, as a power cut would.
//
// One file at a time, as the program replaces one list at a time; a name too long for the
// slot is not kept.
#pragma once

#include <string_view>

namespace duskmire::crash_removal {

// From now on a crash removes `name` in the directory `dir_fd`, which must stay open until
// Disarm. Replaces whatever was kept before.
void Arm(int dir_fd, std::string_view name) noexcept;
// The file is renamed or removed (or about to be, with the descriptor closed): a crash
// leaves the name alone.
void Disarm() noexcept;
// From a crash handler: removes the file kept, if any, once. Async-signal-safe.
void RemoveNow() noexcept;

}  // namespace duskmire::crash_removal
