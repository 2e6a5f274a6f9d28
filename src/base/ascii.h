// ASCII letter case and hexadecimal digits. Only a-z fold and only 0-9 and A-F are digits:
// DOS names, menu keys, typed field text, colour codes and number texts all follow this rule,
// whatever the code page shows above 7Fh (accented letters keep their case).
#pragma once

#include <cstdint>

namespace duskmire {

// a-z become A-Z; every other code is returned unchanged.
constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr std::uint8_t UpperAscii(std::uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<std::uint8_t>(code - 'a' + 'A') : code;
}

// The value 0-15 of an upper-case hexadecimal digit (0-9, A-F); -1 for every other
// character, a-f included (upper-case them first where lower case counts).
constexpr int UpperHexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace duskmire
