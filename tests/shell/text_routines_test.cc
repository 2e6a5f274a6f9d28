// The menu's small text routines: TextToInt, IntToText, AddBackslash.
#include "shell/text_routines.h"

#include <gtest/gtest.h>

#include <string>

namespace duskmire {
namespace {

TEST(TextToIntTest, Table) {
  struct Case {
    const char* text;
    std::int32_t value;
    std::uint16_t error_pos;
  };
  const Case cases[] = {
      {"0", 0, 0},
      {"00042", 42, 0},
      {"32767", 32767, 0},
      {"32768", 32768, 0},  // a number; the menu's range check refuses it
      {"  7", 7, 0},
      {"+5", 5, 0},
      {"-12", -12, 0},
      {"$1F", 31, 0},
      {"$ff", 255, 0},
      {"-$10", -16, 0},
      {"$FFFFFFFF", -1, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483648", -2147483647 - 1, 0},
      {"", 0, 1},  // ends too early: length + 1
      {"-", 0, 2},
      {"$", 0, 2},
      {"12 ", 0, 3},  // a trailing blank is an error
      {"1x2", 0, 2},
      {"\t1", 0, 1},  // only blanks are skipped
      {"2147483648", 0, 10},
      {"$100000000", 0, 10},
      {"$G", 0, 2},
  };
  for (const Case& c : cases) {
    std::uint16_t pos = 99;
    std::int32_t v = TextToInt(c.text, pos);
    EXPECT_EQ(v, c.value) << "text \"" << c.text << "\"";
    if (c.error_pos == 0) {
      EXPECT_EQ(pos, 0) << "text \"" << c.text << "\"";
    } else {
      EXPECT_NE(pos, 0) << "text \"" << c.text << "\"";
      EXPECT_EQ(pos, c.error_pos) << "text \"" << c.text << "\"";
    }
  }
}

TEST(IntToTextTest, ShortestDecimal) {
  EXPECT_EQ(IntToText(0).view(), "0");
  EXPECT_EQ(IntToText(5).view(), "5");
  EXPECT_EQ(IntToText(-32768).view(), "-32768");
  EXPECT_EQ(IntToText(-2147483647 - 1).view(), "-2147483648");
}

TEST(AddBackslashTest, Table) {
  const std::string full(255, 'a');
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"C:\\LORD\\", "C:\\LORD\\"},
      {"C:\\LORD", "C:\\LORD\\"},
      {"C:/LORD/", "C:/LORD/\\"},  // a forward slash is no separator
      {full, full},                // no room for the backslash
  };
  for (const Case& c : cases) EXPECT_EQ(AddBackslash(Text(c.in)).view(), c.out) << c.in;
}

}  // namespace
}  // namespace duskmire
