// The colour-code writer and the hexadecimal parsing of its codes.
//
// A colour code is a backquote directly followed by two upper-case hexadecimal digits
// (0-9, A-F): it sets the current attribute to their value and is not shown. Every other
// character, a backquote that begins no such code included, is written as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/ascii.h"
#include "base/text.h"
#include "console/console.h"

namespace duskmire {

// True when a colour code begins at the 0-based position `i` of `text`.
constexpr bool ColourCodeAt(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && text[i] == '`' && UpperHexDigitValue(text[i + 1]) >= 0 &&
         UpperHexDigitValue(text[i + 2]) >= 0;
}

// The number of characters WriteColored shows for `text`: its length less three per code.
constexpr std::size_t ShownLength(std::string_view text) {
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ColourCodeAt(text, i)) {
      i += 2;
    } else {
      ++shown;
    }
  }
  return shown;
}

// Writes `text`, acting on its colour codes, then `line_ends` new lines. An empty text
// writes nothing at all, not even the line ends. The last colour set stays in force.
void WriteColored(Console& con, const Text& text, std::uint8_t line_ends);

// The hexadecimal value of `text` (digits 0-9, A-F, a-f), summed modulo 2^32 from the right;
// -1 when any character is no digit. The empty text gives 0.
std::int32_t HexToInt(const Text& text);

}  // namespace duskmire
