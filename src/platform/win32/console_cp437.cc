#include "platform/win32/console_cp437.h"

#include <array>
#include <unordered_map>

#include "platform/win32/windows_api.h"

namespace duskmire {
namespace {

constexpr UINT kCodePage = 437;

struct Tables {
  std::array<char16_t, 256> glyph{};
  std::array<char16_t, 256> plain{};
  std::unordered_map<char16_t, std::uint8_t> from_unit;

  Tables() {
    std::array<char, 256> bytes{};
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    std::array<wchar_t, 256> wide{};
    // Without the code page (a stripped-down system) the cells still show ASCII.
    for (int i = 0; i < 256; ++i) wide[i] = i < 0x80 ? static_cast<wchar_t>(i) : L'?';
    MultiByteToWideChar(kCodePage, 0, bytes.data(), 256, wide.data(), 256);
    for (int i = 0; i < 256; ++i) plain[i] = static_cast<char16_t>(wide[i]);
    MultiByteToWideChar(kCodePage, MB_USEGLYPHCHARS, bytes.data(), 256, wide.data(), 256);
    for (int i = 0; i < 256; ++i) glyph[i] = static_cast<char16_t>(wide[i]);
    glyph[0] = u' ';
    // Glyph forms first, so that the plain forms (ASCII control codes, ASCII itself) win
    // where both exist.
    for (int i = 1; i < 256; ++i) from_unit[glyph[i]] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 256; ++i) from_unit[plain[i]] = static_cast<std::uint8_t>(i);
    from_unit.erase(u'?');
    from_unit[u'?'] = '?';
  }
};

const Tables& Get() {
  static const Tables tables;
  return tables;
}

}  // namespace

char16_t Cp437Glyph(std::uint8_t code) {
  return Get().glyph[code];
}

std::optional<std::uint8_t> Cp437FromUnit(char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt;
  const auto& map = Get().from_unit;
  auto it = map.find(unit);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::wstring Cp437ToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (char c : bytes) out += static_cast<wchar_t>(Get().plain[static_cast<std::uint8_t>(c)]);
  return out;
}

bool WideToCp437(std::wstring_view wide, std::string& out) {
  out.clear();
  for (wchar_t w : wide) {
    std::optional<std::uint8_t> code = Cp437FromUnit(static_cast<char16_t>(w));
    if (!code) return false;
    out += static_cast<char>(*code);
  }
  return true;
}

}  // namespace duskmire
