#include "platform/win32/console_device.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "console/cursor_shape.h"
#include "console/screen_view.h"
#include "platform/win32/console_cp437.h"
#include "platform/win32/console_keys.h"
#include "platform/win32/system_calls.h"

namespace duskmire {
namespace {

// What the control handler (a thread of its own) and the give-back need. The handler only
// counts and signals; everything else is the main thread's.
struct Shared {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD in_mode = 0, out_mode = 0;
  bool have_in_mode = false, have_out_mode = false;
  CONSOLE_CURSOR_INFO cursor{};
  bool have_cursor = false;
  CONSOLE_SCREEN_BUFFER_INFO info{};  // as found
  bool have_info = false;
  bool resized = false;  // the buffer or window was changed and must be put back
  // Invariant: true while the console is in our modes and must be given back.
  std::atomic<bool> active{false};
  // The console window was closed: draw and restore nothing more.
  std::atomic<bool> gone{false};
  std::atomic<unsigned long> breaks{0};
  HANDLE break_event = nullptr;  // set after every break, to wake a wait
  LPTOP_LEVEL_EXCEPTION_FILTER old_filter = nullptr;
};
Shared g;
bool g_atexit_registered = false;

constexpr unsigned kBellHz = 800;
constexpr unsigned kBellMs = 200;

// The input modes that only take effect with ENABLE_EXTENDED_FLAGS: QuickEdit (a click
// starts a selection that holds the program's output until it ends, and Ctrl-C then copies
// instead of breaking) and the console's own insert mode.
constexpr DWORD kExtendedInputModes = ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE;

// The input mode that gives the console back as it was found. A mode read without
// ENABLE_EXTENDED_FLAGS does not say how QuickEdit and insert were: they go back to the
// console's defaults, both on.
DWORD InputModeToRestore(DWORD found) {
  if ((found & ENABLE_EXTENDED_FLAGS) != 0) return found;
  return found | ENABLE_EXTENDED_FLAGS | kExtendedInputModes;
}

// Character 7's bell sounds on a thread of its own, so that it never holds the program up
// (Beep blocks for the tone's length). A bell asked for while one sounds is rung once when it
// ends, however many were asked: the event is auto-reset. The thread lives as long as the
// process.
HANDLE g_bell_event = nullptr;

DWORD WINAPI RingBells(void* /*unused*/) {
  for (;;) {
    if (WaitForSingleObject(g_bell_event, INFINITE) != WAIT_OBJECT_0) return 0;
    win32_system_calls.Beep(kBellHz, kBellMs);
  }
}

void RingBell() {
  if (g_bell_event == nullptr) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) return;
    HANDLE thread = CreateThread(nullptr, 0, RingBells, nullptr, 0, nullptr);
    if (thread == nullptr) {
      CloseHandle(event);
      return;
    }
    CloseHandle(thread);
    g_bell_event = event;
  }
  SetEvent(g_bell_event);
}

int Width(const SMALL_RECT& r) {
  return r.Right - r.Left + 1;
}
int Height(const SMALL_RECT& r) {
  return r.Bottom - r.Top + 1;
}

// The one way the console is given back.
void GiveBack() noexcept {
  if (!g.active.exchange(false)) return;
  if (g.gone) return;
  if (g.have_info) {
    SetConsoleTextAttribute(g.out, g.info.wAttributes);
    if (g.resized) {
      CONSOLE_SCREEN_BUFFER_INFO now{};
      GetConsoleScreenBufferInfo(g.out, &now);
      const int want_w = Width(g.info.srWindow);
      const int want_h = Height(g.info.srWindow);
      // Shrink the window into what both sizes hold, give the buffer its size back, then
      // the window its size, placed so that it still shows the last screen and its cursor.
      SMALL_RECT fit{0, 0,
                     static_cast<SHORT>(std::min<int>(Width(now.srWindow), g.info.dwSize.X) - 1),
                     static_cast<SHORT>(std::min<int>(Height(now.srWindow), g.info.dwSize.Y) - 1)};
      SetConsoleWindowInfo(g.out, TRUE, &fit);
      SetConsoleScreenBufferSize(g.out, g.info.dwSize);
      const int bottom = std::min<int>(now.dwCursorPosition.Y + 1, g.info.dwSize.Y);
      const int top = std::max(0, bottom - want_h);
      SMALL_RECT back{0, static_cast<SHORT>(top), static_cast<SHORT>(want_w - 1),
                      static_cast<SHORT>(top + want_h - 1)};
      SetConsoleWindowInfo(g.out, TRUE, &back);
    }
  }
  if (g.have_cursor) SetConsoleCursorInfo(g.out, &g.cursor);
  if (g.have_out_mode) SetConsoleMode(g.out, g.out_mode);
  if (g.have_in_mode) SetConsoleMode(g.in, InputModeToRestore(g.in_mode));
}

BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ++g.breaks;
      SetEvent(g.break_event);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The window or the session is going, and the process with it once this returns (or
      // after Windows' 5 seconds): the main thread gets the break and the time to end as
      // after Ctrl-Break, which removes a removal's temporary list. Its exit ends this
      // thread too.
      g.gone = true;
      ++g.breaks;
      SetEvent(g.break_event);
      ::Sleep(4000);
      return TRUE;
    default:
      return FALSE;
  }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  GiveBack();
  return g.old_filter != nullptr ? g.old_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void RestoreAtExit() {
  GiveBack();
}

}  // namespace

Win32ConsoleDevice::Win32ConsoleDevice(HANDLE in, HANDLE out) : in_(in), out_(out) {
  g.in = in;
  g.out = out;
  g.gone = false;
  g.breaks = 0;
  g.resized = false;
  if (g.break_event == nullptr) g.break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g.have_in_mode = GetConsoleMode(in, &g.in_mode) != 0;
  g.have_out_mode = GetConsoleMode(out, &g.out_mode) != 0;
  g.have_cursor = GetConsoleCursorInfo(out, &g.cursor) != 0;
  g.have_info = GetConsoleScreenBufferInfo(out, &g.info) != 0;

  // A program started in a new process group, or by one that ignores Ctrl-C, inherits the
  // console's ignoring of it; the PC's Ctrl-Break always works.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnControl, TRUE);
  g.old_filter = SetUnhandledExceptionFilter(OnCrash);
  if (!g_atexit_registered) {
    std::atexit(RestoreAtExit);
    g_atexit_registered = true;
  }
  g.active = true;
  if (g.have_in_mode) {
    // Single key events, no echo; Ctrl-C goes to the control handler; size changes come as
    // events. Mouse and terminal-sequence input would only get in the way of the keys, and
    // QuickEdit would let a click stop the program.
    DWORD mode = g.in_mode;
    mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                ENABLE_VIRTUAL_TERMINAL_INPUT | kExtendedInputModes);
    mode |= ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
    SetConsoleMode(in, mode);
  }
  if (g.have_info) {
    const COORD want{kColumns, kRows};
    const SMALL_RECT& w = g.info.srWindow;
    if (g.info.dwSize.X != want.X || g.info.dwSize.Y != want.Y || w.Left != 0 || w.Top != 0 ||
        Width(w) != kColumns || Height(w) != kRows) {
      // A buffer cannot be smaller than its window: the window shrinks first.
      SMALL_RECT fit{0, 0, static_cast<SHORT>(std::min(Width(w), kColumns) - 1),
                     static_cast<SHORT>(std::min(Height(w), kRows) - 1)};
      SetConsoleWindowInfo(out, TRUE, &fit);
      SetConsoleScreenBufferSize(out, want);
      const COORD largest = GetLargestConsoleWindowSize(out);
      SMALL_RECT full{0, 0, kColumns - 1, kRows - 1};
      if (largest.X > 0 && largest.X < kColumns) full.Right = static_cast<SHORT>(largest.X - 1);
      if (largest.Y > 0 && largest.Y < kRows) full.Bottom = static_cast<SHORT>(largest.Y - 1);
      SetConsoleWindowInfo(out, TRUE, &full);
      CONSOLE_SCREEN_BUFFER_INFO now{};
      if (GetConsoleScreenBufferInfo(out, &now)) {
        g.resized = now.dwSize.X != g.info.dwSize.X || now.dwSize.Y != g.info.dwSize.Y ||
                    now.srWindow.Left != w.Left || now.srWindow.Top != w.Top ||
                    now.srWindow.Right != w.Right || now.srWindow.Bottom != w.Bottom;
      }
    }
  }
  Measure();
}

Win32ConsoleDevice::~Win32ConsoleDevice() {
  Restore();
  SetConsoleCtrlHandler(OnControl, FALSE);
  SetUnhandledExceptionFilter(g.old_filter);
}

void Win32ConsoleDevice::Restore() noexcept {
  GiveBack();
}

void Win32ConsoleDevice::WriteDirect(std::string_view bytes) noexcept {
  if (g.gone) return;
  try {
    const std::wstring wide = Cp437ToWide(bytes);
    DWORD done = 0;
    if (WriteConsoleW(out_, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr)) return;
  } catch (...) {
    // Out of memory: the bytes as they are, below.
  }
  DWORD done = 0;
  WriteFile(out_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
}

void Win32ConsoleDevice::Measure() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out_, &info)) return;
  view_.left = info.srWindow.Left;
  view_.top = info.srWindow.Top;
  view_.columns = std::clamp(Width(info.srWindow), 1, kColumns);
  view_.rows = std::clamp(Height(info.srWindow), 1, kRows);
  shown_.clear();
  shown_shape_ = 0xFFFF;
  shown_col_ = shown_row_ = -1;
}

void Win32ConsoleDevice::Present(const Screen& screen) {
  last_screen_ = screen;
  have_screen_ = true;
  // Once given back (after a break's last frame) the console is the shell's again.
  if (g.gone || !g.active) return;
  Draw(screen);
}

void Win32ConsoleDevice::PresentLast(const Screen& screen) {
  Present(screen);
  Restore();
}

void Win32ConsoleDevice::Draw(const Screen& screen) {
  const int cols = view_.columns;
  const int rows = view_.rows;
  const int top_row = ViewTopRow(screen.cursor_row, rows);
  if (top_row != view_top_row_) shown_.clear();
  view_top_row_ = top_row;
  const bool all = shown_.empty();
  if (all) shown_.assign(static_cast<std::size_t>(cols * rows), Cell{});

  // One write per frame: the rectangle that holds every changed cell.
  int min_c = cols, max_c = -1, min_r = rows, max_r = -1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (all || screen.at(c + 1, top_row + r) != shown_[r * cols + c]) {
        min_c = std::min(min_c, c);
        max_c = std::max(max_c, c);
        min_r = std::min(min_r, r);
        max_r = std::max(max_r, r);
      }
    }
  }
  if (max_r >= 0) {
    const int w = max_c - min_c + 1;
    const int h = max_r - min_r + 1;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(w * h));
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        const Cell& cell = screen.at(min_c + c + 1, top_row + min_r + r);
        CHAR_INFO& ci = cells[r * w + c];
        ci.Char.UnicodeChar = static_cast<WCHAR>(Cp437Glyph(cell.ch));
        ci.Attributes = cell.attr;
        shown_[(min_r + r) * cols + min_c + c] = cell;
      }
    }
    SMALL_RECT region{static_cast<SHORT>(view_.left + min_c), static_cast<SHORT>(view_.top + min_r),
                      static_cast<SHORT>(view_.left + max_c),
                      static_cast<SHORT>(view_.top + max_r)};
    WriteConsoleOutputW(out_, cells.data(), COORD{static_cast<SHORT>(w), static_cast<SHORT>(h)},
                        COORD{0, 0}, &region);
  }

  if (screen.cursor_shape != shown_shape_) {
    const unsigned percent = CursorPercent(screen.cursor_shape);
    CONSOLE_CURSOR_INFO ci{};
    ci.dwSize = percent == 0 ? 25 : percent;
    ci.bVisible = percent == 0 ? FALSE : TRUE;
    SetConsoleCursorInfo(out_, &ci);
    shown_shape_ = screen.cursor_shape;
  }
  // A cursor right of a narrow window stands in its last column.
  const int col = std::min(screen.cursor_col, cols) - 1;
  const int row = screen.cursor_row - top_row;
  if (col != shown_col_ || row != shown_row_) {
    SetConsoleCursorPosition(
        out_, COORD{static_cast<SHORT>(view_.left + col), static_cast<SHORT>(view_.top + row)});
    shown_col_ = col;
    shown_row_ = row;
  }
}

void Win32ConsoleDevice::Pump() {
  NoteLook(static_cast<std::int64_t>(GetTickCount64()));
  std::vector<KeyInput> read;
  ReadEvents(read);
  // One read for the keyboard buffer however many reads of the console's events it took:
  // keys dropped past its bound ring the bell once.
  for (int bells = keys_.PutRead(read); bells > 0; --bells) Bell();
}

void Win32ConsoleDevice::ReadEvents(std::vector<KeyInput>& read) {
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(in_, &waiting)) {
      // The console went away under us: the PC way to end is the Ctrl-Break.
      if (!g.gone.exchange(true)) read.push_back({KeyInput::kBreak});
      return;
    }
    if (waiting == 0) return;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(in_, records, std::min<DWORD>(waiting, 64), &got)) {
      if (!g.gone.exchange(true)) read.push_back({KeyInput::kBreak});
      return;
    }
    bool resized = false;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
      if (r.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      translator_.Translate(
          ConsoleKeyEvent{k.bKeyDown != 0, k.wRepeatCount, k.wVirtualKeyCode, k.wVirtualScanCode,
                          static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState},
          read);
    }
    if (resized && !g.gone && g.active) {
      Measure();
      if (have_screen_) Draw(last_screen_);
    }
  }
}

unsigned long Win32ConsoleDevice::BreaksFromOutside() const {
  return g.breaks.load();
}

std::int64_t Win32ConsoleDevice::LookClockMs() const {
  return static_cast<std::int64_t>(GetTickCount64());
}

void Win32ConsoleDevice::Bell() {
  RingBell();
}

void Win32ConsoleDevice::ToneOn(unsigned hz) {
  // Beep takes 37 Hz to 32767 Hz.
  tone_hz_ = std::clamp(hz, 37u, 32767u);
}

void Win32ConsoleDevice::ToneOff() {
  tone_hz_ = 0;
}

void Win32ConsoleDevice::Sleep(unsigned ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  if (tone_hz_ != 0) win32_system_calls.Beep(tone_hz_, ms);
  // Beep may come back early (no speaker); the wait still lasts its time, or until a break.
  for (;;) {
    ResetEvent(g.break_event);
    if (BreakPending()) break;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) break;
    WaitForSingleObject(g.break_event, static_cast<DWORD>(end - now));
  }
  // Keys typed meanwhile are taken in, as a look for them would have.
  Pump();
}

bool Win32ConsoleDevice::PauseUnlessBreak(unsigned ms) {
  Sleep(ms);
  return !BreakPending();
}

void Win32ConsoleDevice::WaitForInput() {
  ResetEvent(g.break_event);
  Pump();
  if (!keys_.empty() || BreakPending()) return;
  HANDLE handles[2] = {in_, g.break_event};
  if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_FAILED) {
    if (!g.gone.exchange(true)) keys_.PutBreak();
  }
}

}  // namespace duskmire
