#include "shell/menu.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/ascii.h"
#include "base/pc_keys.h"
#include "console/colour_writer.h"
#include "console/pause_prompt.h"
#include "help/help.h"
#include "host/install.h"
#include "host/uninstall.h"
#include "shell/settings.h"
#include "shell/text_routines.h"

namespace duskmire {
namespace {

constexpr std::uint8_t kMenuAttr = 0x02;  // green on black: the cleared screen

// The menu's rows, top to bottom. DrawMenu writes them in this order, one line each, from the
// top of a cleared screen: the row of a setting here is the row its value shows on and its
// field opens on.
enum MenuRow : std::uint8_t {
  kTitleRow = 1,
  kUpperRuleRow,
  kIgmPathRow,
  kLordPathRow,
  kPasswordRow,
  kFightsRow,
  kIntroRow,
  kExpertRow,
  kLowerRuleRow,
  kInstallRow,
  kUninstallRow,
  kHelpRow,
  kQuitRow,
};

constexpr std::string_view kRule =
    "`0A-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
// The labels of the settings, the value following each one in light green.
constexpr std::string_view kIgmPathLabel = "  `021.  Path To IGM        : `0A";
constexpr std::string_view kLordPathLabel = "  `022.  Path To LORD       : `0A";
constexpr std::string_view kPasswordLabel = "  `023.  Password for IGM   : `0A";
constexpr std::string_view kFightsLabel = "  `024.  Murk Fights to Add : `0A";
constexpr std::string_view kIntroLabel = "  `025.  Show Intro Screen  : `0A";
constexpr std::string_view kExpertLabel = "  `026.  Expert Prompt Mode : `0A";

// The values start right after the labels, and the fields that edit them open there.
constexpr ScreenColumn kValueColumn(28);
constexpr std::size_t kLabelWidth = kValueColumn.value - 1;
static_assert(ShownLength(kIgmPathLabel) == kLabelWidth &&
              ShownLength(kLordPathLabel) == kLabelWidth &&
              ShownLength(kPasswordLabel) == kLabelWidth &&
              ShownLength(kFightsLabel) == kLabelWidth && ShownLength(kIntroLabel) == kLabelWidth &&
              ShownLength(kExpertLabel) == kLabelWidth);

const char* YesNo(std::uint8_t flag) {
  return flag != 0 ? "Yes" : "No!";
}

void DrawRow(Console& con, const ModuleConfig& c, MenuRow row) {
  switch (row) {
    case kTitleRow:
      WriteColored(con, "  `02Duskmire - `0FInstallation", 1);
      return;
    case kUpperRuleRow:
    case kLowerRuleRow:
      WriteColored(con, kRule, 1);
      return;
    // The label and the value go through WriteColored as one text: a colour code in a value
    // takes effect.
    case kIgmPathRow:
      WriteColored(con, Text(kIgmPathLabel) + c.IgmPath.Get(), 1);
      return;
    case kLordPathRow:
      WriteColored(con, Text(kLordPathLabel) + c.LordPath.Get(), 1);
      return;
    case kPasswordRow:
      WriteColored(con, Text(kPasswordLabel) + c.IgmPassword.Get(), 1);
      return;
    case kFightsRow:
      WriteColored(con, Text(kFightsLabel) + IntToText(c.MurkFights.Get()), 1);
      return;
    case kIntroRow:
      WriteColored(con, kIntroLabel, 0);
      WriteColored(con, YesNo(c.ShowIntro), 1);
      return;
    case kExpertRow:
      WriteColored(con, kExpertLabel, 0);
      WriteColored(con, YesNo(c.ExpertPrompts), 1);
      return;
    case kInstallRow:
      WriteColored(con, "  `02I.  Install IGM", 1);
      return;
    case kUninstallRow:
      WriteColored(con, "  `02U.  Un-Install IGM (I'll cry if you do)", 1);
      return;
    case kHelpRow:
      WriteColored(con, "  `02H.  Help On Available Commands", 1);
      return;
    case kQuitRow:
      WriteColored(con, "  `02Q.  Quit Setup Program", 1);
      return;
  }
}

// Leaves the cursor in column 1 of the row below the menu, where the menu waits for its key.
void DrawMenu(Console& con, const ModuleConfig& c) {
  for (int row = kTitleRow; row <= kQuitRow; ++row) DrawRow(con, c, static_cast<MenuRow>(row));
}

// Options 1 to 3: the field's text on its menu row, upper-cased while typed.
template <std::size_t N>
Text EditUpcased(SetupContext& ctx, const TextField<N>& field, MenuRow row) {
  Text value = field.Get();
  ctx.editor.EditUpcase = true;
  EditField(ctx.console, ctx.editor, value, value, N, kValueColumn, ScreenRow(row));
  ctx.editor.EditUpcase = false;
  return value;
}

// Options 1 and 2: a directory, with its backslash added after the edit (Esc included). The
// field keeps its first N characters, so a full path gets none.
template <std::size_t N>
void EditPath(SetupContext& ctx, TextField<N>& field, MenuRow row) {
  field.Set(AddBackslash(EditUpcased(ctx, field, row)));
}

// Option 4: digits only; a number out of 0..kMaxFights, or none, leaves MurkFights alone.
void EditFights(SetupContext& ctx) {
  ModuleConfig& c = ctx.config.record;
  Text number;
  ctx.editor.EditFilter = FilterDigits;
  EditField(ctx.console, ctx.editor, number, IntToText(c.MurkFights.Get()), kFightsWidth,
            kValueColumn, ScreenRow(kFightsRow));
  ctx.editor.EditFilter = FilterPrintable;
  if (const std::optional<std::int16_t> fights = FightsFromText(number)) c.MurkFights.Set(*fights);
}

std::uint8_t Toggled(std::uint8_t flag) {
  return flag != 0 ? 0 : 1;
}

}  // namespace

void SetupMenu(SetupContext& ctx) {
  Console& con = ctx.console;
  ModuleConfig& c = ctx.config.record;
  for (;;) {
    FlushKeys(con);
    con.TextAttr = kMenuAttr;
    con.ClearScreen();
    DrawMenu(con, c);
    const std::uint8_t key = UpperAscii(con.ReadKey());
    switch (key) {
      case '1':
        EditPath(ctx, c.IgmPath, kIgmPathRow);
        break;
      case '2':
        EditPath(ctx, c.LordPath, kLordPathRow);
        break;
      case '3':
        c.IgmPassword.Set(EditUpcased(ctx, c.IgmPassword, kPasswordRow));
        break;
      case '4':
        EditFights(ctx);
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
    if (key == pc::kEsc || key == 'Q') return;
  }
}

}  // namespace duskmire
