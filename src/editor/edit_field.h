// The single-line field editor: a row of MaxLen cells edited in place, with insert and
// overwrite modes (underline and block cursor), seven character filters, masking,
// upper-casing and a short refusal beep.
#pragma once

#include <cstdint>

#include "base/screen_position.h"
#include "base/text.h"
#include "console/console.h"

namespace duskmire {

// Values of EditFilter: which characters may be typed.
enum : std::uint8_t {
  FilterPrintable = 0,      // 20h..7Eh
  FilterPrintableHigh = 1,  // 20h..FEh
  FilterFileName = 2,
  FilterFileMask = 3,
  FilterPath = 4,
  FilterNumeric = 5,
  FilterDigits = 6,
};

// BIOS cursor shapes (first scan line in the high byte, last in the low byte).
inline constexpr std::uint16_t CursorUnderline = 0x0506;  // insert mode
inline constexpr std::uint16_t CursorBlock = 0x0006;      // overwrite mode

// The editor's settings: set once at start-up, changed by callers between calls, never by
// EditField itself.
struct EditSettings {
  std::uint8_t EditFilter = FilterPrintableHigh;
  std::uint8_t EditColor = 0x1F;      // white on blue: the field and all editing
  std::uint8_t EditInitColor = 0x79;  // light blue on light grey: the untouched initial text
  char EditFillChar = ' ';            // fills the cells that hold no text
  bool EditMasked = false;            // show every character as EditMaskChar
  char EditMaskChar = 'X';
  bool EditUpcase = false;  // typed a-z become A-Z
};

// Edits `Dest` in the field of `MaxLen` cells at (`Col`, `Row`), starting from `Init` (taken
// by value, so Dest and Init may be the same variable). Enter keeps the edited text, Esc
// gives back `Init`. On return the attribute is EditColor, the cursor shape CursorUnderline
// and no key waits; the screen shows the field as last drawn (after Esc, the edited text).
//
// The field opens with `Init` in EditInitColor, untouched: the first typed character
// replaces it, while an extended key, an acting Backspace or Ctrl-Y edit it in EditColor.
// Insert mode (CursorUnderline) and overwrite mode (CursorBlock) swap on Ins. Typing never
// makes the text longer than `MaxLen`; a key outside EditFilter beeps. Keys waiting when the
// field opens, after each extended key and when it closes are discarded.
//
// Edges: an `Init` longer than the field is written whole and kept until replaced or edited;
// a `MaxLen` of 0 takes no typed character; an EditFilter above 6 lets nothing be typed but
// the editing keys (0, 8, 13, 25, 27) still work. The cell `Col` + `MaxLen` must be on the
// screen, since the cursor stands there behind a full text.
void EditField(Console& con, const EditSettings& settings, Text& Dest, Text Init,
               std::uint8_t MaxLen, ScreenColumn Col, ScreenRow Row);

// Whether `code`, typed into a field under `filter` (a value of EditFilter), becomes a
// character of its text: the filter accepts it and it is none of the editing keys (0, 8,
// 13, 25, 27) that every filter lets through. Upper-casing (EditUpcase) comes before.
bool FilterAdmits(std::uint8_t filter, std::uint8_t code);

// The refusal beep: tone on at kBeepHz, the BIOS wait of kBeepMs, tone off.
inline constexpr unsigned kBeepHz = 300;
inline constexpr unsigned kBeepMs = 30;
void Beep(Console& con);

}  // namespace duskmire
