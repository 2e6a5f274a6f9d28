// The console device on a real Win32 console (the one wine makes on a pseudo-terminal, or
// Windows' own): what the buffer holds after a frame, cell by cell with attributes; the
// cursor; key events written into the input buffer and the keys they give; the small
// window's view; the give-back. Frames go to a screen buffer of the test's own, so the
// console's visible one (and the test's output) stays untouched.
#include "platform/win32/console_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/pc_keys.h"
#include "console/keyboard_buffer.h"
#include "platform/win32/console_cp437.h"
#include "platform/win32/system_calls.h"

namespace duskmire {
namespace {

INPUT_RECORD KeyRecord(WORD vk, WORD scan, wchar_t ch, DWORD control = 0, bool down = true) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.wVirtualScanCode = scan;
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  r.Event.KeyEvent.dwControlKeyState = control;
  return r;
}

class ConsoleDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &mode)) << "the tests need a console on standard input";
    FlushConsoleInputBuffer(in_);
    buffer_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(buffer_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    FlushConsoleInputBuffer(in_);
    CloseHandle(buffer_);
  }

  void Send(std::initializer_list<INPUT_RECORD> records) {
    std::vector<INPUT_RECORD> v(records);
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in_, v.data(), static_cast<DWORD>(v.size()), &written));
    ASSERT_EQ(written, v.size());
  }

  // The cell of the console buffer at 0-based (x, y).
  CHAR_INFO CellAt(int x, int y) {
    CHAR_INFO c{};
    SMALL_RECT r{static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x),
                 static_cast<SHORT>(y)};
    EXPECT_TRUE(ReadConsoleOutputW(buffer_, &c, COORD{1, 1}, COORD{0, 0}, &r));
    return c;
  }
  // Empty when buffer row `y` from column `x` shows `text` (code page 437) in `attr`.
  std::string CheckRow(int x, int y, std::string_view text, WORD attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      CHAR_INFO c = CellAt(x + static_cast<int>(i), y);
      const auto want = Cp437Glyph(static_cast<std::uint8_t>(text[i]));
      if (static_cast<char16_t>(c.Char.UnicodeChar) != want || c.Attributes != attr) {
        return "cell " + std::to_string(x + i) + "," + std::to_string(y) + ": U+" +
               std::to_string(c.Char.UnicodeChar) + "/" + std::to_string(c.Attributes) +
               ", want U+" + std::to_string(want) + "/" + std::to_string(attr);
      }
    }
    return "";
  }

  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
};

Screen Filled(std::uint8_t ch, std::uint8_t attr) {
  Screen s;
  s.cells.fill(Cell{ch, attr});
  return s;
}

void Put(Screen& s, int col, int row, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    s.at(col + static_cast<int>(i), row) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

TEST_F(ConsoleDeviceTest, FramesLandInTheBufferCellByCell) {
  Win32ConsoleDevice device(in_, buffer_);
  const auto& v = device.view();
  Screen s = Filled(' ', 0x02);
  Put(s, 3, 1, "Duskmire - Installation", 0x0F);
  Put(s, 1, 2, "\xC9\xCD\xBB\x01\x7F\xB0\xDB", 0x1F);  // box drawing, smiley, house, shades
  Put(s, 28, 3, "BLINK", 0x9E);                        // bit 7 as it is
  Put(s, 80, 25, "Z", 0x4E);
  s.cursor_col = 31;
  s.cursor_row = 3;
  device.Present(s);
  EXPECT_EQ(CheckRow(v.left + 2, v.top, "Duskmire - Installation", 0x0F), "");
  EXPECT_EQ(CheckRow(v.left, v.top + 1, "\xC9\xCD\xBB\x01\x7F\xB0\xDB", 0x1F), "");
  EXPECT_EQ(CheckRow(v.left + 27, v.top + 2, "BLINK", 0x9E), "");
  EXPECT_EQ(CheckRow(v.left + 40, v.top + 10, "    ", 0x02), "");
  if (v.rows == kRows && v.columns == kColumns) {
    EXPECT_EQ(CheckRow(v.left + 79, v.top + 24, "Z", 0x4E), "");
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &info));
  EXPECT_EQ(info.dwCursorPosition.X, v.left + 30);
  EXPECT_EQ(info.dwCursorPosition.Y, v.top + 2);

  // Only changed cells are written: a cell the device did not draw since stays as it is.
  CHAR_INFO mark{};
  mark.Char.UnicodeChar = L'#';
  mark.Attributes = 0x70;
  SMALL_RECT at{static_cast<SHORT>(v.left + 60), static_cast<SHORT>(v.top + 20),
                static_cast<SHORT>(v.left + 60), static_cast<SHORT>(v.top + 20)};
  ASSERT_TRUE(WriteConsoleOutputW(buffer_, &mark, COORD{1, 1}, COORD{0, 0}, &at));
  Put(s, 3, 1, "d", 0x0A);
  device.Present(s);
  EXPECT_EQ(CheckRow(v.left + 2, v.top, "d", 0x0A), "");
  EXPECT_EQ(CheckRow(v.left + 3, v.top, "uskmire", 0x0F), "");
  EXPECT_EQ(CellAt(v.left + 60, v.top + 20).Char.UnicodeChar, L'#');
}

TEST_F(ConsoleDeviceTest, CursorShapeIsTheCursorSize) {
  Win32ConsoleDevice device(in_, buffer_);
  struct Case {
    std::uint16_t shape;
    DWORD size;
    BOOL visible;
  };
  const Case cases[] = {{0x0006, 88, TRUE}, {0x0506, 25, TRUE}, {0x2607, 25, FALSE}};
  Screen s;
  for (const Case& c : cases) {
    s.cursor_shape = c.shape;
    device.Present(s);
    CONSOLE_CURSOR_INFO ci{};
    ASSERT_TRUE(GetConsoleCursorInfo(buffer_, &ci));
    EXPECT_EQ(ci.bVisible, c.visible) << std::hex << c.shape;
    if (c.visible) {
      EXPECT_EQ(ci.dwSize, c.size) << std::hex << c.shape;
    }
  }
}

TEST_F(ConsoleDeviceTest, KeyEventsBecomeKeys) {
  Win32ConsoleDevice device(in_, buffer_);
  EXPECT_FALSE(device.KeyAvailable());
  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  focus.Event.FocusEvent.bSetFocus = TRUE;
  Send({focus, KeyRecord('A', 0x1E, L'a'), KeyRecord('A', 0x1E, L'a', 0, false),
        KeyRecord(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), KeyRecord(VK_HOME, 0x47, 0),
        KeyRecord(VK_ESCAPE, 0x01, 0), KeyRecord(0, 0, L'\u00e9'),
        KeyRecord('X', 0x2D, L'x', LEFT_ALT_PRESSED)});
  ASSERT_TRUE(device.KeyAvailable());
  const Key want[] = {{'a', 0}, {0, pc::kScanHome}, {pc::kEsc, 0}, {0x82, 0}, {0, 45}};
  for (const Key& k : want) {
    Key got = device.TakeKey();
    EXPECT_EQ(got.code, k.code);
    EXPECT_EQ(got.scan, k.scan);
  }
  EXPECT_FALSE(device.KeyAvailable());
  EXPECT_FALSE(device.TakeBreak());
}

// The console's input buffer holds any number of events; the device keeps the PC's
// keyboard buffer over it: a paste of 255 behind 15 keys typed ahead, not one key more.
TEST_F(ConsoleDeviceTest, KeysBeyondTheKeyboardBufferAreDropped) {
  Win32ConsoleDevice device(in_, buffer_);
  constexpr std::size_t kTyped = KeyboardBuffer::kCapacity + 30;
  std::vector<INPUT_RECORD> presses;
  for (std::size_t i = 0; i < kTyped; ++i) {
    const wchar_t ch = static_cast<wchar_t>(L'a' + i % 26);
    presses.push_back(KeyRecord(static_cast<WORD>('A' + i % 26), 0x1E, ch));
    presses.push_back(KeyRecord(static_cast<WORD>('A' + i % 26), 0x1E, ch, 0, false));
  }
  DWORD written = 0;
  ASSERT_TRUE(
      WriteConsoleInputW(in_, presses.data(), static_cast<DWORD>(presses.size()), &written));
  ASSERT_EQ(written, presses.size());
  std::size_t kept = 0;
  while (device.KeyAvailable()) {
    EXPECT_EQ(device.TakeKey().code, 'a' + kept % 26) << "key " << kept;
    ++kept;
  }
  EXPECT_EQ(kept, KeyboardBuffer::kCapacity);
  EXPECT_FALSE(device.TakeBreak());
}

TEST_F(ConsoleDeviceTest, AWaitEndsWhenAKeyArrives) {
  Win32ConsoleDevice device(in_, buffer_);
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    INPUT_RECORD r = KeyRecord(VK_RETURN, 0x1C, L'\r');
    DWORD written = 0;
    WriteConsoleInputW(in_, &r, 1, &written);
  });
  device.WaitForKey();
  typist.join();
  EXPECT_EQ(device.TakeKey(), (Key{pc::kEnter, 0}));
}

TEST_F(ConsoleDeviceTest, CtrlCIsABreak) {
  Win32ConsoleDevice device(in_, buffer_);
  Send({KeyRecord('C', 0x2E, L'\x03', LEFT_CTRL_PRESSED)});
  // As a key event or through the control handler, whichever way the console sends it.
  device.WaitForKey();
  EXPECT_TRUE(device.TakeBreak());
  EXPECT_FALSE(device.TakeBreak());
  EXPECT_FALSE(device.KeyAvailable());
}

TEST_F(ConsoleDeviceTest, ToneLastsItsWait) {
  Win32ConsoleDevice device(in_, buffer_);
  const auto start = std::chrono::steady_clock::now();
  device.ToneOn(300);
  device.Sleep(30);
  device.ToneOff();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
}

TEST_F(ConsoleDeviceTest, ASmallWindowShowsTheRowsAroundTheCursor) {
  Win32ConsoleDevice device(in_, buffer_);
  // The window shrinks to 10 rows under the running program, as a user would make it.
  SMALL_RECT small{0, 0, 79, 9};
  if (!SetConsoleWindowInfo(buffer_, TRUE, &small)) GTEST_SKIP() << "the window cannot shrink";
  INPUT_RECORD resize{};
  resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
  Send({resize});
  device.KeyAvailable();
  ASSERT_EQ(device.view().rows, 10);
  Screen s = Filled(' ', 0x07);
  for (int row = 1; row <= kRows; ++row) Put(s, 1, row, "row " + std::to_string(row) + " ", 0x07);
  s.cursor_row = 8;
  device.Present(s);
  EXPECT_EQ(CheckRow(0, 0, "row 1 ", 0x07), "");
  EXPECT_EQ(CheckRow(0, 9, "row 10 ", 0x07), "");
  s.cursor_row = 20;
  s.cursor_col = 5;
  device.Present(s);
  EXPECT_EQ(CheckRow(0, 0, "row 11 ", 0x07), "");
  EXPECT_EQ(CheckRow(0, 9, "row 20 ", 0x07), "");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &info));
  EXPECT_EQ(info.dwCursorPosition.Y, 9);
  EXPECT_EQ(info.dwCursorPosition.X, 4);
}

TEST_F(ConsoleDeviceTest, RestoreGivesTheConsoleBack) {
  DWORD in_mode = 0;
  ASSERT_TRUE(GetConsoleMode(in_, &in_mode));
  CONSOLE_CURSOR_INFO cursor{};
  ASSERT_TRUE(GetConsoleCursorInfo(buffer_, &cursor));
  ASSERT_TRUE(SetConsoleTextAttribute(buffer_, 0x1E));
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &before));
  {
    Win32ConsoleDevice device(in_, buffer_);
    DWORD ours = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &ours));
    EXPECT_EQ(ours & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
    EXPECT_NE(ours & ENABLE_PROCESSED_INPUT, 0u);
    Screen s;
    s.cursor_shape = 0x0006;
    device.Present(s);
    device.Restore();
    device.Restore();  // idempotent
    DWORD after = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &after));
    EXPECT_EQ(after, in_mode);
  }
  CONSOLE_CURSOR_INFO cursor_after{};
  ASSERT_TRUE(GetConsoleCursorInfo(buffer_, &cursor_after));
  EXPECT_EQ(cursor_after.dwSize, cursor.dwSize);
  EXPECT_EQ(cursor_after.bVisible, cursor.bVisible);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &after));
  EXPECT_EQ(after.wAttributes, 0x1E);
  EXPECT_EQ(after.dwSize.X, before.dwSize.X);
  EXPECT_EQ(after.dwSize.Y, before.dwSize.Y);
}

// A program started by one that ignores Ctrl-C (a new process group, a service wrapper)
// inherits that; the device takes Ctrl-C back.
TEST_F(ConsoleDeviceTest, CtrlCInheritedAsIgnoredStillBreaks) {
  ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));
  {
    Win32ConsoleDevice device(in_, buffer_);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    // The BIOS wait ends at the break (the bound only ends a Ctrl-C that never comes).
    device.Sleep(10000);
    EXPECT_TRUE(device.TakeBreak());
  }
  SetConsoleCtrlHandler(nullptr, FALSE);
}

// QuickEdit would let a click hold the program's output, and the console's insert mode is
// not the field editor's: both are off while the device runs, and come back with the rest.
TEST_F(ConsoleDeviceTest, QuickEditAndInsertAreOffWhileRunning) {
  constexpr DWORD kExtended = ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE;
  const DWORD found = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                      ENABLE_EXTENDED_FLAGS | kExtended;
  DWORD outer = 0;
  ASSERT_TRUE(GetConsoleMode(in_, &outer));
  ASSERT_TRUE(SetConsoleMode(in_, found));
  DWORD reported = 0;
  ASSERT_TRUE(GetConsoleMode(in_, &reported));
  if ((reported & kExtended) != kExtended) {
    SetConsoleMode(in_, outer);
    GTEST_SKIP() << "this console keeps no QuickEdit or insert mode (mode " << reported << ")";
  }
  {
    Win32ConsoleDevice device(in_, buffer_);
    DWORD running = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &running));
    EXPECT_EQ(running & kExtended, 0u) << running;
    device.Restore();
    DWORD after = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &after));
    EXPECT_EQ(after & kExtended, kExtended) << after;
  }
  SetConsoleMode(in_, outer);
}

// Character 7's bell is the speaker's 800 Hz for 200 ms, which Beep spends blocked: it
// sounds on a thread of its own, and bells asked for meanwhile give one more, not one each.
// The speaker here is one that sounds until the test lets it end.
struct HeldSpeaker {
  static inline std::atomic<int> beeps{0};
  static inline HANDLE started = nullptr;  // auto-reset: one beep began
  static inline HANDLE ended = nullptr;    // auto-reset: one beep ended
  static inline HANDLE release = nullptr;  // manual: beeps may end
  static BOOL WINAPI Beep(DWORD hz, DWORD ms) {
    EXPECT_EQ(hz, 800u);
    EXPECT_EQ(ms, 200u);
    ++beeps;
    SetEvent(started);
    // A bound that only ends a hang.
    WaitForSingleObject(release, 10000);
    SetEvent(ended);
    return TRUE;
  }
};

TEST_F(ConsoleDeviceTest, TheBellNeverHoldsTheProgramUp) {
  HeldSpeaker::started = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HeldSpeaker::ended = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HeldSpeaker::release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HeldSpeaker::beeps = 0;
  const auto real_beep = win32_system_calls.Beep;
  win32_system_calls.Beep = HeldSpeaker::Beep;
  {
    Win32ConsoleDevice device(in_, buffer_);
    device.Bell();
    ASSERT_EQ(WaitForSingleObject(HeldSpeaker::started, 10000), WAIT_OBJECT_0);
    // Bell came back while its tone still sounds.
    EXPECT_EQ(WaitForSingleObject(HeldSpeaker::ended, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    for (int i = 0; i < 5; ++i) device.Bell();
    EXPECT_EQ(HeldSpeaker::beeps, 1);
    SetEvent(HeldSpeaker::release);
    ASSERT_EQ(WaitForSingleObject(HeldSpeaker::started, 10000), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(HeldSpeaker::ended, 10000), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(HeldSpeaker::ended, 10000), WAIT_OBJECT_0);
    // Five bells during one tone were one more tone. (A wrong count would come at once; the
    // moment's wait only gives it the chance.)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(HeldSpeaker::beeps, 2);
  }
  win32_system_calls.Beep = real_beep;
  CloseHandle(HeldSpeaker::started);
  CloseHandle(HeldSpeaker::ended);
  CloseHandle(HeldSpeaker::release);
}

}  // namespace
}  // namespace duskmire
