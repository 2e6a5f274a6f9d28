// What a piece of work on LORD's shared files asks of whoever runs it.
//
// The work waits now and then (for another writer's lock, for a line another writer is
// still adding) and copies for a long time on a big list; meanwhile the user may want to
// stop, and a screen may show how far it has come. The menu runs it over the console
// (ConsoleWorkWatch); a command without a screen gives callbacks of its own, which sleep
// and look for a terminating signal in their own way.
//
// Callbacks rather than virtual functions: the sanitizer build checks the type behind each
// virtual call the first time it meets it, through a pipe, and a run at its descriptor
// limit has no descriptor to spare for that.
#pragma once

#include <cstdint>
#include <functional>

#include "console/console.h"

namespace duskmire {

struct WorkWatch {
  // Sleeps about `ms` milliseconds; a break may end the sleep early (the next CheckBreak
  // then finds it).
  std::function<void(unsigned ms)> wait;
  // Ends the work by throwing if the user asked to stop (the console throws CtrlBreak);
  // returns at once otherwise. Cheap: called between blocks of a long loop.
  std::function<void()> check_break;
  // A long copy has read `done` of the `total` bytes it expects (the list may grow, so
  // `done` may pass `total`). Called between blocks; may be left empty.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;

  // Pre: `wait` and `check_break` are set.
  void Wait(unsigned ms) const { wait(ms); }
  void CheckBreak() const { check_break(); }
  void Progress(std::uint64_t done, std::uint64_t total) const {
    if (progress) progress(done, total);
  }
};

// The watch of the menu: the console's BIOS wait and break check, and no progress. After
// each wait the keyboard is looked at, so that a Ctrl-Break typed meanwhile is seen by the
// next check as a signal is; the keys stay waiting as they would. `con` is not owned and
// must outlive the watch.
WorkWatch ConsoleWorkWatch(Console& con);

}  // namespace duskmire
