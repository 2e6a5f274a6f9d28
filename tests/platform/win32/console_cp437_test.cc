// Code page 437 on the Win32 console: the glyphs cells show, and text through the console's
// own processing.
#include "platform/win32/console_cp437.h"

#include <gtest/gtest.h>

namespace duskmire {
namespace {

TEST(ConsoleCp437Test, CellsShowThePcGlyphs) {
  struct Case {
    std::uint8_t code;
    char16_t glyph;
  };
  const Case cases[] = {
      {0x00, u' '},       // the PC shows NUL as a blank
      {0x01, u'\u263A'},  // the smiley, not a control character
      {0x07, u'\u2022'},  // the bell's glyph: a cell never rings
      {0x0D, u'\u266A'},  // CR's glyph, the note
      {0x1B, u'\u2190'},  //
      {0x41, u'A'},       //
      {0x7F, u'\u2302'},  // the house
      {0x82, u'\u00E9'},  //
      {0xB0, u'\u2591'},  // light shade
      {0xC9, u'\u2554'},  // box drawing
      {0xDB, u'\u2588'},  // full block
      {0xFE, u'\u25A0'},  //
      {0xFF, u'\u00A0'},  // the blank of FFh
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(Cp437Glyph(c.code)), static_cast<unsigned>(c.glyph))
        << "code " << static_cast<int>(c.code);
  }
}

TEST(ConsoleCp437Test, TextKeepsItsControlCodes) {
  EXPECT_EQ(Cp437ToWide("Runtime error 005\r\n"), L"Runtime error 005\r\n");
  EXPECT_EQ(Cp437ToWide("\x82\xC9"), L"\u00E9\u2554");
  std::string back;
  ASSERT_TRUE(WideToCp437(L"C:\\BBS\\\u00C9T\u00C9\\", back));
  EXPECT_EQ(back, "C:\\BBS\\\x90T\x90\\");
  EXPECT_FALSE(WideToCp437(L"C:\\\u4E2D\\", back));
  for (int code = 1; code < 256; ++code) {
    ASSERT_TRUE(WideToCp437(Cp437ToWide(std::string(1, static_cast<char>(code))), back));
    EXPECT_EQ(back, std::string(1, static_cast<char>(code))) << code;
  }
}

}  // namespace
}  // namespace duskmire
