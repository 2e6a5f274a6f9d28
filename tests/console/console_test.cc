// The console services over the 80x25 model: the writing rules, clearing, cursor movement,
// the keyboard buffer with its pending scan code, and Ctrl-Break.
#include "console/console.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "support/screen_check.h"
#include "support/scripted_device.h"

namespace duskmire {
namespace {

using testing::CheckSpan;
using testing::RowText;

struct ConsoleFixture : ::testing::Test {
  ScriptedDevice device;
  Console con{device};
};

TEST(TextTest, CapacityRulesOfTheLengthPrefixedString) {
  std::string long_source(300, 'a');
  Text t(long_source);
  EXPECT_EQ(t.size(), 255u);

  Text joined(std::string(250, 'b'));
  joined += "123456789";
  EXPECT_EQ(joined.size(), 255u);
  EXPECT_EQ(joined.view().substr(250), "12345");

  Text full(std::string(255, 'c'));
  full.Insert(3, 'x');  // no room: unchanged
  EXPECT_EQ(full.view(), std::string(255, 'c'));

  Text s("abc");
  s.Insert(1, 'X');
  s.Erase(0);
  EXPECT_EQ(s.view(), "Xbc");
  s.Cut(10);
  EXPECT_EQ(s.view(), "Xbc");
  s.Cut(1);
  EXPECT_EQ(s.view(), "X");
}

TEST_F(ConsoleFixture, WritesWrapAfterColumn80AndScrollFromRow25) {
  con.TextAttr = 0x1E;
  con.ClearScreen();
  con.MoveCursor(ScreenColumn(79), ScreenRow(1));
  con.Write("ABC");
  EXPECT_EQ(CheckSpan(con.screen(), {79, 1, "AB", 0x1E}), "");
  EXPECT_EQ(CheckSpan(con.screen(), {1, 2, "C", 0x1E}), "");
  EXPECT_EQ(con.screen().cursor_col, 2);
  EXPECT_EQ(con.screen().cursor_row, 2);

  // Writing the last cell of row 25 scrolls the screen up one row at once.
  con.MoveCursor(ScreenColumn(1), ScreenRow(25));
  con.Write("bottom");
  con.TextAttr = 0x40;
  con.MoveCursor(ScreenColumn(80), ScreenRow(25));
  con.Write('Z');
  EXPECT_EQ(RowText(con.screen(), 24), "bottom" + std::string(73, ' ') + "Z");
  EXPECT_EQ(con.screen().at(80, 24).attr, 0x40);
  EXPECT_EQ(CheckSpan(con.screen(), {1, 25, std::string(80, ' '), 0x40}), "");
  EXPECT_EQ(RowText(con.screen(), 1), "C");  // old row 2 moved up
  EXPECT_EQ(con.screen().cursor_col, 1);
  EXPECT_EQ(con.screen().cursor_row, 25);
}

TEST_F(ConsoleFixture, ControlCharactersMoveTheCursorAndEraseNothing) {
  con.ClearScreen();
  con.Write("abc\b\bX");
  EXPECT_EQ(RowText(con.screen(), 1), "aXc");
  con.Write("\r");
  EXPECT_EQ(con.screen().cursor_col, 1);
  con.Write("\b");  // nothing in column 1
  EXPECT_EQ(con.screen().cursor_col, 1);
  con.MoveCursor(ScreenColumn(5), ScreenRow(3));
  con.Write("\n");
  EXPECT_EQ(con.screen().cursor_col, 5);
  EXPECT_EQ(con.screen().cursor_row, 4);
  con.Write('\a');  // rings, shows nothing, stays
  EXPECT_EQ(con.screen().cursor_col, 5);
  EXPECT_EQ(RowText(con.screen(), 4), "");
  ASSERT_EQ(device.events().size(), 1u);
  EXPECT_EQ(device.events()[0].kind, ScriptedDevice::Event::kBell);
  // Every other code is a glyph, 0 and 255 included.
  con.Write(std::string_view("\x00\xff\x01", 3));
  EXPECT_EQ(con.screen().at(5, 4).ch, 0);
  EXPECT_EQ(con.screen().at(6, 4).ch, 0xFF);
  EXPECT_EQ(con.screen().at(7, 4).ch, 1);
}

TEST_F(ConsoleFixture, ClearAndMove) {
  con.Write("junk");
  con.TextAttr = 0x02;
  con.ClearScreen();
  EXPECT_EQ(CheckSpan(con.screen(), {1, 1, std::string(80, ' '), 0x02}), "");
  EXPECT_EQ(CheckSpan(con.screen(), {1, 25, std::string(80, ' '), 0x02}), "");
  con.MoveCursor(ScreenColumn(80), ScreenRow(25));
  con.MoveCursor(ScreenColumn(81), ScreenRow(1));  // off the screen: ignored
  con.MoveCursor(ScreenColumn(0), ScreenRow(3));
  con.MoveCursor(ScreenColumn(3), ScreenRow(26));
  EXPECT_EQ(con.screen().cursor_col, 80);
  EXPECT_EQ(con.screen().cursor_row, 25);
}

TEST_F(ConsoleFixture, ExtendedKeysArriveAsZeroThenScanCode) {
  device.Type("a");
  device.AlsoExtended(72);
  device.Also("b");
  EXPECT_FALSE(con.KeyWaiting());  // nothing is typed before the program waits
  EXPECT_EQ(con.ReadKey(), 'a');
  EXPECT_EQ(con.ReadKey(), 0);
  // The pending scan code counts as a waiting key.
  EXPECT_TRUE(con.KeyWaiting());
  EXPECT_EQ(con.ReadKey(), 72);
  EXPECT_EQ(con.ReadKey(), 'b');
  EXPECT_FALSE(con.KeyWaiting());
}

TEST_F(ConsoleFixture, CtrlBreakDiscardsKeysWritesCaretCAndStops) {
  con.ClearScreen();
  con.Write("menu");
  device.Break();
  device.Also("xyz");
  EXPECT_THROW(con.ReadKey(), CtrlBreak);
  EXPECT_EQ(RowText(con.screen(), 1), "menu^C");
  EXPECT_EQ(con.screen().cursor_row, 2);
  EXPECT_EQ(con.screen().cursor_col, 1);
  EXPECT_EQ(device.keys_left(), 0u);
}

// A break is looked for before every write, not only when a key is read: a program that
// only writes (a long status display) still stops.
TEST(ConsoleBreakTest, EveryKindOfWriteStopsOnAWaitingBreak) {
  const struct {
    const char* what;
    void (*write)(Console&);
  } writes[] = {
      {"a character", [](Console& c) { c.Write('x'); }},
      {"a text", [](Console& c) { c.Write("xyz"); }},
      {"a new line", [](Console& c) { c.NewLine(); }},
      {"a key test", [](Console& c) { (void)c.KeyWaiting(); }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    ScriptedDevice device;
    Console con{device};
    con.ClearScreen();
    con.Write("menu");
    device.BreakNow();
    EXPECT_THROW(w.write(con), CtrlBreak);
    EXPECT_EQ(RowText(con.screen(), 1), "menu^C") << "nothing of the write, then ^C";
    EXPECT_EQ(con.screen().cursor_row, 2);
    EXPECT_GE(device.presents(), 1) << "the ^C is shown before the stop";
  }
}

// What a piece of work shows only while it runs goes before the "^C": its cells are put back
// first, a break that comes meanwhile is not acted on twice, and once it is unset a break
// writes "^C" alone.
TEST_F(ConsoleFixture, ABreakTakesOffWhatItIsToldToBeforeTheCaret) {
  con.ClearScreen();
  con.Write("file...");
  con.Write("  42%");
  con.MoveCursor(ScreenColumn(8), ScreenRow(1));
  con.SetBeforeBreak([&] {
    device.BreakNow();  // a second Ctrl-C while the figure goes
    con.MoveCursor(ScreenColumn(8), ScreenRow(1));
    con.Write("     ");
    con.MoveCursor(ScreenColumn(8), ScreenRow(1));
  });
  device.BreakNow();
  EXPECT_THROW(con.Write('x'), CtrlBreak);
  EXPECT_EQ(RowText(con.screen(), 1), "file...^C");
  EXPECT_EQ(con.screen().cursor_row, 2);
  // The second break is still there for the next look, and the figure's cleaner is gone.
  con.SetBeforeBreak({});
  EXPECT_THROW(con.Write('y'), CtrlBreak);
  EXPECT_EQ(RowText(con.screen(), 2), "^C");
}

TEST_F(ConsoleFixture, NothingIsPresentedBeforeTheFirstChange) {
  con.Flush();
  EXPECT_EQ(device.presents(), 0) << "a stop before the first screen leaves the terminal alone";
  con.MoveCursor(ScreenColumn(3), ScreenRow(3));
  con.Flush();
  EXPECT_EQ(device.presents(), 1);
  con.Flush();
  EXPECT_EQ(device.presents(), 1) << "nothing new";
}

TEST_F(ConsoleFixture, PresentsOnlyBeforeWaiting) {
  con.Write("one");
  con.Write("two");
  EXPECT_EQ(device.presents(), 0);
  device.Type("k");
  con.ReadKey();
  EXPECT_EQ(device.presents(), 1);
  con.Wait(30);
  EXPECT_EQ(device.presents(), 1);  // nothing new to show
  con.Write('x');
  con.Wait(30);
  EXPECT_EQ(device.presents(), 2);
}

}  // namespace
}  // namespace duskmire
