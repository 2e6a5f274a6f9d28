// Code page 437, the PC's character set, against the UTF-16 of the Win32 console: the glyph
// a cell shows and the PC code a typed character stands for, by the program's one table
// (base/cp437.h), so 01h-1Fh and 7Fh show the PC's smileys, arrows and house rather than
// control characters, and FFh the no-break space, as in Windows' own code page 437.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace duskmire {

// The UTF-16 unit that shows PC code `code` in a console cell. 00h shows as a blank, as on
// the PC.
char16_t Cp437Glyph(std::uint8_t code);

// The PC code for a UTF-16 unit, if code page 437 has it: ASCII as itself, the others by
// the table (a glyph form of 01h-1Fh gives that code too). Surrogates and characters outside
// the code page have none.
std::optional<std::uint8_t> Cp437FromUnit(char16_t unit);
// The same for a typed unit, where a few look-alikes (Greek beta for the sharp s, ...) give
// the one PC glyph, as on a POSIX terminal.
std::optional<std::uint8_t> Cp437FromTypedUnit(char16_t unit);

// The plain (non-glyph) UTF-16 form of PC text, for paths and for text written through the
// console's own processing: control codes stay control codes.
std::wstring Cp437ToWide(std::string_view bytes);
// The PC bytes of UTF-16 text; false when a character has none in code page 437.
bool WideToCp437(std::wstring_view wide, std::string& out);

}  // namespace duskmire
