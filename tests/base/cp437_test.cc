// Code page 437 against Unicode: the glyphs, the way back, typed look-alikes, UTF-8.
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace duskmire {
namespace {

TEST(Cp437Test, GlyphsOfTheCodePage) {
  const struct {
    std::uint8_t code;
    char32_t shown;
  } cases[] = {
      {0x00, U' '},       // drawn blank, no character of its own
      {0x01, U'\u263A'},  // the smiley, not a control character
      {0x0A, U'\u25D9'},  //
      {0x0D, U'\u266A'},  // CR's glyph, the note
      {0x41, U'A'},       //
      {0x7F, U'\u2302'},  // the house
      {0x82, U'\u00E9'},  //
      {0xB0, U'\u2591'},  //
      {0xE1, U'\u00DF'},  // the sharp s, which doubles as beta
      {0xFE, U'\u25A0'},  //
      {0xFF, U'\u00A0'},  // the blank of FFh: the no-break space, not the space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.code), c.shown) << "code " << int(c.code);
  }
}

TEST(Cp437Test, EveryCodeComesBackAndNoTwoShareAGlyph) {
  std::set<char32_t> seen;
  for (int code = 1; code <= 0xFF; ++code) {
    const char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_LT(u, 0x10000u) << "code " << code << ": outside the BMP";
    EXPECT_TRUE(seen.insert(u).second) << "code " << code;
    EXPECT_EQ(UnicodeToCp437(u), code) << "code " << code;
    EXPECT_EQ(TypedToCp437(u), code) << "code " << code;
  }
}

TEST(Cp437Test, AsciiIsItselfControlCodesIncluded) {
  for (char32_t u = 0; u < 0x80; ++u) {
    EXPECT_EQ(UnicodeToCp437(u), static_cast<std::uint8_t>(u)) << "U+" << std::hex << unsigned(u);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u00A0'), 0xFF);
  EXPECT_EQ(TypedToCp437(U'\u00A0'), 0xFF) << "the no-break space is typed as FFh, not 20h";
}

TEST(Cp437Test, LookAlikesCountWhenTypedOnly) {
  const struct {
    char32_t typed;
    std::uint8_t code;
  } cases[] = {{U'\u03B2', 0xE1}, {U'\u03BC', 0xE6}, {U'\u2126', 0xEA}, {U'\u2205', 0xED},
               {U'\u03D5', 0xED}, {U'\u2208', 0xEE}, {U'\u2211', 0xE4}};
  for (const auto& c : cases) {
    EXPECT_EQ(TypedToCp437(c.typed), c.code) << "U+" << std::hex << unsigned(c.typed);
    // Read back from a name, the glyph would name another file.
    EXPECT_EQ(UnicodeToCp437(c.typed), std::nullopt) << "U+" << std::hex << unsigned(c.typed);
  }
  for (char32_t none : {U'\u20AC', U'\u4E2D', U'\U0001F600', U'\u00A4'}) {
    EXPECT_EQ(TypedToCp437(none), std::nullopt) << "U+" << std::hex << unsigned(none);
    EXPECT_EQ(UnicodeToCp437(none), std::nullopt) << "U+" << std::hex << unsigned(none);
  }
}

TEST(Cp437Test, Utf8OfEachLength) {
  const struct {
    char32_t u;
    const char* utf8;
  } cases[] = {{U'A', "A"},
               {U'\u00A0', "\xc2\xa0"},
               {U'\u2302', "\xe2\x8c\x82"},
               {U'\U0001F600', "\xf0\x9f\x98\x80"}};
  for (const auto& c : cases) {
    std::string out = "x";
    AppendUtf8(out, c.u);
    EXPECT_EQ(out, std::string("x") + c.utf8) << "U+" << std::hex << unsigned(c.u);
  }
}

TEST(Cp437TextTest, PcTextShowsAsUtf8GlyphsWithoutControlBytes) {
  const struct {
    std::string pc;
    std::string utf8;
  } cases[] = {
      {"C:\\LORD\\", "C:\\LORD\\"},
      {"\x01\x1B\x7F", "\u263A\u2190\u2302"},  // glyphs, never ESC
                                               // or DEL
      {"\x82T\x82", "\u00E9T\u00E9"},
      {"\xC9\xCD\xBB\xFF", "\u2554\u2550\u2557\u00A0"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUtf8(c.pc), c.utf8) << c.utf8;
  for (int code = 0; code < 256; ++code) {
    for (const char ch : Cp437ToUtf8(std::string(1, static_cast<char>(code)))) {
      const auto byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "code " << code;
    }
  }
}

TEST(Cp437TextTest, TypedUtf8BecomesPcCodesOrNamesTheFirstCharacterWithout) {
  const struct {
    std::string utf8;
    bool ok;
    std::string want;  // the PC text, or the bytes named as without a code
  } cases[] = {
      {"C:\\LORD\\", true, "C:\\LORD\\"},
      {"\u00E9t\u00E9", true, "\x82t\x82"},
      {"\u03B2", true, "\xE1"},            // beta typed: the PC's sharp s
      {"\u263A\u00A0", true, "\x01\xFF"},  // glyphs give their codes; a caller's filter judges
      {"\t", true, "\t"},
      {"", true, ""},
      {"ok\u4E2Dno", false, "\u4E2D"},
      {"a\u20ACb", false, "\u20AC"},            // the euro: not in code page 437
      {"a\xFF", false, "\xFF"},                 // no UTF-8
      {"a\xC3", false, "\xC3"},                 // cut short
      {"\xC0\xAF", false, "\xC0"},              // an overlong slash
      {"\xED\xA0\x80", false, "\xED\xA0\x80"},  // a surrogate, whole
  };
  for (const auto& c : cases) {
    const Cp437FromUtf8 got = TypedUtf8ToCp437(c.utf8);
    EXPECT_EQ(got.ok, c.ok) << c.utf8;
    EXPECT_EQ(c.ok ? got.text : std::string(got.bad), c.want) << c.utf8;
  }
}

}  // namespace
}  // namespace duskmire
