/*
 * Converts one unit at a time in both directions, so lengths match, and a surrogate pair is
 * refused at its first half.
 */
#include "platform/win32/console_cp437.h"

#include "base/cp437.h"

namespace duskmire {

char16_t Cp437Glyph(std::uint8_t code) {
  return static_cast<char16_t>(Cp437ToUnicode(code));
}

std::optional<std::uint8_t> Cp437FromUnit(char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt;
  return UnicodeToCp437(unit);
}

std::optional<std::uint8_t> Cp437FromTypedUnit(char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt;
  return TypedToCp437(unit);
}

std::wstring Cp437ToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // Where char is signed, byte 82h would be -126 without this cast and pass the ASCII test
    // below.
    const auto code = static_cast<std::uint8_t>(c);
    // ASCII as itself, control codes included; the rest as the glyphs they show.
    out += static_cast<wchar_t>(code < 0x80 ? code : Cp437ToUnicode(code));
  }
  return out;
}

bool WideToCp437(std::wstring_view wide, std::string& out) {
  out.clear();
  for (wchar_t w : wide) {
    std::optional<std::uint8_t> code = Cp437FromUnit(static_cast<char16_t>(w));
    // On failure, out keeps what was converted before the refused unit, so callers must check the
    // result.
    if (!code) return false;
    out += static_cast<char>(*code);
  }
  return true;
}

}  // namespace duskmire
