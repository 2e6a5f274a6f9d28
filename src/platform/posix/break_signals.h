// The signals that end the program as Ctrl-Break does: those whose default would end the
// process without a word. The menu's terminal and the commands' quiet device take them
// alike, so a script that stops either sees exit status 255 and nothing half done.
#pragma once

#include <signal.h>

namespace duskmire {

inline constexpr int kBreakSignals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

}  // namespace duskmire
