#include "shell/options.h"

#include <algorithm>
#include <array>

namespace duskmire {
namespace {

// The long options and the short letter of each; a unique beginning of a long name will do.
struct OptionName {
  std::string_view name;
  char letter;
  CommandLine::Action action;
};
constexpr std::array<OptionName, 2> kOptions = {{
    {"help", 'h', CommandLine::Action::kHelp},
    {"version", 'V', CommandLine::Action::kVersion},
}};

// An argument as the refusal shows it: control bytes as \xNN, so that no argument can send
// the terminal an escape sequence through the message.
std::string Shown(std::string_view arg) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : arg) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// `what` names the argument, which appears quoted in its place.
CommandLine Refuse(std::string_view what, std::string_view arg) {
  CommandLine line;
  line.action = CommandLine::Action::kRefuse;
  line.exit_code = 2;
  line.message = std::string(kProgramName) + ": " + std::string(what) + " '" + Shown(arg) +
                 "' (see " + std::string(kProgramName) + " --help)\n";
  return line;
}

CommandLine Answer(CommandLine::Action action) {
  CommandLine line;
  line.action = action;
  line.exit_code = 0;
  line.message = action == CommandLine::Action::kHelp
                     ? UsageText()
                     : std::string(kProgramName) + " " + std::string(ProgramVersion()) + "\n";
  return line;
}

// "--name" or "--name=value", name not empty.
CommandLine LongOption(std::string_view arg) {
  const std::string_view body = arg.substr(2);
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  const OptionName* found = nullptr;
  int matches = 0;
  for (const OptionName& option : kOptions) {
    if (option.name == name) {
      found = &option;
      matches = 1;
      break;
    }
    if (!name.empty() && option.name.starts_with(name)) {
      found = &option;
      ++matches;
    }
  }
  if (matches == 0) return Refuse("unknown option", arg);
  if (matches > 1) return Refuse("ambiguous option", arg);
  if (equals != std::string_view::npos) return Refuse("unexpected value in", arg);
  return Answer(found->action);
}

// "-x...": the first letter decides, as each of the letters ends the command line.
CommandLine ShortOption(std::string_view arg) {
  for (const OptionName& option : kOptions) {
    if (arg[1] == option.letter) return Answer(option.action);
  }
  return Refuse("unknown option", arg);
}

void AppendList(std::string& out, std::string_view heading, std::span<const HelpItem> items) {
  std::size_t width = 0;
  for (const HelpItem& item : items) width = std::max(width, item.tag.size());
  const std::string indent(2 + width + 2, ' ');
  out += heading;
  out += ":\n";
  for (const HelpItem& item : items) {
    out += "  ";
    out += item.tag;
    out += std::string(width + 2 - item.tag.size(), ' ');
    for (const char c : item.text) {
      out += c;
      if (c == '\n') out += indent;
    }
    out += '\n';
  }
}

}  // namespace

std::string_view ProgramVersion() {
  return DUSK_VERSION;
}

CommandLine ParseCommandLine(std::span<const char* const> args) {
  bool options_ended = false;
  for (const char* raw : args) {
    const std::string_view arg = raw;
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && arg.size() > 2 && arg.starts_with("--")) {
      return LongOption(arg);
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      return ShortOption(arg);
    } else {
      return Refuse("unexpected argument", arg);
    }
  }
  return CommandLine{};
}

int AnswerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err) {
  if (line.action == CommandLine::Action::kRefuse) {
    std::fputs(line.message.c_str(), err);
    std::fflush(err);
    return line.exit_code;
  }
  const bool written = std::fputs(line.message.c_str(), out) >= 0;
  if (std::fflush(out) != 0 || !written || std::ferror(out)) {
    std::fputs((std::string(kProgramName) + ": cannot write the answer\n").c_str(), err);
    return 1;
  }
  return line.exit_code;
}

std::string UsageText() {
  std::string out = "Usage: " + std::string(kProgramName) +
                    " [--help | --version]\n"
                    "\n"
                    "The setup program of Duskmire, an in-game module for the door game LORD.\n"
                    "Run it in the module's directory: it edits DUSKMIRE.DAT there on a\n"
                    "one-page menu, installs the module into LORD's 3RDPARTY.DAT, posts its\n"
                    "news into LORD's LOGNOW.TXT and removes the module again. Its paths\n"
                    "are DOS paths, as LORD reads them (see DUSKMIRE_DRIVE_X below).\n"
                    "\n";
  AppendList(out, "Keys", kHelpKeys);
  out +=
      "In a field, typing replaces the value; Left, Right, Home and End move, Ins\n"
      "switches insert and overwrite, Ctrl-Y clears, Enter keeps, Esc restores.\n"
      "\n";
  AppendList(out, "Files", kHelpFiles);
  out += "\n";
  AppendList(out, "Environment", kHelpEnvironment);
  out += "\n";
  AppendList(out, "Exit status", kHelpExitStatus);
  out += "\nSee duskmire-setup(1) for the whole story.\n";
  return out;
}

}  // namespace duskmire
