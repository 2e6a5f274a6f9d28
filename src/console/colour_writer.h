// The colour-code writer and the "<MORE>" pause.
//
// A colour code is a backquote directly followed by two upper-case hexadecimal digits
// (0-9, A-F): it sets the current attribute to their value and is not shown. Every other
// character, a backquote that begins no such code included, is written as it is.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "base/text.h"

namespace duskmire {

// Writes `text`, acting on its colour codes, then `line_ends` new lines. An empty text
// writes nothing at all, not even the line ends. The last colour set stays in force.
void WriteColored(Console& con, const Text& text, std::uint8_t line_ends);

// The hexadecimal value of `text` (digits 0-9, A-F, a-f), summed modulo 2^32 from the right;
// -1 when any character is no digit. The empty text gives 0.
std::int32_t HexToInt(const Text& text);

// Reads and drops every waiting key, both halves of an extended key included.
void FlushKeys(Console& con);

// Shows "<MORE>" in attribute 02h, waits for a key typed after it appeared, and wipes the
// prompt (cursor back where it began). The key stays waiting.
void WaitMore(Console& con);

}  // namespace duskmire
