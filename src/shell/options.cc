/*
 * Turns the program's arguments into one CommandLine that says what to do, and prints the answers
 * that need no further work. A single pass collects options, the command word and its operands.
 * The pass stops early at a help or version request or at the first refusal; otherwise the checks
 * that depend on the whole line come last. A refusal is an ordinary CommandLine with its message
 * and exit code filled in, so the caller looks at one result type for every outcome. The tables
 * drive the recognition of names, while the help text takes its lists from elsewhere.
 */
#include "shell/options.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"

namespace duskmire {
namespace {

using Action = CommandLine::Action;
using Command = CommandLine::Command;

enum class Option { kHelp, kVersion, kWorkDir, kDrive, kDosboxConf, kNoDosbox, kAnnounce };

// The long options, the short letter of those that have one, and whether a value follows.
// A unique beginning of a long name will do.
struct OptionName {
  std::string_view name;
  // ShortOption skips an entry with 0 here, just as LongOption skips one whose name is empty.
  char letter;  // 0: none
  Option option;
  // Its emptiness also steers the parsing: a non-empty text makes the option consume a value and
  // refuse an empty one.
  std::string_view value;  // what the value is, as a refusal names it; empty: no value
};
constexpr std::array<OptionName, 7> kOptions = {{
    {"help", 'h', Option::kHelp, ""},
    {"version", 'V', Option::kVersion, ""},
    {"", 'C', Option::kWorkDir, "a directory"},
    {"drive", 0, Option::kDrive, "X=DIR, a drive letter and a host directory"},
    {"dosbox-conf", 0, Option::kDosboxConf, "a DOSBox configuration file"},
    {"no-dosbox", 0, Option::kNoDosbox, ""},
    {"announce", 0, Option::kAnnounce, ""},
}};

struct CommandName {
  std::string_view name;
  Command command;
};
constexpr std::array<CommandName, 5> kCommands = {{
    {"show", Command::kShow},
    {"set", Command::kSet},
    {"install", Command::kInstall},
    {"remove", Command::kRemove},
    {"check", Command::kCheck},
}};

// Starts from a fresh CommandLine, so options collected before --help or --version are dropped.
CommandLine Answer(Action action) {
  CommandLine line;
  line.action = action;
  line.exit_code = kExitDone;
  line.message = action == Action::kHelp
                     ? UsageText()
                     : std::string(kProgramName) + " " + std::string(ProgramVersion()) + "\n";
  return line;
}

// Reads the arguments one by one into `line`; the first that decides the outcome (help,
// version, a refusal) ends the reading.
class Parser {
 public:
  explicit Parser(std::span<const char* const> args) : args_(args) {}

  CommandLine Run() {
    bool options_ended = false;
    // next_ moves past the argument before it is handled, so TakeNext finds the following one
    // there and can consume it. The loop header therefore has no increment of its own.
    for (next_ = 0; next_ < args_.size();) {
      const std::string_view arg = args_[next_++];
      std::optional<CommandLine> decided;
      // Must come before the tests for options. Only the first "--" is swallowed; after it
      // everything is an operand, a second "--" included. Options are accepted behind the command
      // word too, as in "install --announce".
      if (!options_ended && arg == "--") {
        options_ended = true;
      } else if (!options_ended && arg == "/?") {
        decided = Answer(Action::kHelp);
      } else if (!options_ended && arg.size() > 2 && arg.starts_with("--")) {
        decided = LongOption(arg);
      } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
        // A lone "-" fails the size test and goes to Operand.
        decided = ShortOption(arg);
      } else {
        decided = Operand(arg);
      }
      if (decided) return *decided;
    }
    // Reached only when no argument settled the outcome by itself.
    return Finish();
  }

 private:
  // "--name" or "--name=value", name not empty.
  std::optional<CommandLine> LongOption(std::string_view arg) {
    const std::string_view body = arg.substr(2);
    const std::size_t equals = body.find('=');
    // Without a '=', equals is npos and substr takes the whole body.
    const std::string_view name = body.substr(0, equals);
    const OptionName* found = nullptr;
    int matches = 0;
    for (const OptionName& option : kOptions) {
      // The entry for -C has no long name. Without this skip, "--=x", whose name is empty, would
      // match it exactly.
      if (option.name.empty()) continue;
      // An exact name wins over any beginnings counted so far, hence the reset to 1 and the break.
      if (option.name == name) {
        found = &option;
        matches = 1;
        break;
      }
      // "--dr" matches drive alone, but "--d" matches drive and dosbox-conf, so matches becomes 2
      // and the argument is refused as ambiguous.
      if (!name.empty() && option.name.starts_with(name)) {
        found = &option;
        ++matches;
      }
    }
    if (matches == 0) return Refusal("unknown option", arg);
    if (matches > 1) return Refusal("ambiguous option", arg);
    if (found->value.empty()) {
      if (equals != std::string_view::npos) return Refusal("unexpected value in", arg);
      return Take(*found, arg, {});
    }
    if (equals != std::string_view::npos) return Take(*found, arg, body.substr(equals + 1));
    return TakeNext(*found, arg);
  }

  // "-x...": the first letter decides; a letter that takes a value takes the rest of the
  // argument, or the next one.
  std::optional<CommandLine> ShortOption(std::string_view arg) {
    for (const OptionName& option : kOptions) {
      if (option.letter == 0 || arg[1] != option.letter) continue;
      if (option.value.empty()) return Take(option, arg, {});
      // "-Cgames" gives "games". A '=' is not special here: "-C=games" gives "=games".
      if (arg.size() > 2) return Take(option, arg, arg.substr(2));
      return TakeNext(option, arg);
    }
    return Refusal("unknown option", arg);
  }

  // Takes the next argument whatever it looks like, even "--" or one that begins with '-'.
  std::optional<CommandLine> TakeNext(const OptionName& option, std::string_view arg) {
    if (next_ == args_.size()) return Refusal(Needs(option), arg);
    return Take(option, arg, args_[next_++]);
  }

  static std::string Needs(const OptionName& option) {
    return "a value (" + std::string(option.value) + ") is missing after";
  }

  std::optional<CommandLine> Take(const OptionName& option, std::string_view arg,
                                  std::string_view value) {
    // Catches "--drive=" and an empty argument after the option; both are refused like a value
    // that is absent.
    if (!option.value.empty() && value.empty()) return Refusal(Needs(option), arg);
    switch (option.option) {
      case Option::kHelp:
        return Answer(Action::kHelp);
      case Option::kVersion:
        return Answer(Action::kVersion);
      case Option::kWorkDir:
        line_.work_dirs.emplace_back(value);
        break;
      case Option::kDrive: {
        // X=DIR: one letter, then the host directory.
        if (value.size() < 3 || value[1] != '=' || !IsAsciiLetter(value[0])) {
          return Refusal("--drive takes X=DIR (a drive letter and a host directory), not", value);
        }
        line_.platform.drives.emplace_back(UpperAscii(value[0]), std::string(value.substr(2)));
        break;
      }
      case Option::kDosboxConf:
        line_.platform.dosbox_confs.emplace_back(value);
        break;
      case Option::kNoDosbox:
        line_.platform.no_dosbox = true;
        break;
      case Option::kAnnounce:
        // Kept as typed, abbreviation included, for the refusal Finish may give.
        announce_arg_ = arg;
        line_.announce = true;
        break;
    }
    return std::nullopt;
  }

  // The first operand must be a command word, spelled in full and in the same case as in the
  // table. Later ones are accepted only by set.
  std::optional<CommandLine> Operand(std::string_view arg) {
    if (!command_word_) {
      for (const CommandName& c : kCommands) {
        if (c.name == arg) {
          line_.command = c.command;
          command_word_ = true;
          return std::nullopt;
        }
      }
      return Refusal("unknown command", arg);
    }
    if (line_.command == Command::kSet) {
      // Only the form is judged here: a name of at least one character before the first '='. "A="
      // passes with an empty value, and further '=' signs stay in the argument.
      const std::size_t equals = arg.find('=');
      if (equals == std::string_view::npos || equals == 0) {
        return Refusal("set takes NAME=VALUE, not", arg);
      }
      line_.assignments.emplace_back(arg);
      return std::nullopt;
    }
    return Refusal("unexpected argument", arg);
  }

  // These checks wait for the end because --announce may stand before the command word and the
  // assignments come after set.
  CommandLine Finish() {
    if (line_.command == Command::kSet && line_.assignments.empty()) {
      return Refusal("nothing to set: NAME=VALUE is missing after", "set");
    }
    if (line_.announce && line_.command != Command::kInstall) {
      return Refusal("only install takes", announce_arg_);
    }
    return line_;
  }

  static bool IsAsciiLetter(char c) { return UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z'; }

  std::span<const char* const> args_;
  std::size_t next_ = 0;
  CommandLine line_;
  bool command_word_ = false;
  std::string announce_arg_;
};

// Lines up the texts behind the longest tag. With tags of 4 and 9 characters the indent is 2 + 9 +
// 2 = 13, and the shorter tag is followed by 7 spaces.
void AppendList(std::string& out, std::string_view heading, std::span<const HelpItem> items) {
  if (items.empty()) return;
  std::size_t width = 0;
  for (const HelpItem& item : items) width = std::max(width, item.tag.size());
  const std::string indent(2 + width + 2, ' ');
  out += "\n";
  out += heading;
  out += ":\n";
  for (const HelpItem& item : items) {
    out += "  ";
    out += item.tag;
    out += std::string(width + 2 - item.tag.size(), ' ');
    for (const char c : item.text) {
      out += c;
      // A line break inside a text continues under the text column, not under the tag.
      if (c == '\n') out += indent;
    }
    out += '\n';
  }
}

}  // namespace

std::string_view ProgramVersion() {
  return DUSK_VERSION;
}

// Keeps an argument from sending control codes to the terminal when a message quotes it. A newline
// comes out as \x0A, and U+009B, stored as two bytes, as \xC2\x9B.
std::string ShownArgument(std::string_view arg) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t at = 0; at < arg.size();) {
    const std::size_t start = at;
    // DecodeUtf8 moves `at` past what it read, and the loop relies on that to advance. The bytes
    // from start to `at` are then copied or spelled out together.
    const std::optional<char32_t> cp = DecodeUtf8(arg, at);
    // C0 and C1 controls, DEL, and bytes that are no UTF-8 (which a terminal set to another
    // character set may take for a C1 control) are spelled out.
    if (cp && *cp >= 0x20 && (*cp < 0x7F || *cp >= 0xA0)) {
      out.append(arg.substr(start, at - start));
      continue;
    }
    for (std::size_t i = start; i < at; ++i) {
      // Unsigned, so that a byte of 80h or more gives an index from 0 to 15 after the shift.
      const auto byte = static_cast<unsigned char>(arg[i]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// `what` must read on into the quoted argument, as in "unknown option '--x'".
CommandLine Refusal(std::string_view what, std::string_view arg) {
  CommandLine line;
  line.action = Action::kRefuse;
  line.exit_code = kExitUsage;
  line.message = std::string(kProgramName) + ": " + std::string(what) + " '" + ShownArgument(arg) +
                 "' (see " + std::string(kProgramName) + " --help)\n";
  return line;
}

CommandLine ParseCommandLine(std::span<const char* const> args) {
  return Parser(args).Run();
}

int AnswerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err) {
  if (line.action == Action::kRefuse) {
    std::fputs(line.message.c_str(), err);
    std::fflush(err);
    return line.exit_code;
  }
  const bool written = std::fputs(line.message.c_str(), out) >= 0;
  // Buffered output may fail only when it is flushed, so the flush comes first in the condition
  // and runs even if fputs has failed.
  if (std::fflush(out) != 0 || !written || std::ferror(out)) {
    std::fputs((std::string(kProgramName) + ": cannot write the answer\n").c_str(), err);
    return kExitNoTerminal;
  }
  return line.exit_code;
}

std::string UsageText() {
  const std::string name(kProgramName);
  std::string out = "Usage: " + name + " [OPTIONS]                 the menu\n" + "       " + name +
                    " [OPTIONS] COMMAND [ARGS]  a command for scripts\n" +
                    "\n"
                    "The setup program of Duskmire, an in-game module for the door game LORD.\n"
                    "Run it in the module's directory: it edits DUSKMIRE.DAT there on a\n"
                    "one-page menu, installs the module into LORD's 3RDPARTY.DAT, posts its\n"
                    "news into LORD's LOGNOW.TXT and removes the module again. Its paths\n"
                    "are DOS paths, as LORD reads them.\n"
                    "\n"
                    "The commands do the menu's work from a script, on the same files: no\n"
                    "terminal, no key, no question. Their settings are IgmPath, LordPath,\n"
                    "IgmPassword, MurkFights, ShowIntro and ExpertPrompts (any letter case);\n"
                    "texts are UTF-8, as code page 437 shows them, and the flags yes or no.\n";
  AppendList(out, "Commands", kHelpCommands);
  AppendList(out, "Options", kHelpOptions);
  AppendList(out, "Keys", kHelpKeys);
  out +=
      "In a field, typing replaces the value; Left, Right, Home and End move, Ins\n"
      "switches insert and overwrite, Ctrl-Y clears, Enter keeps, Esc restores.\n";
  AppendList(out, "Files", kHelpFiles);
  AppendList(out, "Environment", kHelpEnvironment);
  AppendList(out, "Exit status", kHelpExitStatus);
#ifdef _WIN32
  out += "\nSee the README for the whole story.\n";
#else
  out += "\nSee duskmire-setup(1) for the whole story.\n";
#endif
  return out;
}

}  // namespace duskmire
