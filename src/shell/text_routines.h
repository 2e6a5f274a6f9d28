// The menu's small text routines: numbers to and from text, and the directory's backslash.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace duskmire {

// Reads a decimal (or "$"-prefixed hexadecimal) signed 32-bit number. `error_pos` becomes 0
// on success, else the 1-based position of the first unusable character (or the length + 1
// when the text ends too early); the result is then 0.
std::int32_t TextToInt(const Text& text, std::uint16_t& error_pos);
// The shortest decimal text of `value`, with "-" when negative.
Text IntToText(std::int32_t value);
// `text` with a "\" appended unless it is empty, already ends in "\", or is 255 long.
Text AddBackslash(const Text& text);

}  // namespace duskmire
