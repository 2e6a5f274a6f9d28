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
//   an Alt+keypad number          the character, when Alt is let go (the console composes it)
// Key-up events, lone modifiers, lock keys and keys the PC has not give nothing. The repeat
// count of a held key gives the key that many times.
#pragma once

#include <cstdint>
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

// Appends what `event` gives to `out`.
void TranslateKeyEvent(const ConsoleKeyEvent& event, std::vector<KeyInput>& out);

}  // namespace duskmire
