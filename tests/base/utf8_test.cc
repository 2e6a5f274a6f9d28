// UTF-8 read strictly, and the UTF-16 of the Windows command line.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "base/cp437.h"

namespace duskmire {
namespace {

TEST(Utf8Test, DecodesStrictly) {
  const struct {
    std::string bytes;
    char32_t cp;  // 0: no character
    std::size_t length;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x98\xBA", 0x263A, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xF4\x90\x80\x80", 0, 4},  // above 10FFFFh
      {"\xE0\x80\xAF", 0, 3},      // overlong
      {"\xED\xA0\x80", 0, 3},      // a surrogate
      {"\x80", 0, 1},              // a stray continuation
      {"\xC3"
       "A",
       0, 1},              // the next character starts where the sequence breaks
      {"\xE2\x98", 0, 2},  // cut short
  };
  for (const auto& c : cases) {
    std::size_t at = 0;
    const std::optional<char32_t> got = DecodeUtf8(c.bytes, at);
    EXPECT_EQ(got.value_or(0), c.cp) << c.bytes;
    EXPECT_EQ(got.has_value(), c.cp != 0) << c.bytes;
    EXPECT_EQ(at, c.length) << c.bytes;
    if (got) {
      std::string back;
      AppendUtf8(back, *got);
      EXPECT_EQ(back, c.bytes);
    }
  }
}

TEST(Utf8Test, Utf16PairsJoinAndLoneHalvesBecomeTheReplacement) {
  EXPECT_EQ(Utf16ToUtf8(u"C:\\\u00C9T\u00C9"), "C:\\\u00C9T\u00C9");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\U0001F600");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(Utf16ToUtf8(lone), "a\uFFFDb\uFFFD");
}

}  // namespace
}  // namespace duskmire
