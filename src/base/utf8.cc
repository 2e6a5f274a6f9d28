/*
 * Turns UTF-8 into code points and UTF-16 into UTF-8, refusing or replacing malformed input
 * instead of passing it on.
 */
#include "base/utf8.h"

#include "base/cp437.h"

namespace duskmire {

std::optional<char32_t> DecodeUtf8(std::string_view utf8, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(utf8[at++]);
  if (lead < 0x80) return lead;
  int more = 0;
  char32_t cp = 0;
  // The smallest code point that needs this many bytes: E0 80 80 decodes to 0, below 800h, and is
  // refused at the end as overlong.
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;  // a continuation byte, or a lead no character has
  }
  for (; more > 0; --more) {
    if (at == utf8.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(utf8[at]);
    if ((next & 0xC0) != 0x80) return std::nullopt;  // the next character starts here
    cp = (cp << 6) | (next & 0x3F);
    ++at;
  }
  // The lead test alone lets some bad values through: F4 90 80 80 comes to 110000h and stops here.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // D83Dh DE00h gives 10000h + (3Dh << 10) + 200h = 1F600h; the ++i consumes the second half
      // of the pair.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace duskmire
