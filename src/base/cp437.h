// Code page 437, the PC's character set, against Unicode: the one table of the program, for
// what a cell shows on a terminal or a console, for which PC code a typed character stands
// for, and for PC text (paths, settings) shown or read as Unicode.
//
// The PC's character generator draws a glyph for every code: 01h-1Fh and 7Fh are smileys,
// card suits, arrows and the house, not control characters, and FFh is a blank that is not
// the space (Unicode's no-break space, as in IBM's and Microsoft's tables of the code page).
// 00h is drawn blank as well; it has no character of its own and shows as a space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace duskmire {

// The Unicode code point that shows PC code `code`: the glyph, 00h as a space. Every value
// is in the Basic Multilingual Plane (one UTF-16 unit).
char32_t Cp437ToUnicode(std::uint8_t code);

// The PC code that `code_point` stands for, exactly: ASCII is itself (control codes
// included, so PC text with CR LF or a tab reads back unchanged), the glyphs of 01h-1Fh and
// 7Fh give their codes, and every other glyph of the table its code (U+00A0 gives FFh).
// Cp437ToUnicode followed by this gives every code 01h-FFh back. Nothing else has a code.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// A typed character as the PC code it means: UnicodeToCp437, and a few look-alikes that
// other character sets use for the same letter (Greek beta for the sharp s, the micro sign
// and Greek mu, ...) as the one PC glyph. For keys only: a name read this way would not
// name the same file when it is written back.
std::optional<std::uint8_t> TypedToCp437(char32_t code_point);

// PC text as UTF-8, every code by its glyph (Cp437ToUnicode): no control byte comes out, so
// a stored text can be shown on any terminal as the screen shows it.
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 text typed on a command line as the PC codes it means (TypedToCp437, as if each
// character had been typed into a field).
struct Cp437FromUtf8 {
  bool ok = true;
  std::string text;      // the PC codes, when ok
  std::string_view bad;  // otherwise the first character with no PC code, or the first
                         // bytes that are no UTF-8 (a view into the input)
};
Cp437FromUtf8 TypedUtf8ToCp437(std::string_view utf8);

// Appends the UTF-8 form of `code_point` to `out` (code points above 10FFFFh and surrogates
// are not checked: callers pass table values).
void AppendUtf8(std::string& out, char32_t code_point);
// How many bytes AppendUtf8 appends for `code_point`: 1 to 4.
constexpr int Utf8Length(char32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

}  // namespace duskmire
