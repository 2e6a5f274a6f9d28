#include <cstdio>

#include "base/ascii.h"
#include "console/colour_writer.h"
#include "help/help.h"
#include "host/install.h"
#include "host/uninstall.h"
#include "shell/setup.h"

namespace duskmire {
namespace {

constexpr const char* kRule =
    "`0A-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";

const char* YesNo(std::uint8_t flag) {
  return flag != 0 ? "Yes" : "No!";
}

void DrawMenu(Console& con, const ModuleConfig& c) {
  WriteColored(con, "  `02Duskmire - `0FInstallation", 1);
  WriteColored(con, kRule, 1);
  WriteColored(con, Text("  `021.  Path To IGM        : `0A") + c.IgmPath.Get(), 1);
  WriteColored(con, Text("  `022.  Path To LORD       : `0A") + c.LordPath.Get(), 1);
  WriteColored(con, Text("  `023.  Password for IGM   : `0A") + c.IgmPassword.Get(), 1);
  WriteColored(con, Text("  `024.  Murk Fights to Add : `0A") + IntToText(c.MurkFights.Get()), 1);
  WriteColored(con, "  `025.  Show Intro Screen  : `0A", 0);
  WriteColored(con, YesNo(c.ShowIntro), 1);
  WriteColored(con, "  `026.  Expert Prompt Mode : `0A", 0);
  WriteColored(con, YesNo(c.ExpertPrompts), 1);
  WriteColored(con, kRule, 1);
  WriteColored(con, "  `02I.  Install IGM", 1);
  WriteColored(con, "  `02U.  Un-Install IGM (I'll cry if you do)", 1);
  WriteColored(con, "  `02H.  Help On Available Commands", 1);
  WriteColored(con, "  `02Q.  Quit Setup Program", 1);
}

// Options 1 to 3: the field's text on its menu row, upper-cased while typed.
template <std::size_t N>
Text EditUpcased(SetupContext& ctx, const TextField<N>& field, std::uint8_t row) {
  Text value = field.Get();
  ctx.editor.EditUpcase = true;
  EditField(ctx.console, ctx.editor, value, value, N, 28, row);
  ctx.editor.EditUpcase = false;
  return value;
}

// Options 1 and 2: a directory, with its backslash added after the edit (Esc included) and
// cut to the field's 40 characters.
template <std::size_t N>
void EditPath(SetupContext& ctx, TextField<N>& field, std::uint8_t row) {
  Text with_slash = AddBackslash(EditUpcased(ctx, field, row));
  with_slash.Cut(N);
  field.Set(with_slash);
}

void EditNumber(SetupContext& ctx) {
  ModuleConfig& c = ctx.config.ModuleConfig;
  Text number;
  ctx.editor.EditFilter = FilterDigits;
  EditField(ctx.console, ctx.editor, number, IntToText(c.MurkFights.Get()), 5, 28, 6);
  ctx.editor.EditFilter = FilterPrintable;
  std::uint16_t error_pos = 0;
  std::int32_t value = TextToInt(number, error_pos);
  if (error_pos == 0 && value >= 0 && value <= 32767) {
    c.MurkFights.Set(static_cast<std::int16_t>(value));
  }
}

std::uint8_t Toggled(std::uint8_t flag) {
  return flag != 0 ? 0 : 1;
}

}  // namespace

void SetupMenu(SetupContext& ctx) {
  Console& con = ctx.console;
  ModuleConfig& c = ctx.config.ModuleConfig;
  for (;;) {
    FlushKeys(con);
    con.TextAttr = 0x02;
    con.ClearScreen();
    DrawMenu(con, c);
    std::uint8_t key = con.ReadKey();
    key = UpperAscii(key);
    switch (key) {
      case '1':
        EditPath(ctx, c.IgmPath, 3);
        break;
      case '2':
        EditPath(ctx, c.LordPath, 4);
        break;
      case '3':
        c.IgmPassword.Set(EditUpcased(ctx, c.IgmPassword, 5));
        break;
      case '4':
        EditNumber(ctx);
        break;
      case '5':
        c.ShowIntro = Toggled(c.ShowIntro);
        break;
      case '6':
        c.ExpertPrompts = Toggled(c.ExpertPrompts);
        break;
      case 'I':
        InstallModule(con, ctx.files, c.LordPath.Get(), c.IgmPath.Get());
        break;
      case 'U':
        UninstallModule(con, ctx.files, c.LordPath.Get(), c.IgmPath.Get());
        break;
      case 'H':
        ShowHelp(con);
        break;
      default:
        break;
    }
    SaveConfig(ctx.files, ctx.config);
    if (key == 27 || key == 'Q') return;
  }
}

void RunSetup(SetupContext& ctx) {
  LoadConfig(ctx.files, ctx.config);
  SetupMenu(ctx);
  ctx.console.TextAttr = 0x07;
  ctx.console.NewLine();
  ctx.console.Flush();
}

std::int32_t TextToInt(const Text& text, std::uint16_t& error_pos) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto fail = [&](std::size_t pos) {
    error_pos = static_cast<std::uint16_t>(pos + 1);
    return 0;
  };
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  if (i < n && text[i] == '$') {
    ++i;
    std::size_t start = i;
    std::uint64_t bits = 0;
    for (; i < n; ++i) {
      const int v = UpperHexDigitValue(UpperAscii(text[i]));
      if (v < 0) return fail(i);
      bits = bits * 16 + static_cast<std::uint64_t>(v);
      if (bits > 0xFFFFFFFFu) return fail(i);
    }
    if (i == start) return fail(i);
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  } else {
    std::size_t start = i;
    for (; i < n; ++i) {
      char d = text[i];
      if (d < '0' || d > '9') return fail(i);
      value = value * 10 + (d - '0');
      // One past INT32_MAX is allowed only for "-2147483648".
      if (value > 2147483648LL) return fail(i);
    }
    if (i == start) return fail(i);
    if (!negative && value > 2147483647LL) return fail(i - 1);
  }
  if (negative) value = -value;
  if (value < -2147483648LL || value > 2147483647LL) return fail(n - 1);
  error_pos = 0;
  return static_cast<std::int32_t>(value);
}

Text IntToText(std::int32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
  return Text(buf);
}

Text AddBackslash(const Text& text) {
  if (text.empty() || text.back() == '\\') return text;
  Text out = text;
  out += '\\';
  return out;
}

}  // namespace duskmire
