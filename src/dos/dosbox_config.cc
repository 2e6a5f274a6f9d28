#include "dos/dosbox_config.h"

#include <cstddef>
#include <optional>
#include <string>

#include "base/ascii.h"

namespace duskmire {
namespace {

// DOSBox 0.74's sections: a "[name]" of any other name begins none.
constexpr std::string_view kSections[] = {"sdl",    "dosbox",   "render", "cpu",     "mixer",
                                          "midi",   "sblaster", "gus",    "speaker", "joystick",
                                          "serial", "dos",      "ipx",    "autoexec"};

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s, std::string_view blanks = " \r\t\f\n") {
  const std::size_t from = s.find_first_not_of(blanks);
  if (from == std::string_view::npos) return {};
  return s.substr(from, s.find_last_not_of(blanks) - from + 1);
}

// The shell's redirections come off the line ("> nul", ">>log", "<in"), outside quotes; a
// "|" ends the command.
std::string WithoutRedirections(std::string_view line) {
  std::string out;
  bool quote = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote && c != '"') {
      out += c;
      continue;
    }
    if (c == '"') {
      quote = !quote;
    } else if (c == '>' || c == '<') {
      if (c == '>' && i + 1 < line.size() && line[i + 1] == '>') ++i;
      ++i;
      while (i < line.size() && line[i] == ' ') ++i;
      while (i < line.size() && line[i] != ' ' && line[i] != '<' && line[i] != '|') ++i;
      --i;
      continue;
    } else if (c == '|') {
      break;
    }
    out += c;
  }
  return out;
}

// A DOSBox program's arguments: words split at blanks; a word that begins with a quote runs
// to the next quote, blanks and all.
std::vector<std::string> SplitArguments(std::string_view s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    if (s[i] == '"') {
      ++i;
      while (i < s.size() && s[i] != '"') word += s[i++];
      if (i < s.size()) ++i;  // the closing quote
    } else {
      while (i < s.size() && s[i] != ' ') word += s[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// MOUNT's own reading of its arguments: options are found by name in any letter case,
// anywhere among them; the letter and the directory are then the first and second words
// of what is left.
class Arguments {
 public:
  explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {}

  bool HasFlag(std::string_view name) const {
    for (const std::string& w : words_) {
      if (EqualIgnoringCase(w, name)) return true;
    }
    return false;
  }
  // The word after option `name`, which needs one; both go when `remove`.
  std::optional<std::string> Value(std::string_view name, bool remove) {
    for (std::size_t i = 0; i < words_.size(); ++i) {
      if (!EqualIgnoringCase(words_[i], name)) continue;
      if (i + 1 == words_.size()) return std::nullopt;
      std::string value = words_[i + 1];
      if (remove) {
        words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(i),
                     words_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      }
      return value;
    }
    return std::nullopt;
  }
  // The `n`th word (1-based) of those left.
  const std::string* Word(std::size_t n) const {
    return n >= 1 && n <= words_.size() ? &words_[n - 1] : nullptr;
  }
  bool empty() const { return words_.empty(); }

 private:
  std::vector<std::string> words_;
};

// "c" or "c:", as MOUNT takes a drive letter.
char DriveLetter(const std::string* word) {
  if (word == nullptr || word->empty() || word->size() > 2) return 0;
  if (word->size() == 2 && (*word)[1] != ':') return 0;
  const char c = UpperAscii((*word)[0]);
  return c >= 'A' && c <= 'Z' ? c : 0;
}

bool IsAbsolute(std::string_view path, bool windows) {
  if (windows) {
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           path.starts_with("\\\\");
  }
  return path.starts_with("/");
}

// The command word of a shell line, as the shell takes it (up to a blank, "/", a tab or
// "="), and whether it names program `program` on DOSBox's Z: ("mount", "MOUNT.COM",
// "z:\mount").
bool Names(std::string_view command, std::string_view program) {
  if (command.size() >= 2 && UpperAscii(command[0]) == 'Z' && command[1] == ':') {
    command.remove_prefix(2);
    if (!command.empty() && command[0] == '\\') command.remove_prefix(1);
  }
  if (command.size() > 4 && EqualIgnoringCase(command.substr(command.size() - 4), ".COM")) {
    command.remove_suffix(4);
  }
  return EqualIgnoringCase(command, program);
}

DosboxMountLine Ignored(int line, std::string problem, char letter = 0) {
  DosboxMountLine m;
  m.line = line;
  m.kind = DosboxMountLine::Kind::kIgnored;
  m.letter = letter;
  m.problem = std::move(problem);
  return m;
}

// "-u X", as MOUNT and IMGMOUNT take it: drive X (the first letter of the word after -u) is
// unmounted. Nothing when there is no -u with a word after it.
std::optional<DosboxMountLine> Unmount(int line, Arguments& args) {
  std::optional<std::string> letter = args.Value("-u", false);
  if (!letter) return std::nullopt;
  const std::string first = letter->substr(0, 1);
  DosboxMountLine m = Ignored(line, "\"-u\" names no drive letter");
  m.letter = DriveLetter(&first);
  if (m.letter != 0) m.kind = DosboxMountLine::Kind::kUnmount;
  return m;
}

// What MOUNT does with `args`; nothing for the forms that only show something.
std::optional<DosboxMountLine> Mount(int line, Arguments args, const DosboxPaths& paths) {
  if (args.empty()) return std::nullopt;  // lists the mounts
  if (std::optional<DosboxMountLine> m = Unmount(line, args)) return m;
  if (args.Value("-z", false) || args.HasFlag("-cd")) return std::nullopt;
  const std::string type = args.Value("-t", true).value_or("dir");
  if (type != "dir" && type != "floppy" && type != "cdrom") {
    return Ignored(line, "DOSBox knows no mount type \"" + type + "\"");
  }
  args.Value("-freesize", true);
  args.Value("-size", true);
  const char letter = DriveLetter(args.Word(1));
  const std::string* dir = args.Word(2);
  if (letter == 0 || dir == nullptr || dir->empty()) {
    return Ignored(line, "DOSBox reads no drive letter and directory in this mount line");
  }
  DosboxMountLine m;
  m.line = line;
  m.letter = letter;
  std::string path = *dir;
  if (!paths.windows && path[0] == '~') {
    if ((path.size() == 1 || path[1] == '/') && !paths.home.empty()) {
      path = paths.home + path.substr(1);
    } else {
      m.kind = DosboxMountLine::Kind::kUnusable;
      m.path = path;
      m.problem = "the directory " + path + " names another user's home, which is not looked up";
      return m;
    }
  }
  if (!IsAbsolute(path, paths.windows)) {
    m.kind = DosboxMountLine::Kind::kUnusable;
    m.path = path;
    m.problem = "the directory " + path +
                " is relative to the directory DOSBox is started from, which is not known here";
    return m;
  }
  // DOSBox takes the directory with one trailing separator; the map keeps it without.
  while (path.size() > 1 && (path.back() == '/' || (paths.windows && path.back() == '\\')) &&
         !(paths.windows && path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  m.path = path;
  m.needs_directory = true;
  if (type == "cdrom") {
    m.kind = DosboxMountLine::Kind::kUnusable;
    m.problem = "a CD-ROM (mount -t cdrom), which DOS programs cannot write to";
  } else {
    m.kind = DosboxMountLine::Kind::kMount;
  }
  return m;
}

// What IMGMOUNT does with `args`: it mounts a disk image, whose files are not the system's.
std::optional<DosboxMountLine> ImageMount(int line, Arguments args) {
  if (std::optional<DosboxMountLine> m = Unmount(line, args)) return m;
  for (std::string_view option : {"-t", "-fs", "-size"}) args.Value(option, true);
  const char letter = DriveLetter(args.Word(1));
  if (letter == 0) return std::nullopt;  // a hard disk image for booting (2, 3): no drive
  DosboxMountLine m;
  m.line = line;
  m.kind = DosboxMountLine::Kind::kUnusable;
  m.letter = letter;
  if (const std::string* image = args.Word(2)) m.path = *image;
  m.problem = "a disk image (imgmount), whose files are not the system's";
  return m;
}

}  // namespace

std::vector<DosboxMountLine> ReadDosboxMounts(std::string_view text, const DosboxPaths& paths) {
  std::vector<DosboxMountLine> out;
  bool in_autoexec = false;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    std::string_view line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == '%') continue;
    if (line[0] == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      const std::string_view name = line.substr(1, close - 1);
      for (std::string_view known : kSections) {
        if (EqualIgnoringCase(name, known)) in_autoexec = known == "autoexec";
      }
      continue;
    }
    if (!in_autoexec) continue;

    // The shell: "@" only keeps the line from being echoed.
    std::string command_line(line);
    if (command_line[0] == '@') command_line[0] = ' ';
    command_line = WithoutRedirections(Trim(command_line, " \t"));
    std::string_view rest = Trim(command_line, " \t");
    std::size_t word_end = 0;
    while (word_end < rest.size() && rest[word_end] != ' ' && rest[word_end] != '/' &&
           rest[word_end] != '\t' && rest[word_end] != '=') {
      ++word_end;
    }
    const std::string_view command = rest.substr(0, word_end);
    const std::string_view arguments = rest.substr(word_end);
    std::optional<DosboxMountLine> m;
    if (EqualIgnoringCase(command, "exit")) {
      DosboxMountLine exit;
      exit.line = number;
      exit.kind = DosboxMountLine::Kind::kExit;
      m = exit;
    } else if (Names(command, "mount")) {
      m = Mount(number, Arguments(SplitArguments(arguments)), paths);
    } else if (Names(command, "imgmount")) {
      m = ImageMount(number, Arguments(SplitArguments(arguments)));
    }
    if (!m) continue;
    const bool exit = m->kind == DosboxMountLine::Kind::kExit;
    out.push_back(std::move(*m));
    if (exit) break;
  }
  return out;
}

}  // namespace duskmire
