/*
 * Writes text to the console, turning its embedded colour codes into attribute changes on the way.
 */
#include "console/colour_writer.h"

#include "base/ascii.h"

namespace duskmire {
namespace {

// 0-15 for 0-9 and A-F; any other character gives 0 and marks `bad`.
std::uint32_t HexDigitValue(char c, bool& bad) {
  const int value = UpperHexDigitValue(c);
  if (value >= 0) return static_cast<std::uint32_t>(value);
  bad = true;
  return 0;
}

}  // namespace

std::int32_t HexToInt(const Text& text) {
  std::uint32_t total = 0, place = 1;
  bool bad = false;
  // From the last digit back, with `place` 1, 16, 256: "1E" gives 14 + 1 * 16 = 30. After eight
  // digits `place` wraps to 0, so further ones add nothing.
  for (std::size_t i = text.size(); i-- > 0;) {
    total += place * HexDigitValue(UpperAscii(text[i]), bad);
    place *= 16;
  }
  return bad ? -1 : static_cast<std::int32_t>(total);
}

void WriteColored(Console& con, const Text& text, std::uint8_t line_ends) {
  if (text.empty()) return;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (ColourCodeAt(text, i)) {
      char code[2] = {text[i + 1], text[i + 2]};
      // ColourCodeAt has checked both digits, so the -1 for a bad digit cannot come up here.
      con.TextAttr = static_cast<std::uint8_t>(HexToInt(Text(std::string_view(code, 2))));
      i += 3;
    } else {
      con.Write(text[i]);
      ++i;
    }
  }
  for (unsigned k = 0; k < line_ends; ++k) con.NewLine();
}

}  // namespace duskmire
