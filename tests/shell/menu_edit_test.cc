// Menu options 1 to 4: the field editor on the menu rows, the paths' backslash, the password
// and the number rule, through a whole run on a scripted console and a real temporary
// directory holding DUSKMIRE.DAT.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "editor/edit_field.h"
#include "platform/posix/posix_dos_files.h"
#include "shell/setup.h"
#include "support/module_record.h"
#include "support/pty_run.h"
#include "support/screen_check.h"
#include "support/temp_dir.h"
#include "support/typing_device.h"

namespace duskmire {
namespace {

using testing::CheckSpan;
using testing::FightsIn;
using testing::kIgmPathAt;
using testing::kLordPathAt;
using testing::kPasswordAt;
using testing::kRecordSize;
using testing::RecordBuilder;
using testing::TempDir;
using testing::TextAt;
using testing::TypingDevice;

struct Stored {
  std::string igm_path;
  std::string lord_path;
  std::string password;
  std::int16_t fights = 0;
};

// A run of the whole program over DUSKMIRE.DAT holding `stored`; `keys` are typed one per
// wait, and a final Q ends the run.
struct MenuRun {
  TempDir dir;
  TypingDevice device;
  Console con{device};
  std::unique_ptr<PosixDosFiles> files;
  std::unique_ptr<SetupContext> ctx;

  explicit MenuRun(const Stored& stored) {
    dir.WriteFile("DUSKMIRE.DAT", RecordBuilder()
                                      .IgmPath(stored.igm_path)
                                      .LordPath(stored.lord_path)
                                      .IgmPassword(stored.password)
                                      .MurkFights(stored.fights));
    PosixDosConfig config;
    config.current_dir = dir.path();
    config.executable = dir / "DUSKSET.EXE";
    files = std::make_unique<PosixDosFiles>(config);
    ctx = std::make_unique<SetupContext>(SetupContext{con, *files});
  }

  void Go(std::string_view keys) {
    device.Keys(keys);
    device.Keys("Q");
    RunSetup(*ctx);
    EXPECT_EQ(device.keys_left(), 0u) << "the run ended before the last key";
  }

  std::string Record() const {
    std::string rec = dir.ReadFile("DUSKMIRE.DAT");
    EXPECT_EQ(rec.size(), kRecordSize);
    rec.resize(kRecordSize);
    return rec;
  }
  std::int16_t Fights() const { return FightsIn(Record()); }
};

TEST(MenuEditTest, EachOptionEditsItsValueInPlaceAtColumn28) {
  struct Case {
    const char* key;
    int row;
    int max_len;
    const char* value;  // as shown when the field opens
  };
  static const Case cases[] = {
      {"1", 3, 40, "C:\\DUSK\\"},
      {"2", 4, 40, "C:\\LORD\\"},
      {"3", 5, 20, "OPEN"},
      {"4", 6, 5, "-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key ") + c.key);
    MenuRun run({"C:\\DUSK\\", "C:\\LORD\\", "OPEN", -3});
    run.Go(std::string(c.key) + "<Esc>");
    const auto& looks = run.device.looks();
    ASSERT_GE(looks.size(), 3u);
    // looks[0]: the menu; looks[1]: the field open on its row; looks[2]: the menu again.
    const Screen& open = looks[1].screen;
    const std::string value = c.value;
    EXPECT_EQ(CheckSpan(open, {28, c.row, value, 0x79}), "");
    EXPECT_EQ(CheckSpan(open, {28 + static_cast<int>(value.size()), c.row,
                               std::string(c.max_len - value.size(), ' '), 0x1F}),
              "");
    EXPECT_NE(open.at(28 + c.max_len, c.row).attr, 0x1F) << "the field is too long";
    EXPECT_EQ(open.cursor_col, 28 + static_cast<int>(value.size()));
    EXPECT_EQ(open.cursor_row, c.row);
    EXPECT_EQ(open.cursor_shape, CursorUnderline);
    // The labels before column 28 are the menu's.
    EXPECT_EQ(CheckSpan(open, {27, c.row, " ", 0x02}), "");
  }
}

TEST(MenuEditTest, PathsGainTheirBackslashAfterEveryEdit) {
  const std::string forty(40, 'D');
  const std::string thirty_nine(39, 'D');
  struct Case {
    const char* what;
    const char* key;
    std::string stored;
    std::string keys;
    std::string want;
  };
  const Case cases[] = {
      {"typed text is upper-cased", "1", "", "c:\\games\\dusk<Enter>", "C:\\GAMES\\DUSK\\"},
      {"Esc keeps the old path and adds the backslash", "1", "C:\\DUSK", "x<Esc>", "C:\\DUSK\\"},
      {"Enter on a path with its backslash", "2", "C:\\LORD\\", "<Enter>", "C:\\LORD\\"},
      {"an emptied path stays empty", "2", "C:\\LORD\\", "<^Y><Enter>", ""},
      {"a 40-character path stays without one", "1", forty, "<Enter>", forty},
      {"typed up to 40 characters, no room for one", "2", "", forty + "<Enter>", forty},
      {"39 characters get one", "1", thirty_nine, "<Enter>", thirty_nine + "\\"},
      {"the stored text is not upper-cased", "2", "c:\\lord", "<Esc>", "c:\\lord\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool igm = std::string_view(c.key) == "1";
    Stored stored{"C:\\OTHER\\", "C:\\OTHER\\", "", 0};
    (igm ? stored.igm_path : stored.lord_path) = c.stored;
    MenuRun run(stored);
    run.Go(std::string(c.key) + c.keys);
    const std::string rec = run.Record();
    EXPECT_EQ(TextAt(rec, igm ? kIgmPathAt : kLordPathAt), c.want);
    EXPECT_EQ(TextAt(rec, igm ? kLordPathAt : kIgmPathAt), "C:\\OTHER\\");
    EXPECT_FALSE(run.ctx->editor.EditUpcase);
    EXPECT_EQ(run.ctx->editor.EditFilter, FilterPrintableHigh);
  }
}

TEST(MenuEditTest, PasswordIsUpperCasedAndGetsNoBackslash) {
  struct Case {
    const char* stored;
    const char* keys;
    const char* want;
  };
  static const Case cases[] = {
      {"", "secret<Enter>", "SECRET"},
      {"", "a\\b<Enter>", "A\\B"},
      {"Mixed", "<Enter>", "Mixed"},
      {"Mixed", "zz<Esc>", "Mixed"},
      {"", "abcdefghijklmnopqrstuvwxy<Enter>", "ABCDEFGHIJKLMNOPQRST"},  // 20 cells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    MenuRun run({"", "", c.stored, 0});
    run.Go(std::string("3") + c.keys);
    EXPECT_EQ(TextAt(run.Record(), kPasswordAt), c.want);
    EXPECT_FALSE(run.ctx->editor.EditUpcase);
  }
}

TEST(MenuEditTest, NumberRuleOfOption4) {
  struct Case {
    std::int16_t stored;
    const char* keys;
    std::int16_t want;
    int beeps;
  };
  static const Case cases[] = {
      {5, "<^Y><Enter>", 5, 0},    // empty: unchanged
      {5, "0<Enter>", 0, 0},       //
      {5, "00042<Enter>", 42, 0},  // leading zeros
      {5, "32767<Enter>", 32767, 0},
      {5, "32768<Enter>", 5, 0},        // out of range: unchanged
      {5, "99999<Enter>", 5, 0},        //
      {5, "123456<Enter>", 12345, 0},   // five cells
      {12, "<Home>9<Enter>", 912, 0},   // edits the shown number
      {5, "12<Esc>", 5, 0},             //
      {-3, "<Enter>", -3, 0},           // shown with its sign; accepted as it is: unchanged
      {-3, "<End><BS><Enter>", -3, 0},  // "-" alone
      {7, "-1<Enter>", 1, 1},           // digits only: the minus beeps
      {7, "1.5<Enter>", 15, 1},         //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " " + c.keys);
    MenuRun run({"", "", "", c.stored});
    run.Go(std::string("4") + c.keys);
    EXPECT_EQ(run.Fights(), c.want);
    EXPECT_EQ(run.device.CountTones(), c.beeps);
    EXPECT_EQ(run.ctx->editor.EditFilter, FilterPrintable);
  }
}

TEST(MenuEditTest, NegativeFightsShowWithTheirSignOnTheRow) {
  MenuRun run({"", "", "", -3});
  run.Go("4<Enter>");
  const auto& looks = run.device.looks();
  ASSERT_GE(looks.size(), 3u);
  EXPECT_EQ(CheckSpan(looks[0].screen, {28, 6, "-3", 0x0A}), "");
  EXPECT_EQ(CheckSpan(looks[2].screen, {28, 6, "-3", 0x0A}), "");
}

// After option 4 the editor keeps filter 0 for the rest of the run, so the paths and the
// password no longer take the characters from 7Fh up.
TEST(MenuEditTest, Option4LeavesTheNarrowFilterForTheRestOfTheRun) {
  MenuRun run({"", "", "", 0});
  // 82h is e acute in code page 437.
  run.Go("1\x82<Enter>4<Enter>2\x82x<Enter>3\x82<Enter>");
  const std::string rec = run.Record();
  EXPECT_EQ(TextAt(rec, kIgmPathAt), "\x82\\");
  EXPECT_EQ(TextAt(rec, kLordPathAt), "X\\");
  EXPECT_EQ(TextAt(rec, kPasswordAt), "");
  EXPECT_EQ(run.device.CountTones(), 2);
  EXPECT_EQ(run.ctx->editor.EditFilter, FilterPrintable);
  EXPECT_FALSE(run.ctx->editor.EditUpcase);
}

TEST(MenuEditTest, TheMenuShowsTheEditedValues) {
  MenuRun run({"", "", "", 0});
  run.Go("1c:\\d<Enter>2e:\\<Enter>3pw<Enter>4123<Enter>");
  const auto& looks = run.device.looks();
  ASSERT_FALSE(looks.empty());
  const Screen& last = looks.back().screen;  // the menu waiting for the final Q
  EXPECT_EQ(CheckSpan(last, {28, 3, "C:\\D\\", 0x0A}), "");
  EXPECT_EQ(CheckSpan(last, {28, 4, "E:\\", 0x0A}), "");
  EXPECT_EQ(CheckSpan(last, {28, 5, "PW", 0x0A}), "");
  EXPECT_EQ(CheckSpan(last, {28, 6, "123", 0x0A}), "");
  EXPECT_EQ(run.Fights(), 123);
}

// The real program on a terminal: a UTF-8 e acute reaches the record as the PC's 82h, and
// a key the field refuses rings the terminal's bell.
TEST(MenuEditTerminalTest, TypedCharactersArriveAsPcCodes) {
  TempDir dir;
  testing::PtyOptions options;
  options.cwd = dir.path();
  const auto r =
      testing::RunOnPty(options, {"1", "c", ":", "\\", "\xC3\xA9", "\r", "4", "-", "7", "\r", "q"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  const std::string rec = dir.ReadFile("DUSKMIRE.DAT");
  ASSERT_EQ(rec.size(), kRecordSize);
  EXPECT_EQ(TextAt(rec, kIgmPathAt), "C:\\\x82\\");
  EXPECT_EQ(FightsIn(rec), 7);
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\a'), 1) << "one beep, for the minus";
}

}  // namespace
}  // namespace duskmire
