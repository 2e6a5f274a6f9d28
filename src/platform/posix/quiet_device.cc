#include "platform/posix/quiet_device.h"

#include <time.h>

#include <cerrno>

#include "platform/posix/break_signals.h"

namespace duskmire {
namespace {

// Breaks counted by the handler; only ever incremented there.
volatile sig_atomic_t g_breaks = 0;

void OnBreak(int /*sig*/) {
  g_breaks = g_breaks + 1;
}

// A crash signal: sent by another process, a break; a fault of the program's own, the
// signal's default (the handler is gone, SA_RESETHAND, and the fault comes again; a raise()
// is raised again).
void OnCrash(int sig, siginfo_t* info, void* /*context*/) {
  if (info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE)) {
    g_breaks = g_breaks + 1;
    struct sigaction again {};
    again.sa_sigaction = OnCrash;
    sigemptyset(&again.sa_mask);
    again.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigaction(sig, &again, nullptr);
    return;
  }
  if (info != nullptr && info->si_code <= 0) raise(sig);
}

// The wait for a key that never comes: looks for a break this often.
constexpr unsigned kKeyWaitMs = 20;

}  // namespace

QuietDevice::QuietDevice() {
  g_breaks = 0;
  struct sigaction take {};
  take.sa_handler = OnBreak;
  sigemptyset(&take.sa_mask);
  take.sa_flags = 0;  // no SA_RESTART: a sleep ends when a break comes
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  for (const int sig : kBreakSignals) {
    struct sigaction found {};
    if (sigaction(sig, nullptr, &found) != 0) continue;
    if (sig != SIGPIPE && found.sa_handler == SIG_IGN) continue;
    sigaction(sig, sig == SIGPIPE ? &ign : &take, &old_actions_[sig]);
    changed_[sig] = true;
  }
  sigaction(SIGXFSZ, &ign, &old_actions_[SIGXFSZ]);
  changed_[SIGXFSZ] = true;
  struct sigaction crash {};
  crash.sa_sigaction = OnCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_SIGINFO | SA_RESETHAND;
  for (const int sig : kCrashSignals) {
    struct sigaction found {};
    if (sigaction(sig, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;
    sigaction(sig, &crash, &old_actions_[sig]);
    changed_[sig] = true;
  }
}

QuietDevice::~QuietDevice() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (changed_[sig]) sigaction(sig, &old_actions_[sig], nullptr);
  }
}

void QuietDevice::Sleep(unsigned ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // Another signal (a child's end, say) does not end the wait; a break does.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (BreakPending()) return;
  }
}

void QuietDevice::WaitForInput() {
  Sleep(kKeyWaitMs);
}

unsigned long QuietDevice::BreaksFromOutside() const {
  return static_cast<unsigned long>(g_breaks);
}

}  // namespace duskmire
