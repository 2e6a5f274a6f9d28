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

// Signals that mean the program itself went wrong, when the kernel raises them for a fault
// (or the program's own raise() or abort()): their default, a core dump, follows. The same
// signals sent by kill(1) or sigqueue(3) (`kill -QUIT`, a script's `kill -ABRT`; si_code
// SI_USER or SI_QUEUE) are a request to end, and end the run as SIGTERM does.
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
                                        SIGILL,  SIGQUIT, SIGSYS, SIGTRAP};

}  // namespace duskmire
