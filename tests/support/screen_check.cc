/*
 * Compares the console model with expected text: RowText reads a whole row back as a string, and
 * CheckSpan reports the first cell whose character or attribute differs.
 */
#include "support/screen_check.h"

#include <cstdio>

namespace duskmire::testing {

std::string RowText(const Screen& s, int row) {
  std::string out;
  for (int col = 1; col <= kColumns; ++col) out += static_cast<char>(s.at(col, row).ch);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is
  // erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string CheckSpan(const Screen& s, const Span& span) {
  for (std::size_t i = 0; i < span.text.size(); ++i) {
    int col = span.col + static_cast<int>(i);
    const Cell& c = s.at(col, span.row);
    std::uint8_t want = static_cast<std::uint8_t>(span.text[i]);
    if (c.ch != want || c.attr != span.attr) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "cell %d,%d holds '%c' (%02Xh) in %02Xh, want '%c' in %02Xh",
                    col, span.row, c.ch, c.ch, c.attr, want, span.attr);
      return buf;
    }
  }
  return {};
}

}  // namespace duskmire::testing
