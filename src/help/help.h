// The two help pages of the setup program: fixed colour-coded texts that explain each setting
// and command of the setup menu. Nothing in them depends on the settings.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace duskmire {

// One text of a help page, in the colour-code format of WriteColored, and the number of new
// lines written after it.
struct HelpLine {
  std::string_view text;
  std::uint8_t line_ends;
};

// Page 1 ends with 24 line ends in all: begun on a cleared screen it fills rows 1 to 24 and
// leaves row 25 for the "<MORE>" prompt. No text shows more than 76 characters, so none wraps.
extern const std::array<HelpLine, 19> kHelpPage1;
// Page 2 continues below page 1 without a clear: 11 rows, then its own prompt.
extern const std::array<HelpLine, 7> kHelpPage2;

// Clears the screen in the current attribute, writes page 1 and pauses, then writes page 2
// from the row where the erased prompt stood (the screen scrolls up) and pauses again.
// Leaving takes two keys, one per pause; keys typed while a page is written are discarded
// when its pause begins. The key that ends the second pause is left waiting, for the menu to
// discard. The attribute is 02h afterwards.
void ShowHelp(Console& con);

}  // namespace duskmire
