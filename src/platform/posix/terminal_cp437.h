// Code page 437, the PC's character set, against Unicode: what a cell shows on a UTF-8
// terminal, and which PC code a typed character stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace duskmire {

// The Unicode code point that shows PC code `code`. 01h-1Fh and 7Fh are the PC's glyphs
// (smileys, card suits, arrows, the house), not control characters; 00h and FFh, which the
// PC shows as blank cells, give a space.
char32_t Cp437ToUnicode(std::uint8_t code);

// Appends the UTF-8 form of `code_point` to `out` (code points above 10FFFFh and surrogates
// are not checked: callers pass table values).
void AppendUtf8(std::string& out, char32_t code_point);

// The PC code for a typed character, if code page 437 has it. ASCII maps to itself; a few
// look-alikes that other sets use for the same letter (Greek beta for the sharp s, the micro
// sign and Greek mu, ...) map to the one PC glyph. Nothing maps to 00h or FFh.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

}  // namespace duskmire
