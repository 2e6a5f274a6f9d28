/*
 * Checks typed text, stores it in a ModuleConfig and prints that record back as text. FindSetting
 * maps a name to a Setting, JudgeSetting passes the value to the checker for that kind of setting,
 * and ApplySetting stores the outcome. A refusal is a SettingValue with ok still false and the
 * reason in rule, so ok has to be tested before ApplySetting is called.
 */
#include "shell/settings.h"

#include <array>
#include <cstdio>

#include "base/ascii.h"
#include "base/cp437.h"
#include "editor/edit_field.h"
#include "shell/text_routines.h"

namespace duskmire {
namespace {

// The size test comes first so that b[i] stays in range. "MURKFIGHTS" matches "MurkFights", but a
// shortened "Murk" does not.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// A text typed into a field of `capacity` cells with the upper-casing of options 1 to 3,
// under the filter a fresh run has: every character must be one the field takes in, and
// they must fit.
SettingValue TypedText(std::string_view utf8, std::size_t capacity) {
  SettingValue v;
  // The conversion has to come first, since the filter and the capacity below work on PC codes,
  // not UTF-8 bytes: a typed é is two bytes but one cell.
  const Cp437FromUtf8 pc = TypedUtf8ToCp437(utf8);
  if (!pc.ok) {
    v.rule = std::string(pc.bad).append(" has no code page 437 code");
    return v;
  }
  std::string typed;
  for (const char c : pc.text) {
    const auto code = UpperAscii(static_cast<std::uint8_t>(c));
    if (!FilterAdmits(EditSettings{}.EditFilter, code)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02Xh", static_cast<unsigned>(code));
      v.rule = "the field takes no character ";
      v.rule += hex;
      v.rule += " (only 20h to FEh)";
      return v;
    }
    typed += static_cast<char>(code);
  }
  if (typed.size() > capacity) {
    v.rule = "it takes at most " + std::to_string(capacity) + " characters, not " +
             std::to_string(typed.size());
    return v;
  }
  v.ok = true;
  v.text = Text(typed);
  return v;
}

// Each of the three tests has its own message: "-5" fails for its minus sign, "123456" for its
// length, "40000" and the empty text for giving no number in range. "00007" passes as 7.
SettingValue Fights(std::string_view utf8) {
  SettingValue v;
  for (const char c : utf8) {
    if (!FilterAdmits(FilterDigits, static_cast<std::uint8_t>(c))) {
      v.rule = "it takes the digits 0 to 9 alone";
      return v;
    }
  }
  if (utf8.size() > kFightsWidth) {
    v.rule = "it takes at most " + std::to_string(kFightsWidth) + " digits";
    return v;
  }
  const std::optional<std::int16_t> fights = FightsFromText(Text(utf8));
  if (!fights) {
    v.rule = "it takes a number from 0 to " + std::to_string(kMaxFights);
    return v;
  }
  v.ok = true;
  v.number = *fights;
  return v;
}

SettingValue Flag(std::string_view utf8) {
  struct Word {
    std::string_view word;
    std::uint8_t flag;
  };
  static constexpr Word kWords[] = {{"yes", 1}, {"no", 0},  {"true", 1}, {"false", 0},
                                    {"on", 1},  {"off", 0}, {"1", 1},    {"0", 0}};
  SettingValue v;
  for (const Word& w : kWords) {
    if (SameIgnoringCase(utf8, w.word)) {
      v.ok = true;
      v.flag = w.flag;
      return v;
    }
  }
  v.rule = "it takes yes or no";
  return v;
}

const char* YesNo(std::uint8_t flag) {
  return flag != 0 ? "yes" : "no";
}

}  // namespace

// TextToInt also takes leading blanks, a sign and "$" hexadecimal, so "$10" gives 16 here; Fights
// screens those out beforehand. The range test must precede the cast, as 40000 does not fit 16
// signed bits.
std::optional<std::int16_t> FightsFromText(const Text& number) {
  std::uint16_t error_pos = 0;
  const std::int32_t value = TextToInt(number, error_pos);
  if (error_pos != 0 || value < 0 || value > kMaxFights) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

std::optional<Setting> FindSetting(std::string_view name) {
  for (const SettingName& s : kSettingNames) {
    if (SameIgnoringCase(s.name, name)) return s.setting;
  }
  return std::nullopt;
}

std::string_view NameOf(Setting setting) {
  for (const SettingName& s : kSettingNames) {
    if (s.setting == setting) return s.name;
  }
  return {};
}

// The calls below fix the order of the lines, not kSettingNames, so a new setting needs a call
// here too.
std::string ShowSettings(const ModuleConfig& c) {
  std::string out;
  auto line = [&](Setting s, std::string_view value) {
    out += NameOf(s);
    out += '=';
    out += value;
    out += '\n';
  };
  line(Setting::kIgmPath, Cp437ToUtf8(c.IgmPath.Get().view()));
  line(Setting::kLordPath, Cp437ToUtf8(c.LordPath.Get().view()));
  line(Setting::kIgmPassword, Cp437ToUtf8(c.IgmPassword.Get().view()));
  line(Setting::kMurkFights, std::to_string(c.MurkFights.Get()));
  line(Setting::kShowIntro, YesNo(c.ShowIntro));
  line(Setting::kExpertPrompts, YesNo(c.ExpertPrompts));
  return out;
}

SettingValue JudgeSetting(Setting setting, std::string_view utf8) {
  switch (setting) {
    case Setting::kIgmPath:
    case Setting::kLordPath: {
      // One capacity serves both paths. The length is judged as typed, before the backslash is
      // added, so 40 characters without one are still accepted.
      SettingValue v = TypedText(utf8, decltype(ModuleConfig::IgmPath)::kCapacity);
      if (v.ok) v.text = AddBackslash(v.text);  // the field's Set cuts it to 40 again
      return v;
    }
    case Setting::kIgmPassword:
      return TypedText(utf8, decltype(ModuleConfig::IgmPassword)::kCapacity);
    case Setting::kMurkFights:
      return Fights(utf8);
    case Setting::kShowIntro:
    case Setting::kExpertPrompts:
      return Flag(utf8);
  }
  return {};
}

// Does not look at value.ok: a refused value would store its defaults, an empty text or 0. Each
// case reads just the member that JudgeSetting fills for that setting.
void ApplySetting(ModuleConfig& c, Setting setting, const SettingValue& value) {
  switch (setting) {
    case Setting::kIgmPath:
      c.IgmPath.Set(value.text);
      break;
    case Setting::kLordPath:
      c.LordPath.Set(value.text);
      break;
    case Setting::kIgmPassword:
      c.IgmPassword.Set(value.text);
      break;
    case Setting::kMurkFights:
      c.MurkFights.Set(value.number);
      break;
    case Setting::kShowIntro:
      c.ShowIntro = value.flag;
      break;
    case Setting::kExpertPrompts:
      c.ExpertPrompts = value.flag;
      break;
  }
}

}  // namespace duskmire
