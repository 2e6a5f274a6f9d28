#include "platform/win32/quiet_device.h"

#include <atomic>

#include "platform/win32/windows_api.h"

namespace duskmire {
namespace {

// The control handler runs on a thread of its own: it only counts and signals.
std::atomic<unsigned long> g_breaks{0};
HANDLE g_break_event = nullptr;  // set after every break, to wake a wait

// How long a closing console waits for the break's way out before Windows ends the process.
constexpr DWORD kCloseGraceMs = 4000;

BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ++g_breaks;
      SetEvent(g_break_event);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ++g_breaks;
      SetEvent(g_break_event);
      ::Sleep(kCloseGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

Win32QuietDevice::Win32QuietDevice() {
  g_breaks = 0;
  if (g_break_event == nullptr) g_break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

Win32QuietDevice::~Win32QuietDevice() {
  SetConsoleCtrlHandler(OnControl, FALSE);
}

void Win32QuietDevice::Sleep(unsigned ms) {
  ResetEvent(g_break_event);
  if (BreakPending()) return;
  WaitForSingleObject(g_break_event, ms);
}

void Win32QuietDevice::WaitForInput() {
  ResetEvent(g_break_event);
  if (BreakPending()) return;
  WaitForSingleObject(g_break_event, INFINITE);
}

unsigned long Win32QuietDevice::BreaksFromOutside() const {
  return g_breaks.load();
}

}  // namespace duskmire
