// Console key events as PC keys: a table of {event -> codes}, one comment per row.
#include "platform/win32/console_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/pc_keys.h"
#include "platform/win32/windows_api.h"

namespace duskmire {
namespace {

// These bits fill the control field of a ConsoleKeyEvent, with the values Windows puts in
// dwControlKeyState. Ctrl and Alt are the left-hand ones here; the right Alt appears only inside
// kAltGr.
constexpr std::uint32_t kShift = SHIFT_PRESSED;
constexpr std::uint32_t kCtrl = LEFT_CTRL_PRESSED;
constexpr std::uint32_t kAlt = LEFT_ALT_PRESSED;
// Windows reports AltGr as right Alt together with left Ctrl, so it has to be told from a real
// Ctrl+Alt: AltGr+Q must type '@', while left Ctrl with left Alt on Right gives the Ctrl+Right
// code.
constexpr std::uint32_t kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

// Builds the outcome for a key that has a character: the code is set and the scan stays 0.
KeyInput K(std::uint8_t code, std::uint8_t scan = 0) {
  return KeyInput{KeyInput::kKey, Key{code, scan}};
}
// Builds the outcome for an extended key, which the PC reports as code 0 followed by a scan code.
// The same number means different keys in the two bytes: K(30) is Ctrl+6, X(30) is Alt+A. Function
// keys count up from the first of their set, so Ctrl+F5 is 94 + 4 = 98.
KeyInput X(std::uint8_t scan) {
  return K(0, scan);
}
// Break and bell are outcomes without a key. The tests compare the key as well as the kind, so the
// translator must leave both key bytes at 0 for them.
const KeyInput kBreak{KeyInput::kBreak, Key{}};
const KeyInput kBell{KeyInput::kBell, Key{}};

// One event and what a translator with no earlier events must make of it. A row that needs
// history, such as a number typed with Alt held, belongs in the sequence test at the end instead.
struct Row {
  const char* what;
  ConsoleKeyEvent event;
  // The outcomes in order, one per repeat: 'b' with a repeat count of 3 wants three entries. An
  // empty list means the event must give nothing at all, not even a bell.
  std::vector<KeyInput> want;
};

// {down, repeat, vk, scan, ch, control}
const Row kRows[] = {
    {"a letter", {true, 1, 'A', 0x1E, u'a', 0}, {K('a')}},
    {"Shift gives the capital", {true, 1, 'A', 0x1E, u'A', kShift}, {K('A')}},
    {"a held key repeats", {true, 3, 'B', 0x30, u'b', 0}, {K('b'), K('b'), K('b')}},
    {"a key going up gives nothing", {false, 1, 'A', 0x1E, u'a', 0}, {}},
    {"a digit", {true, 1, '7', 0x08, u'7', 0}, {K('7')}},
    {"the keypad's digit with NumLock", {true, 1, VK_NUMPAD7, 0x47, u'7', NUMLOCK_ON}, {K('7')}},
    {"a code page 437 letter", {true, 1, 0, 0, u'\u00e9', 0}, {K(0x82)}},
    {"a box-drawing character pasted", {true, 1, 0, 0, u'\u2554', 0}, {K(0xC9)}},
    {"a character the code page lacks rings", {true, 1, 0, 0, u'\u4e2d', 0}, {kBell}},
    {"the two halves of an emoji ring once", {true, 1, 0, 0, u'\xd83d', 0}, {kBell}},
    {"the second half gives nothing", {true, 1, 0, 0, u'\xde00', 0}, {}},
    {"Enter", {true, 1, VK_RETURN, 0x1C, u'\r', 0}, {K(pc::kEnter)}},
    {"Ctrl+Enter is the line feed", {true, 1, VK_RETURN, 0x1C, u'\n', kCtrl}, {K(10)}},
    {"Alt+Enter", {true, 1, VK_RETURN, 0x1C, 0, kAlt}, {X(pc::kScanAltEnter)}},
    {"Alt with the keypad's Enter",
     {true, 1, VK_RETURN, 0x1C, 0, kAlt | ENHANCED_KEY},
     {X(pc::kScanAltKeypadEnter)}},
    {"Esc with its character", {true, 1, VK_ESCAPE, 0x01, u'\x1b', 0}, {K(pc::kEsc)}},
    {"Esc without a character is still Esc", {true, 1, VK_ESCAPE, 0x01, 0, 0}, {K(pc::kEsc)}},
    {"Alt+Esc", {true, 1, VK_ESCAPE, 0x01, 0, kAlt}, {X(1)}},
    {"Backspace", {true, 1, VK_BACK, 0x0E, u'\b', 0}, {K(pc::kBackspace)}},
    {"Ctrl+Backspace is DEL", {true, 1, VK_BACK, 0x0E, 0x7F, kCtrl}, {K(127)}},
    {"Alt+Backspace", {true, 1, VK_BACK, 0x0E, 0, kAlt}, {X(pc::kScanAltBackspace)}},
    {"Tab", {true, 1, VK_TAB, 0x0F, u'\t', 0}, {K(pc::kTab)}},
    {"Shift+Tab", {true, 1, VK_TAB, 0x0F, u'\t', kShift}, {X(pc::kScanShiftTab)}},
    {"Ctrl+Tab", {true, 1, VK_TAB, 0x0F, 0, kCtrl}, {X(148)}},
    {"Up", {true, 1, VK_UP, 0x48, 0, 0}, {X(pc::kScanUp)}},
    {"Shift+Left keeps the plain code", {true, 1, VK_LEFT, 0x4B, 0, kShift}, {X(pc::kScanLeft)}},
    {"Ctrl+Left", {true, 1, VK_LEFT, 0x4B, 0, kCtrl}, {X(pc::kScanCtrlLeft)}},
    {"Alt+Right", {true, 1, VK_RIGHT, 0x4D, 0, kAlt}, {X(pc::kScanAltRight)}},
    {"Ctrl wins over Alt", {true, 1, VK_RIGHT, 0x4D, 0, kCtrl | kAlt}, {X(pc::kScanCtrlRight)}},
    {"Home without the enhanced flag", {true, 1, VK_HOME, 0x47, 0, 0}, {X(pc::kScanHome)}},
    {"grey End", {true, 1, VK_END, 0x4F, 0, ENHANCED_KEY}, {X(pc::kScanEnd)}},
    {"Ctrl+Home", {true, 1, VK_HOME, 0x47, 0, kCtrl}, {X(pc::kScanCtrlHome)}},
    {"PgDn", {true, 1, VK_NEXT, 0x51, 0, 0}, {X(pc::kScanPgDn)}},
    {"Ins", {true, 1, VK_INSERT, 0x52, 0, 0}, {X(pc::kScanIns)}},
    {"Del", {true, 1, VK_DELETE, 0x53, 0, 0}, {X(pc::kScanDel)}},
    {"Ctrl+Del", {true, 1, VK_DELETE, 0x53, 0, kCtrl}, {X(pc::kScanCtrlDel)}},
    {"F1", {true, 1, VK_F1, 0x3B, 0, 0}, {X(59)}},
    {"F10", {true, 1, VK_F10, 0x44, 0, 0}, {X(68)}},
    {"Shift+F1", {true, 1, VK_F1, 0x3B, 0, kShift}, {X(84)}},
    {"Ctrl+F5", {true, 1, VK_F5, 0x3F, 0, kCtrl}, {X(98)}},
    {"Alt+F10", {true, 1, VK_F10, 0x44, 0, kAlt}, {X(113)}},
    {"F11", {true, 1, VK_F11, 0x57, 0, 0}, {X(pc::kScanF11)}},
    {"Alt+F12", {true, 1, VK_F12, 0x58, 0, kAlt}, {X(pc::kScanAltF12)}},
    {"F13 has no PC key", {true, 1, VK_F13, 0x64, 0, 0}, {}},
    {"Ctrl+A", {true, 1, 'A', 0x1E, u'\x01', kCtrl}, {K(1)}},
    {"Ctrl+Y, the editor's clear", {true, 1, 'Y', 0x15, u'\x19', kCtrl}, {K(pc::kCtrlY)}},
    {"Ctrl+Z without its character", {true, 1, 'Z', 0x2C, 0, kCtrl}, {K(26)}},
    {"Ctrl+C as a key event is a break", {true, 1, 'C', 0x2E, u'\x03', kCtrl}, {kBreak}},
    {"Ctrl+Break", {true, 1, VK_CANCEL, 0x46, 0, kCtrl}, {kBreak}},
    {"Ctrl+2 is the NUL key", {true, 1, '2', 0x03, 0, kCtrl}, {X(pc::kScanCtrl2)}},
    {"Ctrl+6", {true, 1, '6', 0x07, 0, kCtrl}, {K(30)}},
    {"Ctrl+- ", {true, 1, VK_OEM_MINUS, 0x0C, 0, kCtrl}, {K(31)}},
    {"Ctrl+[", {true, 1, VK_OEM_4, 0x1A, u'\x1b', kCtrl}, {K(27)}},
    {"Ctrl with a key that has no Ctrl form", {true, 1, VK_OEM_1, 0x27, 0, kCtrl}, {}},
    {"Ctrl+keypad *", {true, 1, VK_MULTIPLY, 0x37, 0, kCtrl}, {X(150)}},
    {"Alt+A", {true, 1, 'A', 0x1E, u'a', kAlt}, {X(30)}},
    {"Alt+Q by its scan code", {true, 1, 'Q', 0x10, u'q', kAlt}, {X(16)}},
    {"Alt+Z without a scan code", {true, 1, 'Z', 0, u'z', kAlt}, {X(44)}},
    {"Alt+1", {true, 1, '1', 0x02, u'1', kAlt}, {X(pc::kScanAlt1)}},
    {"Alt+0", {true, 1, '0', 0x0B, u'0', kAlt}, {X(pc::kScanAlt0)}},
    {"Alt+=", {true, 1, VK_OEM_PLUS, 0x0D, u'=', kAlt}, {X(pc::kScanAltEquals)}},
    {"Alt+- without a scan code", {true, 1, VK_OEM_MINUS, 0, u'-', kAlt}, {X(pc::kScanAltMinus)}},
    {"Alt+[", {true, 1, VK_OEM_4, 0x1A, u'[', kAlt}, {X(pc::kScanAltLeftBracket)}},
    {"Alt+\\", {true, 1, VK_OEM_5, 0x2B, u'\\', kAlt}, {X(pc::kScanAltBackslash)}},
    {"Alt+/", {true, 1, VK_OEM_2, 0x35, u'/', kAlt}, {X(pc::kScanAltSlash)}},
    {"Alt+keypad +", {true, 1, VK_ADD, 0x4E, u'+', kAlt}, {X(pc::kScanAltKeypadPlus)}},
    {"Alt+Space is the space", {true, 1, VK_SPACE, 0x39, u' ', kAlt}, {K(' ')}},
    {"Alt with a keypad digit composes", {true, 1, VK_NUMPAD1, 0x4F, 0, kAlt}, {}},
    {"the composed character comes with Alt's release",
     {false, 1, VK_MENU, 0x38, u'\u00fc', 0},
     {K(0x81)}},
    {"AltGr types its character", {true, 1, 'Q', 0x10, u'@', kAltGr}, {K('@')}},
    {"AltGr with the euro sign, which the code page lacks",
     {true, 1, 'E', 0x12, u'\u20ac', kAltGr},
     {kBell}},
    {"Shift alone", {true, 1, VK_SHIFT, 0x2A, 0, kShift}, {}},
    {"Ctrl alone", {true, 1, VK_CONTROL, 0x1D, 0, kCtrl}, {}},
    {"Alt alone", {true, 1, VK_MENU, 0x38, 0, kAlt}, {}},
    {"Caps Lock", {true, 1, VK_CAPITAL, 0x3A, 0, CAPSLOCK_ON}, {}},
    {"the Windows key", {true, 1, VK_LWIN, 0x5B, 0, 0}, {}},
    {"the keypad's 5 without NumLock", {true, 1, VK_CLEAR, 0x4C, 0, 0}, {}},
};

TEST(ConsoleKeysTest, EventsGiveThePcCodes) {
  for (const Row& row : kRows) {
    std::vector<KeyInput> got;
    // A new translator for each row keeps state from leaking between rows, so they can be
    // reordered freely. It also means the second half of the emoji is tested without its first
    // half and must still be silent.
    ConsoleKeyTranslator().Translate(row.event, got);
    // The sizes must agree before the loop indexes row.want. A mismatch ends the whole test, so
    // the rows after it are not run.
    ASSERT_EQ(got.size(), row.want.size()) << row.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Kind, code and scan are compared one at a time so that a failure shows which of them
      // differs.
      EXPECT_EQ(got[i].kind, row.want[i].kind) << row.what << ", outcome " << i;
      EXPECT_EQ(got[i].key.code, row.want[i].key.code) << row.what << ", outcome " << i;
      EXPECT_EQ(got[i].key.scan, row.want[i].key.scan) << row.what << ", outcome " << i;
    }
  }
}

// Every printable character of the code page, typed, comes back as its own code.
TEST(ConsoleKeysTest, EveryPrintableCodeRoundTrips) {
  // The range starts after the control codes and stops before FFh, the no-break space. 7Fh lies
  // inside it and must come back as 127 like the rest.
  for (int code = 0x20; code <= 0xFE; ++code) {
    wchar_t unit = 0;
    const char byte = static_cast<char>(code);
    // Windows' own conversion supplies the character, one UTF-16 unit per byte, so the expected
    // value does not rest on this program's tables. For 82h it gives U+00E9, which must translate
    // back to K(0x82).
    ASSERT_EQ(MultiByteToWideChar(437, 0, &byte, 1, &unit, 1), 1);
    std::vector<KeyInput> got;
    // With virtual key and scan code both 0, as for pasted text, the translator has only the
    // character to go by.
    ConsoleKeyTranslator().Translate({true, 1, 0, 0, static_cast<char16_t>(unit), 0}, got);
    ASSERT_EQ(got.size(), 1u) << code;
    EXPECT_EQ(got[0], K(static_cast<std::uint8_t>(code))) << code;
  }
}

// The keypad's digits by place, NumLock on (VK_NUMPAD) or off (the cursor keys), never the
// grey keys.
TEST(ConsoleKeysTest, KeypadDigitsByPlace) {
  struct Case {
    const char* what;
    std::uint16_t scan, vk;
    bool enhanced;
    // Optional because 0 is a real digit, the Ins key's, and must stay distinct from a key that is
    // no digit.
    std::optional<std::uint8_t> digit;
  };
  // The scan code gives the place: 47h to 49h are 7 to 9, 4Bh to 4Dh are 4 to 6, 4Fh to 51h are 1
  // to 3, and 52h is 0. The enhanced flag rules a key out even when its scan code matches. Without
  // a scan code only the VK_NUMPAD codes still tell the place.
  const Case cases[] = {
      {"7, NumLock on", 0x47, VK_NUMPAD7, false, 7},
      {"7 as Home, NumLock off", 0x47, VK_HOME, false, 7},
      {"8 as Up", 0x48, VK_UP, false, 8},
      {"9 as PgUp", 0x49, VK_PRIOR, false, 9},
      {"the keypad's - is no digit", 0x4A, VK_SUBTRACT, false, std::nullopt},
      {"4 as Left", 0x4B, VK_LEFT, false, 4},
      {"5 as Clear", 0x4C, VK_CLEAR, false, 5},
      {"6 as Right", 0x4D, VK_RIGHT, false, 6},
      {"the keypad's + is no digit", 0x4E, VK_ADD, false, std::nullopt},
      {"1 as End", 0x4F, VK_END, false, 1},
      {"2 as Down", 0x50, VK_DOWN, false, 2},
      {"3 as PgDn", 0x51, VK_NEXT, false, 3},
      {"0 as Ins", 0x52, VK_INSERT, false, 0},
      {"the keypad's . is no digit", 0x53, VK_DELETE, false, std::nullopt},
      {"the grey Home", 0x47, VK_HOME, true, std::nullopt},
      {"the grey Ins", 0x52, VK_INSERT, true, std::nullopt},
      {"the digit row's 7", 0x08, '7', false, std::nullopt},
      {"no scan code: VK_NUMPAD3", 0, VK_NUMPAD3, false, 3},
      {"no scan code: Home says nothing of its place", 0, VK_HOME, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeypadDigit(c.scan, c.vk, c.enhanced), c.digit) << c.what;
  }
}

// Event sequences through one translator: Alt pressed, keypad keys, Alt let go.
TEST(ConsoleKeysTest, AltKeypadNumbersGiveOneCharacter) {
  const ConsoleKeyEvent alt_down{true, 1, VK_MENU, 0x38, 0, kAlt};
  // The control state is 0 because Alt is already up in its own release event. The argument is the
  // character the console composed itself, which counts only when no keypad digit was typed.
  auto alt_up = [](char16_t ch) { return ConsoleKeyEvent{false, 1, VK_MENU, 0x38, ch, 0}; };
  // Alt's bit is set on each keypad press; the last argument adds NumLock, the enhanced flag or
  // Ctrl.
  auto pad = [](std::uint16_t vk, std::uint16_t scan, std::uint32_t more = 0) {
    return ConsoleKeyEvent{true, 1, vk, scan, 0, kAlt | more};
  };
  // A keypad key going up must neither add a digit nor end the number: 1, its release, 3 and 0
  // still make 130.
  auto pad_up = [](std::uint16_t vk, std::uint16_t scan) {
    return ConsoleKeyEvent{false, 1, vk, scan, 0, kAlt};
  };
  struct Case {
    const char* what;
    std::vector<ConsoleKeyEvent> events;
    // What the whole sequence gives, whichever event caused each entry.
    std::vector<KeyInput> want;
  };
  // Digits build a decimal number that is reduced modulo 256 when Alt goes up: 8 4 2 is 842, less
  // 768 is 74, and 2 5 6 comes to 0, which gives nothing. The case with a leading 0 separates the
  // two possible sources: the typed number is 233, while the console's U+00E9 would be 130 in code
  // page 437. When X interrupts, the 6 before it is dropped, and the 6 5 after it starts afresh as
  // 65.
  const Case cases[] = {
      {"NumLock on: 1 3 0, the console's own character ignored",
       {alt_down, pad(VK_NUMPAD1, 0x4F, NUMLOCK_ON), pad_up(VK_NUMPAD1, 0x4F),
        pad(VK_NUMPAD3, 0x51, NUMLOCK_ON), pad(VK_NUMPAD0, 0x52, NUMLOCK_ON), alt_up(u'\u00e9')},
       {K(130)}},
      {"NumLock off: the same keys as End PgDn Ins",
       {alt_down, pad(VK_END, 0x4F), pad_up(VK_END, 0x4F), pad(VK_NEXT, 0x51), pad(VK_INSERT, 0x52),
        alt_up(0)},
       {K(130)}},
      {"Alt held down repeats, and the number goes on",
       {alt_down, pad(VK_HOME, 0x47), alt_down, pad(VK_NUMPAD2, 0x50), alt_up(0)},
       {K(72)}},
      {"the PC's code, not the ANSI one, after a leading 0",
       {alt_down, pad(VK_NUMPAD0, 0x52), pad(VK_NUMPAD2, 0x50), pad(VK_NUMPAD3, 0x51),
        pad(VK_NUMPAD3, 0x51), alt_up(u'\u00e9')},
       {K(233)}},
      {"modulo 256",
       {alt_down, pad(VK_UP, 0x48), pad(VK_LEFT, 0x4B), pad(VK_DOWN, 0x50), alt_up(0)},
       {K(842 % 256)}},
      {"a held keypad key adds a digit per repeat",
       {alt_down, ConsoleKeyEvent{true, 3, VK_NUMPAD1, 0x4F, 0, kAlt}, alt_up(0)},
       {K(111)}},
      {"0 gives nothing", {alt_down, pad(VK_INSERT, 0x52), alt_up(0)}, {}},
      {"256 is 0: nothing",
       {alt_down, pad(VK_NEXT, 0x50), pad(VK_CLEAR, 0x4C), pad(VK_RIGHT, 0x4D), alt_up(0)},
       {}},
      {"the grey arrows are Alt's own keys",
       {alt_down, pad(VK_UP, 0x48, ENHANCED_KEY), alt_up(0)},
       {X(pc::kScanAltUp)}},
      {"another key ends the number and acts as itself",
       {alt_down, pad(VK_NUMPAD6, 0x4D), ConsoleKeyEvent{true, 1, 'X', 0x2D, u'x', kAlt},
        pad(VK_NUMPAD6, 0x4D), pad(VK_NUMPAD5, 0x4C), alt_up(0)},
       {X(45), K(65)}},
      {"without a keypad digit the console's character is taken",
       {alt_down, alt_up(u'\u00fc')},
       {K(0x81)}},
      {"a release whose press was not seen gives the console's character",
       {alt_up(u'\u00fc')},
       {K(0x81)}},
      {"Alt only as a state (a terminal's Alt+Home) is Alt+Home",
       {pad(VK_HOME, 0x47), pad_up(VK_HOME, 0x47)},
       {X(pc::kScanAltHome)}},
      {"Alt let go unseen: the keypad key is itself again",
       {alt_down, ConsoleKeyEvent{true, 1, VK_NUMPAD4, 0x4B, u'4', NUMLOCK_ON}, alt_up(0)},
       {K('4')}},
      {"Ctrl+Alt with the keypad is no number",
       {alt_down, pad(VK_HOME, 0x47, LEFT_CTRL_PRESSED), alt_up(0)},
       {X(pc::kScanCtrlHome)}},
  };
  for (const Case& c : cases) {
    // One translator lives through the whole case, since the pressed Alt and the digits so far
    // must carry over from event to event.
    ConsoleKeyTranslator translator;
    std::vector<KeyInput> got;
    // Translate appends to the list and does not clear it, so outcomes of separate events collect
    // here in order, as X(45) and then K(65) do.
    for (const ConsoleKeyEvent& e : c.events) translator.Translate(e, got);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], c.want[i]) << c.what << ", key " << i;
    }
  }
}

}  // namespace
}  // namespace duskmire
