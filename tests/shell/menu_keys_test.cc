// Each key of the menu reaches its action: what the screen shows while the program waits
// after the key, on a scripted console and a real temporary directory.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/posix_dos_files.h"  // the run's DOS files, with drive C
#include "shell/setup.h"
#include "support/screen_check.h"
#include "support/setup_run.h"
#include "support/temp_dir.h"
#include "support/typing_device.h"

namespace duskmire {
namespace {

using testing::CheckSpan;
using testing::RowText;
using testing::TempDir;
using testing::TypingDevice;

using MenuRun = testing::SetupRunOn<TypingDevice>;

TEST(MenuKeysTest, HInEitherCaseShowsBothHelpPagesThenTheMenuAgain) {
  for (const char* key : {"H", "h"}) {
    SCOPED_TRACE(key);
    TempDir dir;
    MenuRun run(dir);
    run.device.Keys(std::string(key) + "  q");
    ASSERT_TRUE(run.Go());
    const auto& looks = run.device.looks();
    ASSERT_EQ(looks.size(), 4u) << "the menu, two pauses, the menu";
    // Page 1 from the top of a cleared screen, its pause on the last row.
    const Screen& page1 = looks[1].screen;
    EXPECT_EQ(CheckSpan(page1, {3, 1, "Duskmire -  ", 0x02}), "");
    EXPECT_EQ(CheckSpan(page1, {15, 1, "Installation Help", 0x0F}), "");
    EXPECT_EQ(CheckSpan(page1, {1, 25, "<MORE>", 0x02}), "");
    EXPECT_EQ(page1.cursor_row, 25);
    // Page 2 below the erased pause, page 1 scrolled up.
    const Screen& page2 = looks[2].screen;
    EXPECT_EQ(RowText(page2, 25), "<MORE>");
    EXPECT_EQ(RowText(page2, 23), "  Quit Setup Program - Exits the Installation/Setup Program.");
    EXPECT_EQ(RowText(looks[3].screen, 1), "  Duskmire - Installation");
  }
}

}  // namespace
}  // namespace duskmire
