// FlushKeys and the "<MORE>" pause on the console model.
#include "console/pause_prompt.h"

#include <gtest/gtest.h>

#include "support/screen_check.h"
#include "support/scripted_device.h"

namespace duskmire {
namespace {

using testing::CheckSpan;

TEST(FlushKeysTest, DropsBothHalvesOfExtendedKeys) {
  ScriptedDevice device;
  Console con(device);
  device.Type("ab");
  device.AlsoExtended(59);
  con.WaitKey();  // the keys arrive
  // An extended key is read as 0 and then its scan code. If the flush stopped after the 0, the
  // pending 59 would still count as a waiting key.
  FlushKeys(con);
  EXPECT_FALSE(con.KeyWaiting());
  EXPECT_EQ(device.keys_left(), 0u);
}

TEST(WaitMoreTest, KeyTypedBeforeThePromptDoesNotEndIt) {
  ScriptedDevice device;
  Console con(device);
  con.TextAttr = 0x0F;
  con.ClearScreen();
  con.MoveCursor(ScreenColumn(3), ScreenRow(5));
  device.Type("early");
  con.WaitKey();  // typed before the prompt appears
  // WaitMore throws away "early" and waits for a fresh key. The script has none, so the device
  // throws, which leaves the prompt unwiped for the check below.
  EXPECT_THROW(WaitMore(con), ScriptExhausted);
  EXPECT_EQ(CheckSpan(con.screen(), {3, 5, "<MORE>", 0x02}), "");
}

TEST(WaitMoreTest, WipesItselfAndLeavesTheKeyWaiting) {
  ScriptedDevice device;
  Console con(device);
  con.ClearScreen();
  con.MoveCursor(ScreenColumn(3), ScreenRow(5));
  device.Type("E");
  con.WaitKey();
  device.Extended(59);  // typed once the prompt shows
  WaitMore(con);
  EXPECT_EQ(CheckSpan(con.screen(), {3, 5, "      ", 0x02}), "");
  EXPECT_EQ(con.screen().cursor_col, 3);
  EXPECT_EQ(con.screen().cursor_row, 5);
  // The prompt's colour stays in TextAttr after the wipe, so a caller that needs its own colour
  // must set it again.
  EXPECT_EQ(con.TextAttr, 0x02);
  ASSERT_TRUE(con.KeyWaiting());
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_EQ(con.ReadKey(), 59);
}

}  // namespace
}  // namespace duskmire
