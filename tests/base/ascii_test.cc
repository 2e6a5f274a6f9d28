// Letter case and hexadecimal digits over every code of the code page.
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace duskmire {
namespace {

// Both overloads run over all 256 codes, so those from 80h up, negative where char is signed, must
// come back unchanged too. The expected letter is found by index: "c" is at 2 in kLower, and
// kUpper[2] is "C".
TEST(UpperAsciiTest, OnlyLatinLowerCaseLettersChange) {
  constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
  constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int code = 0; code <= 255; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const char c = static_cast<char>(byte);
    // The string_view leaves out the literal's final NUL, so code 0 is not found and is expected
    // to stay 0.
    const std::size_t letter = kLower.find(c);
    const char want = letter == std::string_view::npos ? c : kUpper[letter];
    EXPECT_EQ(UpperAscii(c), want) << "code " << code;
    EXPECT_EQ(UpperAscii(byte), static_cast<std::uint8_t>(want)) << "code " << code;
  }
}

TEST(UpperHexDigitValueTest, DigitsAndUpperCaseAToF) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (int code = 0; code <= 255; ++code) {
    const char c = static_cast<char>(code);
    const std::size_t value = kDigits.find(c);
    const int want = value == std::string_view::npos ? -1 : static_cast<int>(value);
    EXPECT_EQ(UpperHexDigitValue(c), want) << "code " << code;
  }
  // Lower case is no digit here; a caller upper-cases first, as TextToInt does.
  EXPECT_EQ(UpperHexDigitValue('a'), -1);
  EXPECT_EQ(UpperHexDigitValue(UpperAscii('f')), 15);
}

}  // namespace
}  // namespace duskmire
