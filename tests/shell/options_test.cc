// The command line: what each argument asks for, the usage text, the answer on its streams,
// and the manual page listing what the usage lists.
#include "shell/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace duskmire {
namespace {

using Action = CommandLine::Action;

// Takes the arguments without the program's name, so an empty list stands for a bare start. The
// span only views the vector's pointers, and the vector lives until the parser has returned.
CommandLine Parse(const std::vector<const char*>& args) {
  return ParseCommandLine(std::span<const char* const>(args.data(), args.size()));
}

// Builds the trace text that tells a failing row apart. The brackets make an empty argument
// visible: {"-C", ""} gives "[-C] []", while an empty list gives "(none)".
std::string Join(const std::vector<const char*>& args) {
  std::string out;
  for (const char* a : args) out += std::string(out.empty() ? "" : " ") + "[" + a + "]";
  return out.empty() ? "(none)" : out;
}

TEST(CommandLineTest, EachArgumentListAsksForOneThing) {
  struct Case {
    std::vector<const char*> args;
    Action action;
    const char* named;  // for a refusal: the argument as the message quotes it
  };
  static const Case kCases[] = {
      {{}, Action::kRun, nullptr},
      {{"--"}, Action::kRun, nullptr},  // ends the options; nothing follows
      {{"--help"}, Action::kHelp, nullptr},
      {{"-h"}, Action::kHelp, nullptr},
      {{"/?"}, Action::kHelp, nullptr},    // as DOS programs are asked
      {{"--he"}, Action::kHelp, nullptr},  // a unique beginning of a long name
      {{"--h"}, Action::kHelp, nullptr},
      {{"-hV"}, Action::kHelp, nullptr},  // the first letter decides
      {{"--version"}, Action::kVersion, nullptr},
      {{"-V"}, Action::kVersion, nullptr},
      {{"--vers"}, Action::kVersion, nullptr},
      {{"-Vh"}, Action::kVersion, nullptr},
      {{"--help", "--bogus"}, Action::kHelp, nullptr},  // the first deciding argument wins
      {{"--version", "--help"}, Action::kVersion, nullptr},
      {{"show", "--help"}, Action::kHelp, nullptr},  // options after the command too
      {{"set", "/?"}, Action::kHelp, nullptr},
      {{"--", "--help"}, Action::kRefuse, "'--help'"},  // no option after "--"
      {{"--", "/?"}, Action::kRefuse, "'/?'"},
      {{"--bogus", "--help"}, Action::kRefuse, "'--bogus'"},
      {{"--helpme"}, Action::kRefuse, "'--helpme'"},
      {{"---help"}, Action::kRefuse, "'---help'"},
      {{"--help=yes"}, Action::kRefuse, "'--help=yes'"},
      {{"--=x"}, Action::kRefuse, "'--=x'"},
      {{"--d"}, Action::kRefuse, "'--d'"},  // --drive or --dosbox-conf
      {{"-x"}, Action::kRefuse, "'-x'"},
      {{"-v"}, Action::kRefuse, "'-v'"},       // the version's letter is upper case
      {{"-c", "x"}, Action::kRefuse, "'-c'"},  // so is the directory's
      {{"-xh"}, Action::kRefuse, "'-xh'"},
      {{"-"}, Action::kRefuse, "'-'"},
      {{""}, Action::kRefuse, "''"},
      {{"DUSKMIRE.DAT"}, Action::kRefuse, "'DUSKMIRE.DAT'"},
      {{"Show"}, Action::kRefuse, "'Show'"},  // command words are lower case
      {{"--", "C:\\LORD\\"}, Action::kRefuse, "'C:\\LORD\\'"},
      {{"show", "extra"}, Action::kRefuse, "'extra'"},
      {{"show", "install"}, Action::kRefuse, "'install'"},
      {{"set"}, Action::kRefuse, "'set'"},
      {{"set", "IgmPath"}, Action::kRefuse, "'IgmPath'"},
      {{"set", "=C:\\"}, Action::kRefuse, "'=C:\\'"},
      {{"--announce", "show"}, Action::kRefuse, "'--announce'"},
      {{"--announce"}, Action::kRefuse, "'--announce'"},  // the menu asks itself
      {{"install", "--announce=yes"}, Action::kRefuse, "'--announce=yes'"},
      {{"-C"}, Action::kRefuse, "'-C'"},
      {{"-C", ""}, Action::kRefuse, "'-C'"},
      {{"--drive"}, Action::kRefuse, "'--drive'"},
      {{"--drive", "C"}, Action::kRefuse, "'C'"},
      {{"--drive", "C:=/srv"}, Action::kRefuse, "'C:=/srv'"},
      {{"--drive", "CD=/srv"}, Action::kRefuse, "'CD=/srv'"},
      {{"--drive", "1=/srv"}, Action::kRefuse, "'1=/srv'"},
      {{"--drive", "C="}, Action::kRefuse, "'C='"},
      {{"--dosbox-conf="}, Action::kRefuse, "'--dosbox-conf='"},
      {{"--no-dosbox=1"}, Action::kRefuse, "'--no-dosbox=1'"},
      // A control byte, or a byte that is no UTF-8, cannot reach the terminal through the
      // message; UTF-8 text passes.
      {{"\x1b[2J\x07"}, Action::kRefuse, "'\\x1B[2J\\x07'"},
      {{"--\x7f"}, Action::kRefuse, "'--\\x7F'"},
      {{"\xC2\x9B"
        "2J"},
       Action::kRefuse,
       "'\\xC2\\x9B2J'"},  // C1's CSI
      {{"\x9B"
        "2J"},
       Action::kRefuse,
       "'\\x9B2J'"},
      {{"\xC3\xA9t\xC3\xA9"}, Action::kRefuse, "'\xC3\xA9t\xC3\xA9'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Join(c.args));
    const CommandLine line = Parse(c.args);
    // An EXPECT, not an ASSERT, so one wrong row does not keep the rows after it from being
    // checked.
    EXPECT_EQ(line.action, c.action);
    // The switch goes by the action the row expects, not by the one parsed, so a row with the
    // wrong action usually fails its message or exit code checks as well.
    switch (c.action) {
      case Action::kRun:
        EXPECT_TRUE(line.message.empty());
        break;
      case Action::kHelp:
        EXPECT_EQ(line.exit_code, 0);
        EXPECT_EQ(line.message, UsageText());
        break;
      case Action::kVersion:
        EXPECT_EQ(line.exit_code, 0);
        EXPECT_EQ(line.message, "duskmire-setup " + std::string(ProgramVersion()) + "\n");
        break;
      case Action::kRefuse:
        EXPECT_EQ(line.exit_code, kExitUsage);
        EXPECT_TRUE(line.message.starts_with("duskmire-setup: ")) << line.message;
        // The row's text carries its own single quotes, so the message has to quote the argument
        // whole. The pointer is null in rows of the other actions, which is why it is read in this
        // branch alone.
        EXPECT_NE(line.message.find(c.named), std::string::npos) << line.message;
        // One newline in all, and the next check puts it at the very end, so the refusal is a
        // single complete line whatever the argument held.
        EXPECT_EQ(std::count(line.message.begin(), line.message.end(), '\n'), 1);
        EXPECT_TRUE(line.message.ends_with("\n"));
        // The range stops one short of the end because the closing newline is itself below 0x20.
        // The rest of the message has to be free of control bytes.
        EXPECT_TRUE(std::none_of(line.message.begin(), line.message.end() - 1, [](char ch) {
          // Where char is signed, the UTF-8 byte 0xC3 would be -61 and count as below 0x20, and
          // the row with accented text would fail. The test goes byte by byte, so a character with
          // 9B as its second byte, such as C3 9B, would be rejected too.
          const auto byte = static_cast<unsigned char>(ch);
          return byte < 0x20 || byte == 0x7F || byte == 0x9B;
        })) << line.message;
        break;
    }
  }
}

TEST(CommandLineTest, TheMenuAndTheCommandsTakeTheirOptions) {
  using Command = CommandLine::Command;
  {
    SCOPED_TRACE("the menu with options");
    // One list mixes the ways to write an option: value in the next argument, value after "=",
    // value joined to the short letter as in -Crel, and a shortened long name, --no.
    const CommandLine line =
        Parse({"-C", "/srv/bbs/c/bbs/duskmire", "--drive", "c=/srv/bbs/c", "--drive=D=/mnt/d",
               "--dosbox-conf", "a.conf", "--dosbox-conf=b.conf", "-Crel", "--no"});
    // The fields below mean something only for a command line that is to be run, so the test stops
    // here otherwise.
    ASSERT_EQ(line.action, Action::kRun);
    EXPECT_EQ(line.command, Command::kMenu);
    // A repeated -C adds to the list instead of replacing the earlier directory, and the order
    // given is kept. The relative "rel" comes through as typed.
    EXPECT_EQ(line.work_dirs, (std::vector<std::string>{"/srv/bbs/c/bbs/duskmire", "rel"}));
    // The drive letter comes out in upper case whichever way it was typed: "c=/srv/bbs/c" becomes
    // C with "/srv/bbs/c". The pairs keep the order of the command line.
    const std::vector<std::pair<char, std::string>> drives{{'C', "/srv/bbs/c"}, {'D', "/mnt/d"}};
    EXPECT_EQ(line.platform.drives, drives);
    EXPECT_EQ(line.platform.dosbox_confs, (std::vector<std::string>{"a.conf", "b.conf"}));
    // "--no" is accepted as a unique beginning of --no-dosbox. A second option starting with "no"
    // would make it ambiguous, as "--d" is in the table of refusals, and this check would fail.
    EXPECT_TRUE(line.platform.no_dosbox);
    EXPECT_FALSE(line.announce);
  }
  struct Case {
    std::vector<const char*> args;
    Command command;
    // The NAME=VALUE arguments as typed: the parser neither corrects the case of a name nor drops
    // an empty value, so "murkfights=" arrives unchanged.
    std::vector<std::string> assignments;
    bool announce;
  };
  const Case cases[] = {
      {{"show"}, Command::kShow, {}, false},
      {{"--", "show"}, Command::kShow, {}, false},
      {{"set", "IgmPath=C:\\X", "murkfights="},
       Command::kSet,
       {"IgmPath=C:\\X", "murkfights="},
       false},
      // Behind "--" a NAME=VALUE may look like an option's value.
      {{"set", "--", "IgmPassword=--x"}, Command::kSet, {"IgmPassword=--x"}, false},
      {{"set", "Nope=1"}, Command::kSet, {"Nope=1"}, false},  // names are set's to judge
      {{"install"}, Command::kInstall, {}, false},
      {{"install", "--announce"}, Command::kInstall, {}, true},
      {{"install", "--ann"}, Command::kInstall, {}, true},
      {{"--announce", "install"}, Command::kInstall, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    const CommandLine line = Parse(c.args);
    // Leaves the whole test at the first row that is refused, and prints the refusal to show why.
    ASSERT_EQ(line.action, Action::kRun) << line.message;
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.assignments, c.assignments);
    EXPECT_EQ(line.announce, c.announce);
  }
}

TEST(CommandLineTest, VersionIsThreeNumbers) {
  const std::string version(ProgramVersion());
  int major = -1, minor = -1, patch = -1;
  char rest = 0;
  // The trailing %c catches anything after the third number. "1.2.3" converts three items,
  // "1.2.3x" four and "1.2" two, so exactly 3 means three numbers and nothing more.
  EXPECT_EQ(std::sscanf(version.c_str(), "%d.%d.%d%c", &major, &minor, &patch, &rest), 3)
      << version;
}

// Splits at newlines and drops them. Blank lines inside the text stay as empty strings, but a
// final newline adds no empty line at the end. The usage test and ManualTags both rely on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(UsageTextTest, ShowsEveryListEntryWithinEightyColumns) {
  const std::string usage = UsageText();
  ASSERT_TRUE(usage.starts_with("Usage: duskmire-setup [OPTIONS]")) << usage;
  ASSERT_TRUE(usage.ends_with("\n"));
  for (const std::string& line : Lines(usage)) {
    // At most 79 bytes, which leaves the last column of an 80-column terminal free. The size
    // counts bytes, so a non-ASCII character would count more than once.
    EXPECT_LT(line.size(), 80u) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    // back() must not be called on an empty string, and blank lines are allowed in the usage.
    if (!line.empty()) {
      EXPECT_NE(line.back(), ' ') << "[" << line << "]";
    }
  }
  // The expected entries come from the program's own help tables, so an entry added to one of them
  // is checked here without a change to the test. A new table needs its own row.
  const std::pair<const char*, std::span<const HelpItem>> lists[] = {
      {"Commands:", kHelpCommands},
      {"Options:", kHelpOptions},
      {"Keys:", kHelpKeys},
      {"Files:", kHelpFiles},
      {"Environment:", kHelpEnvironment},
      {"Exit status:", kHelpExitStatus}};
  for (const auto& [heading, items] : lists) {
    // The newlines on both sides make the heading a line of its own, so the same word inside a
    // sentence does not match.
    const std::size_t at = usage.find(std::string("\n") + heading + "\n");
    // An empty list (the Windows build reads no variable) has no heading either.
    if (items.empty()) {
      EXPECT_EQ(at, std::string::npos) << heading;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << heading;
    // Each entry starts a line of the list, tag first, in the list's order.
    std::size_t from = at;
    for (const HelpItem& item : items) {
      // The blank after the tag keeps a tag from matching a longer one that begins the same way,
      // and the two blanks before it fix the indentation.
      const std::size_t entry = usage.find("\n  " + std::string(item.tag) + " ", from);
      ASSERT_NE(entry, std::string::npos) << heading << " " << item.tag;
      // The next search starts just past this entry's newline, so entries out of order are not
      // found and one line cannot serve for two equal tags.
      from = entry + 1;
    }
  }
#ifdef _WIN32
  // What the Windows build has not: terminal variables, POSIX signals, drive variables.
  for (const char* absent : {"TERM", "ESCDELAY", "SIGTERM", "DUSKMIRE_DRIVE_"}) {
    EXPECT_EQ(usage.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(usage.find("Ctrl-Break"), std::string::npos);
#else
  EXPECT_NE(usage.find("DUSKMIRE_DRIVE_C=/srv/bbs/c duskmire-setup"), std::string::npos);
  EXPECT_NE(usage.find("ESCDELAY"), std::string::npos);
  EXPECT_NE(usage.find("SIGTERM"), std::string::npos);
#endif
}

// A stream that collects what is written to it.
struct Capture {
  // tmpfile returns null on failure, so a test checks the pointer before using the stream. Closing
  // it on destruction also removes the temporary file.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
  std::string Text() const {
    // The stream was being written, and C requires a flush or a reposition before it may be read.
    // Afterwards the position is at the end of the text.
    std::fflush(file.get());
    std::rewind(file.get());
    std::string out;
    // c is an int so that a byte FF stays distinct from EOF.
    for (int c; (c = std::fgetc(file.get())) != EOF;) out += static_cast<char>(c);
    return out;
  }
};

TEST(AnswerCommandLineTest, EachAnswerGoesToItsStream) {
  struct Case {
    std::vector<const char*> args;
    int exit_code;
    bool on_out;  // else on err
  };
  static const Case kCases[] = {
      {{"--help"}, 0, true},
      {{"--version"}, 0, true},
      {{"--bogus"}, kExitUsage, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Join(c.args));
    Capture out, err;
    ASSERT_TRUE(out.file && err.file);
    const CommandLine line = Parse(c.args);
    // The answer's return value is the exit status for the program. The two checks below compare
    // both streams in full, so text on the wrong stream fails as surely as missing text.
    EXPECT_EQ(AnswerCommandLine(line, out.file.get(), err.file.get()), c.exit_code);
    EXPECT_EQ(out.Text(), c.on_out ? line.message : "");
    EXPECT_EQ(err.Text(), c.on_out ? "" : line.message);
  }
}

TEST(AnswerCommandLineTest, AnAnswerThatCannotBeWrittenFails) {
  // /dev/full takes no byte: every write fails with ENOSPC.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(std::fopen("/dev/full", "w"), &std::fclose);
  ASSERT_TRUE(full);
  for (const char* arg : {"--help", "--version"}) {
    Capture err;
    // Such a short text can sit in the stream's buffer without an error until it is flushed, so
    // status 1 requires the answer to notice a failed flush, not just a failed write call. The
    // complaint then goes to the other stream.
    EXPECT_EQ(AnswerCommandLine(Parse({arg}), full.get(), err.file.get()), 1) << arg;
    EXPECT_EQ(err.Text(), "duskmire-setup: cannot write the answer\n") << arg;
    // A stream's error flag stays set until it is cleared. Without this the second round could
    // pass on the error left by the first.
    std::clearerr(full.get());
  }
}

// The tags of the manual page's entries (.TP and the line after it) in each section, as
// the reader sees them: font macros joined as roff joins them, escapes resolved.
std::map<std::string, std::vector<std::string>> ManualTags(const std::string& page) {
  // Splits a macro line into arguments as roff does: blanks separate, double quotes hold blanks
  // together. `.BR Q ", " Esc` gives ".BR", "Q", ", " and "Esc". The flag any records that quotes
  // were seen, so "" still counts as an empty argument, while a run of blanks adds none.
  auto words = [](const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, any = false;
    for (const char c : line) {
      if (c == '"') {
        quoted = !quoted;
        any = true;
      } else if (c == ' ' && !quoted) {
        if (any || !word.empty()) out.push_back(word);
        word.clear();
        any = false;
      } else {
        word += c;
      }
    }
    if (any || !word.empty()) out.push_back(word);
    return out;
  };
  // Resolves the escapes in a tag: \fB and its like vanish, \& has no width, \e is a backslash,
  // and another escaped character stands for itself. `\-\-help\&` becomes "--help". A lone
  // backslash at the end is kept. Font names are taken to be one letter long.
  auto unescape = [](const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '\\' || i + 1 == s.size()) {
        out += s[i];
      } else if (s[i + 1] == 'f' && i + 2 < s.size()) {
        // Two steps here and one from the loop pass over the backslash, the f and the font's
        // letter.
        i += 2;  // a font change
      } else if (s[i + 1] == '&') {
        i += 1;
      } else {
        out += s[i + 1] == 'e' ? '\\' : s[i + 1];  // \- \e \.
        i += 1;
      }
    }
    return out;
  };
  std::map<std::string, std::vector<std::string>> tags;
  std::string section;
  const std::vector<std::string> lines = Lines(page);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with(".SH ")) {
      // Joining the words with one blank gives the same section name whether the heading is quoted
      // or not.
      std::vector<std::string> w = words(line.substr(4));
      section.clear();
      for (const std::string& part : w) section += (section.empty() ? "" : " ") + part;
    } else if ((line == ".TP" || line.starts_with(".TP ")) && i + 1 < lines.size()) {
      // Advancing i consumes the tag's line, so the loop does not look at it again. The condition
      // above guarantees that there is a next line.
      const std::string& tag_line = lines[++i];
      std::string tag;
      if (tag_line.starts_with(".")) {
        std::vector<std::string> w = words(tag_line);
        const std::string macro = w.front().substr(1);
        const bool alternating = macro.size() == 2;  // .BR .IR .BI ...: joined without blanks
        // Starts at 1 because the first word is the macro itself. `.BI DUSKMIRE_DRIVE_ X` joins to
        // "DUSKMIRE_DRIVE_X", while a one-letter macro such as .B puts a blank between its
        // arguments.
        for (std::size_t k = 1; k < w.size(); ++k) {
          tag += (alternating || k == 1 ? "" : " ") + w[k];
        }
      } else {
        tag = tag_line;
      }
      // The section's key comes into being with its first tag, so a section without .TP entries is
      // absent from the map.
      tags[section].push_back(unescape(tag));
    }
  }
  return tags;
}

TEST(ManualPageTest, ListsWhatTheUsageLists) {
#ifdef _WIN32
  GTEST_SKIP() << "the manual page is the POSIX build's; the Windows usage lists its own";
#endif
  std::ifstream in(DUSK_SOURCE_DIR "/man/duskmire-setup.1.in");
  ASSERT_TRUE(in) << "the manual page's source is missing";
  std::stringstream page;
  page << in.rdbuf();
  const auto tags = ManualTags(page.str());
  const std::pair<const char*, std::span<const HelpItem>> lists[] = {
      {"COMMANDS", kHelpCommands},
      {"OPTIONS", kHelpOptions},
      {"KEYS", kHelpKeys},
      {"FILES", kHelpFiles},
      {"ENVIRONMENT", kHelpEnvironment},
      {"EXIT STATUS", kHelpExitStatus}};
  for (const auto& [section, items] : lists) {
    std::vector<std::string> expected;
    for (const HelpItem& item : items) expected.emplace_back(item.tag);
    const auto found = tags.find(section);
    ASSERT_NE(found, tags.end()) << "no section " << section;
    // Compares the whole lists, so a missing, extra, repeated or reordered entry in the manual
    // page fails, as does a tag spelled differently.
    EXPECT_EQ(found->second, expected) << section;
  }
  // The page carries the release the build states, filled in when it is installed.
  EXPECT_NE(page.str().find("\"duskmire-setup @PROJECT_VERSION@\""), std::string::npos);
}

// The reader of tags itself, on the forms the page uses.
TEST(ManualPageTest, TagsReadAsRoffShowsThem) {
  // A small page with the forms that are easy to misread: a quoted heading, a quoted argument, .TP
  // with a width, a tag without a macro, and escapes. The body lines "text", "x" and "y" must not
  // turn up as tags.
  const auto tags = ManualTags(
      ".SH \"EXIT STATUS\"\n.TP\n.B 3-162\ntext\n.SH KEYS\n.TP\n.BR Q \", \" Esc\nx\n"
      ".TP 8\n.BI DUSKMIRE_DRIVE_ X\ny\n.TP\nplain\n.TP\n.B \\-\\-help\\&\n");
  EXPECT_EQ(tags.at("EXIT STATUS"), std::vector<std::string>{"3-162"});
  EXPECT_EQ(tags.at("KEYS"),
            (std::vector<std::string>{"Q, Esc", "DUSKMIRE_DRIVE_X", "plain", "--help"}));
}

}  // namespace
}  // namespace duskmire
