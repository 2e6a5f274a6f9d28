// The settings as the command line names, shows and takes them.
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/module_record.h"

namespace duskmire {
namespace {

using testing::RecordBuilder;

// Checks how settings are found by name, shown as text, judged and stored, all on ModuleConfig
// records held in memory. A value takes two steps: JudgeSetting turns the text into a
// SettingValue, with ok and, when it is refused, a rule; ApplySetting then writes an accepted one
// into the record. FromBytes links these tests to RecordBuilder by copying its raw bytes over a
// record; memcpy takes sizeof(ModuleConfig) bytes whatever the view holds, so the input must be at
// least that long. The tests share no state.
ModuleConfig FromBytes(std::string_view bytes) {
  ModuleConfig c{};
  std::memcpy(&c, bytes.data(), sizeof c);
  return c;
}

TEST(SettingsTest, NamesAreTheRecordsInAnyLetterCase) {
  EXPECT_EQ(FindSetting("IgmPath"), Setting::kIgmPath);
  EXPECT_EQ(FindSetting("lordpath"), Setting::kLordPath);
  EXPECT_EQ(FindSetting("IGMPASSWORD"), Setting::kIgmPassword);
  EXPECT_EQ(FindSetting("murkFights"), Setting::kMurkFights);
  EXPECT_EQ(FindSetting("ShowIntro"), Setting::kShowIntro);
  EXPECT_EQ(FindSetting("expertprompts"), Setting::kExpertPrompts);
  // Near misses that must not match: an empty name, a prefix, a trailing blank, an added
  // underscore. The last begins with U+0131, the dotless i, which some case rules fold to a plain
  // I; here it has to stay a different letter.
  for (const char* wrong : {"", "Igm", "IgmPath ", "Password", "Murk_Fights", "\xC4\xB1gmPath"}) {
    EXPECT_FALSE(FindSetting(wrong)) << wrong;
  }
  // Ties the table to the function: an entry whose setting gives another name back fails here.
  for (const SettingName& s : kSettingNames) EXPECT_EQ(NameOf(s.setting), s.name);
}

TEST(SettingsTest, ShowGivesTheStoredValuesAsTheyAre) {
  // Holds values the menu would not take typed, to show that nothing is corrected or refused on
  // the way out. Byte 82h comes out as U+00E9, 01h and 1Bh as their glyphs, the colour code `0A as
  // plain characters, and a flag byte of 2 as yes.
  const std::string record = RecordBuilder('\xEE')
                                 .IgmPath("C:\\DUSK\x82\\")
                                 .LordPath("")
                                 .IgmPassword("`0Asecret\x01\x1B")
                                 .MurkFights(-5)
                                 .ShowIntro(2)
                                 .ExpertPrompts(0)
                                 .bytes();
  EXPECT_EQ(ShowSettings(FromBytes(record)),
            "IgmPath=C:\\DUSK\u00E9\\\n"
            "LordPath=\n"
            "IgmPassword=`0Asecret\u263A\u2190\n"  // glyphs, never a control byte
            "MurkFights=-5\n"
            "ShowIntro=yes\n"
            "ExpertPrompts=no\n");
}

TEST(SettingsTest, EachValueIsJudgedAsTheMenuTakesItTyped) {
  struct Case {
    Setting setting;
    std::string value;  // UTF-8, as on the command line
    bool ok;
    std::string want;  // taken: the text (PC codes) or the number or flag as text;
                       // refused: a word of the rule
  };
  // Exactly fills a path field. The rows below use it on both sides of the limit: 39 characters
  // gain a backslash and make 40, 40 stay as they are, and 41 are refused.
  const std::string forty(40, 'A');
  const std::string twenty(20, 'p');
  // A row can fail on length before its value matters: "000042" is only 42 but has six digits,
  // while "99999" has the five allowed and fails on the range instead. In "c:/lord" the forward
  // slash stays and does not count as a closing separator, so the result is "C:/LORD\".
  const Case cases[] = {
      {Setting::kIgmPath, "c:\\duskmire", true, "C:\\DUSKMIRE\\"},  // upper-cased, "\" added
      {Setting::kIgmPath, "C:\\DUSKMIRE\\", true, "C:\\DUSKMIRE\\"},
      {Setting::kLordPath, "", true, ""},  // empty: the current directory
      {Setting::kLordPath, "c:/lord", true, "C:/LORD\\"},
      {Setting::kLordPath, forty, true, forty},  // a full field gets no backslash
      {Setting::kLordPath, forty.substr(1), true, forty.substr(1) + "\\"},
      {Setting::kLordPath, forty + "\\", false, "40"},
      {Setting::kIgmPath, "C:\\\u00E9T\u00E9", true, "C:\\\x82T\x82\\"},  // only a-z change
      {Setting::kIgmPath, "C:\\\u00C9T\u00C9", true, "C:\\\x90T\x90\\"},
      {Setting::kIgmPath, "C:\\\u20AC", false, "code page 437"},
      {Setting::kIgmPath, "C:\\\xFF", false, "code page 437"},  // no UTF-8
      {Setting::kIgmPath, "C:\\\t", false, "09h"},              // filter 1: 20h to FEh
      {Setting::kIgmPath, "C:\\\u263A", false, "01h"},          // a glyph of a control code
      {Setting::kIgmPassword, "no\u00A0break", false, "FFh"},   // filter 1 ends at FEh
      {Setting::kIgmPassword, "Sesame", true, "SESAME"},
      {Setting::kIgmPassword, "", true, ""},
      {Setting::kIgmPassword, twenty, true, std::string(20, 'P')},
      {Setting::kIgmPassword, twenty + "p", false, "20"},
      {Setting::kIgmPassword, "\u00E4\u2592", true, "\x84\xB1"},  // high codes, kept as typed
      {Setting::kMurkFights, "0", true, "0"},
      {Setting::kMurkFights, "00042", true, "42"},
      {Setting::kMurkFights, "32767", true, "32767"},
      {Setting::kMurkFights, "32768", false, "32767"},
      {Setting::kMurkFights, "99999", false, "32767"},
      {Setting::kMurkFights, "", false, "32767"},  // an empty field leaves it as it was
      {Setting::kMurkFights, "-5", false, "digits"},
      {Setting::kMurkFights, "+5", false, "digits"},
      {Setting::kMurkFights, " 5", false, "digits"},
      {Setting::kMurkFights, "$10", false, "digits"},
      {Setting::kMurkFights, "000042", false, "5 digits"},  // six cells: one too many
      {Setting::kShowIntro, "yes", true, "1"},
      {Setting::kShowIntro, "No", true, "0"},
      {Setting::kExpertPrompts, "TRUE", true, "1"},
      {Setting::kExpertPrompts, "off", true, "0"},
      {Setting::kExpertPrompts, "1", true, "1"},
      {Setting::kExpertPrompts, "0", true, "0"},
      {Setting::kExpertPrompts, "", false, "yes or no"},
      {Setting::kExpertPrompts, "2", false, "yes or no"},
      {Setting::kShowIntro, "y", false, "yes or no"},
  };
  for (const Case& c : cases) {
    // The rows share the checks below, so a failure needs this trace to tell which setting and
    // value it came from.
    SCOPED_TRACE(std::string(NameOf(c.setting)) + "=" + c.value);
    const SettingValue v = JudgeSetting(c.setting, c.value);
    // An assertion, not an expectation: with the wrong verdict, the steps below would look for a
    // rule that is not there or apply a value that was refused.
    ASSERT_EQ(v.ok, c.ok) << v.rule;
    if (!c.ok) {
      // Looks for a fragment only, so a rule may be reworded as long as it still names its limit
      // or the offending code.
      EXPECT_NE(v.rule.find(c.want), std::string::npos) << v.rule;
      continue;
    }
    // A fresh record for each row, filled with EEh, so neither an earlier row nor a zeroed field
    // can make a check pass. A flag left unwritten would hold EEh, which is neither 0 nor 1.
    ModuleConfig record = FromBytes(RecordBuilder('\xEE').bytes());
    ApplySetting(record, c.setting, v);
    // Reads back just the field the row is about; numbers and flags are turned into text so that
    // one `want` column serves every setting.
    switch (c.setting) {
      case Setting::kIgmPath:
        EXPECT_EQ(record.IgmPath.Get().str(), c.want);
        break;
      case Setting::kLordPath:
        EXPECT_EQ(record.LordPath.Get().str(), c.want);
        break;
      case Setting::kIgmPassword:
        EXPECT_EQ(record.IgmPassword.Get().str(), c.want);
        break;
      case Setting::kMurkFights:
        EXPECT_EQ(std::to_string(record.MurkFights.Get()), c.want);
        break;
      case Setting::kShowIntro:
        // Compares the stored number, not its truth: yes has to be stored as 1, though other
        // non-zero bytes also read as true.
        EXPECT_EQ(std::to_string(record.ShowIntro), c.want);
        break;
      case Setting::kExpertPrompts:
        EXPECT_EQ(std::to_string(record.ExpertPrompts), c.want);
        break;
    }
  }
}

TEST(SettingsTest, ASettingChangesItsOwnBytesAlone) {
  // The old path has 12 characters and the new one, C:\X\, has 5, so the last seven of the old
  // text, D\PATH\, must still lie in the field behind the new value.
  const std::string before = RecordBuilder('\xEE').IgmPath("C:\\OLD\\PATH\\").bytes();
  ModuleConfig record = FromBytes(before);
  ApplySetting(record, Setting::kIgmPath, JudgeSetting(Setting::kIgmPath, "c:\\x"));
  // Takes the whole record as raw bytes, since comparing field by field would miss a change in the
  // unused rest of a text field or in the bytes between settings.
  std::string after(reinterpret_cast<const char*>(&record), sizeof record);
  // The length byte and the three characters, the rest of the field as it was.
  const std::string want = RecordBuilder::From(before).IgmPath("C:\\X\\").bytes();
  EXPECT_EQ(after, want);
}

// This rule goes by the number read, not by how it is written, so it takes "$7FFF" (32767, the
// highest allowed) and "-0", where JudgeSetting refuses "$10" and "-5" for not being digits. "5 "
// fails because TextToInt counts a trailing blank as an error.
TEST(SettingsTest, TheNumberRuleOfOptionFour) {
  EXPECT_EQ(FightsFromText("0"), 0);
  EXPECT_EQ(FightsFromText("$7FFF"), kMaxFights);  // TextToInt reads hexadecimal too
  EXPECT_EQ(FightsFromText("-0"), 0);
  EXPECT_FALSE(FightsFromText("-1"));
  EXPECT_FALSE(FightsFromText(""));
  EXPECT_FALSE(FightsFromText("5 "));
}

}  // namespace
}  // namespace duskmire
