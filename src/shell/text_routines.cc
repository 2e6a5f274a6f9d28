/*
 * Converts numbers to and from text and completes directory names, keeping no state between calls.
 */
#include "shell/text_routines.h"

#include <charconv>
#include <string_view>

#include "base/ascii.h"

namespace duskmire {

std::int32_t TextToInt(const Text& text, std::uint16_t& error_pos) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Positions count from 1: "12x" gives 3, and a lone "$" gives 2, one past its end.
  auto fail = [&](std::size_t pos) {
    error_pos = static_cast<std::uint16_t>(pos + 1);
    return 0;
  };
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  if (i < n && text[i] == '$') {
    ++i;
    std::size_t start = i;
    std::uint64_t bits = 0;
    for (; i < n; ++i) {
      const int v = UpperHexDigitValue(UpperAscii(text[i]));
      if (v < 0) return fail(i);
      bits = bits * 16 + static_cast<std::uint64_t>(v);
      // Testing after each digit keeps the 64-bit sum from ever wrapping.
      if (bits > 0xFFFFFFFFu) return fail(i);
    }
    if (i == start) return fail(i);
    // The 32 bits are read as two's complement, so "$FFFFFFFF" is -1.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  } else {
    std::size_t start = i;
    for (; i < n; ++i) {
      char d = text[i];
      if (d < '0' || d > '9') return fail(i);
      value = value * 10 + (d - '0');
      // One past INT32_MAX is allowed only for "-2147483648".
      if (value > 2147483648LL) return fail(i);
    }
    if (i == start) return fail(i);
    if (!negative && value > 2147483647LL) return fail(i - 1);
  }
  if (negative) value = -value;
  // Only "-$80000000" fails here: its bits already read as -2147483648, and the negated value does
  // not fit.
  if (value < -2147483648LL || value > 2147483647LL) return fail(n - 1);
  error_pos = 0;
  return static_cast<std::int32_t>(value);
}

Text IntToText(std::int32_t value) {
  char buf[16];
  // The longest text, "-2147483648", has 11 characters, so the buffer suffices and the
  // conversion's error code needs no test.
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return Text(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

Text AddBackslash(const Text& text) {
  if (text.empty() || text.back() == '\\') return text;
  Text out = text;
  out += '\\';
  return out;
}

}  // namespace duskmire
