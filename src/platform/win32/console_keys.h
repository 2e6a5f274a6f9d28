// Win32 console key events as PC keys: a pure translation of what ReadConsoleInputW reports
// (virtual key, scan code, character, control-key state) into the codes the PC BIOS
// keyboard service gives, so the same event always gives the same key.
//
// What it gives (Ctrl wins over Alt over Shift when several are held, as on the PC):
//   a character key               its code-page-437 code; a character the code page lacks
//                                 gives a bell and no key
//   Ctrl with a letter, [ \ ] 6 - the control codes 1-31; Ctrl+2 is 0 then 3; Ctrl+C is a
//                                 break (the console's own Ctrl-C handling normally takes it
//                                 before it becomes an event)
//   AltGr (Ctrl+Alt) with a character  that character
//   Alt with a letter, digit or punctuation key   0 then the key's Alt scan code
//   cursor keys, Home End PgUp PgDn Ins Del, F1-F12   0 then the scan code of the form held
//                                 (plain and Shift share one; Ctrl and Alt have their own)
//   Esc 27 (Alt+Esc 0,1), Backspace 8 (Ctrl 127, Alt 0,14), Tab 9 (Shift 0,15, Ctrl 0,148,
//   Alt 0,165), Enter 13 (Ctrl 10, Alt 0,28; Alt with the keypad's Enter 0,166)
//   Ctrl+Break                    a break
//   an Alt+keypad number          the character of that number, when Alt is let go
// Key-up events, lone modifiers, lock keys and keys the PC has not give nothing. The repeat
// count of a held key gives the key that many times.
//
// The Alt+keypad number is the PC BIOS's: while Alt is held down, each of the keypad's digit
// keys, known by its place on the keyboard (its scan code), with NumLock on or off, adds a
// decimal digit; letting Alt go gives the character whose code is that number modulo 256
// (nothing for 0), one key. Any other key pressed meanwhile ends the number and acts as
// itself. The console composes the number too and reports its own character with the
// release of Alt (only with NumLock on, and from the ANSI code page after a leading 0); that
// character is not taken when the PC's number is there, so the number gives one key, and
// the code the PC gives, whatever NumLock says. A number needs Alt pressed on its own first:
// a terminal that reports Alt only as a state of the keys it types (wine on a terminal
// sends ESC [ H with Alt as Alt+Home, keypad place and all) gives its keys as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/keyboard_buffer.h"

namespace duskmire {

// One KEY_EVENT_RECORD, in the backend's own terms.
struct ConsoleKeyEvent {
  bool down = true;
  std::uint16_t repeat = 1;
  std::uint16_t vk = 0;       // virtual key code (VK_...)
  std::uint16_t scan = 0;     // the keyboard's scan code, as the console reports it
  char16_t ch = 0;            // the UTF-16 character the key types, 0 when none
  std::uint32_t control = 0;  // dwControlKeyState
};

// The digit that the keypad key at scan code `scan` adds to an Alt+keypad number: the keys
// 7 8 9 / 4 5 6 / 1 2 3 / 0 of the keypad (scan codes 47h-52h without the - and +), never
// their grey twins (`enhanced`: the console's ENHANCED_KEY). `vk` stands in for a console
// that reports no scan code: the VK_NUMPAD keys of NumLock on. Nothing for other keys.
std::optional<std::uint8_t> KeypadDigit(std::uint16_t scan, std::uint16_t vk, bool enhanced);

// Console key events in order, as PC keys. Keeps the one thing that spans events: an
// Alt+keypad number being typed.
class ConsoleKeyTranslator {
 public:
  // Appends what `event` gives to `out`.
  void Translate(const ConsoleKeyEvent& event, std::vector<KeyInput>& out);

 private:
  // Invariant: `digits` and `number` are false and 0 unless `alt_down`.
  bool alt_down_ = false;    // Alt was pressed on its own and is not yet let go
  bool digits_ = false;      // a keypad digit was typed since
  std::uint8_t number_ = 0;  // the number typed, modulo 256
};

}  // namespace duskmire
