// The six settings of ModuleConfig as text: their names on the command line, show's
// NAME=VALUE lines, and the rules by which a typed value is taken into a setting. The menu's
// fields and the set command take values by these same rules, so that a script can set
// exactly what a sysop could type, no more.
//
// What a fresh menu run takes (EditFilter at its start-up value, FilterPrintableHigh):
//   IgmPath, LordPath  up to 40 characters of 20h-FEh, a-z upper-cased; a missing "\" is
//                      added (AddBackslash) and the result cut to 40, so a 40-character
//                      path stays without one; empty is empty (the current directory)
//   IgmPassword        up to 20 characters of 20h-FEh, a-z upper-cased; empty is none
//   MurkFights         up to 5 digits, a number from 0 to 32767 (leading zeros allowed);
//                      anything else, empty included, leaves the setting as it was
//   ShowIntro, ExpertPrompts  toggled by the menu; set takes yes or no (also true/false,
//                      on/off, 1/0, in any letter case) and writes 1 or 0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "shell/config_file.h"

namespace duskmire {

enum class Setting { kIgmPath, kLordPath, kIgmPassword, kMurkFights, kShowIntro, kExpertPrompts };

struct SettingName {
  std::string_view name;
  Setting setting;
};
// In the record's order, which is show's.
inline constexpr SettingName kSettingNames[] = {
    {"IgmPath", Setting::kIgmPath},         {"LordPath", Setting::kLordPath},
    {"IgmPassword", Setting::kIgmPassword}, {"MurkFights", Setting::kMurkFights},
    {"ShowIntro", Setting::kShowIntro},     {"ExpertPrompts", Setting::kExpertPrompts},
};

// The field of option 4: five cells hold every number it takes, 0 to kMaxFights.
inline constexpr std::uint8_t kFightsWidth = 5;
inline constexpr std::int32_t kMaxFights = 32767;

// The number rule of option 4: the number of `number` (TextToInt) when it reads without
// error and lies in 0..kMaxFights; otherwise none, and MurkFights stays as it was.
std::optional<std::int16_t> FightsFromText(const Text& number);

// The setting that `name` names, letter case ignored ("murkfights").
std::optional<Setting> FindSetting(std::string_view name);

// The name as show writes it.
std::string_view NameOf(Setting setting);

// show's lines, one "NAME=VALUE\n" per setting in the record's order: the stored values as
// they are (a negative MurkFights too), texts in UTF-8 by their code page 437 glyphs (no
// control byte reaches the output), the flags as yes or no.
std::string ShowSettings(const ModuleConfig& c);

// What set makes of one value. On success the value is filled in; otherwise `rule` says in a
// few words which rule refused it ("it takes at most 40 characters, not 41"); it may quote
// the value's bytes as they are.
struct SettingValue {
  bool ok = false;
  std::string rule;
  // The value as the setting takes it: the PC text (paths completed), the number, the flag.
  Text text;
  std::int16_t number = 0;
  std::uint8_t flag = 0;
};

// Judges `utf8` as a fresh menu run judges it typed into `setting`'s field (see above); a
// character with no code page 437 code, or bytes that are no UTF-8, are refused too.
SettingValue JudgeSetting(Setting setting, std::string_view utf8);

// Puts a value that JudgeSetting took into the record; the other bytes stay as they are.
void ApplySetting(ModuleConfig& c, Setting setting, const SettingValue& value);

}  // namespace duskmire
