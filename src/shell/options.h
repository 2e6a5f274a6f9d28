// The command line. The setup program itself takes no arguments; run natively it answers
// the two questions every command answers, --help and --version, and refuses anything else,
// all without a terminal and without touching a file or the terminal's settings.
//
// The lists below are what --help shows. The manual page, duskmire-setup(1), has one entry
// for every tag of each list, under KEYS, FILES, ENVIRONMENT and EXIT STATUS; a test holds
// the two together, so a change here needs one there.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace duskmire {

inline constexpr std::string_view kProgramName = "duskmire-setup";

// The release, as the build states it once for the program, the manual page and the package.
std::string_view ProgramVersion();

// One entry of a list in the usage text: a tag (a key, a file, a variable, an exit status)
// and what it means. A '\n' in `text` continues it on a new line under the first.
struct HelpItem {
  std::string_view tag;
  std::string_view text;
};

inline constexpr HelpItem kHelpKeys[] = {
    {"1", "edit the module's directory (IgmPath); a missing \\ is added"},
    {"2", "edit LORD's directory (LordPath); a missing \\ is added"},
    {"3", "edit the module's password; empty means none"},
    {"4", "edit the number of extra fights, 0 to 32767"},
    {"5, 6", "toggle the intro screen and the expert prompt mode"},
    {"I", "install: add the module to 3RDPARTY.DAT, then offer the news"},
    {"U", "remove every entry of the module from 3RDPARTY.DAT"},
    {"H", "two pages of help"},
    {"Q, Esc", "quit"},
    {"Ctrl-C", "end at once (exit status 255)"},
};

inline constexpr HelpItem kHelpFiles[] = {
    {"DUSKMIRE.DAT",
     "the module's settings, in the current directory; made when\n"
     "missing, written after every key"},
    {"3RDPARTY.DAT",
     "LORD's list of modules, in LORD's directory: I appends the\n"
     "module's entry, U removes it; never created"},
    {"3RDPARTY.$$$", "the new list while U writes it, then renamed over 3RDPARTY.DAT"},
    {"LOGNOW.TXT",
     "LORD's daily news, in LORD's directory: I appends the\n"
     "announcement when asked to; never created"},
};

inline constexpr HelpItem kHelpEnvironment[] = {
    {"DUSKMIRE_DRIVE_X",
     "host directory of DOS drive X: (A to Z). For a DOS emulator\n"
     "that mounts /srv/bbs/c as drive C:\n"
     "  DUSKMIRE_DRIVE_C=/srv/bbs/c duskmire-setup\n"
     "and C:\\LORD\\ names /srv/bbs/c/lord/"},
    {"ESCDELAY",
     "milliseconds a lone Esc waits for the rest of a key's\n"
     "sequence (0 to 10000, default 50)"},
    {"TERM", "linux: the Linux console's colours and cursor shapes"},
    {"COLORTERM", "truecolor or 24bit: the PC's exact colours"},
};

inline constexpr HelpItem kHelpExitStatus[] = {
    {"0", "Q or Esc ended the run, or --help or --version answered"},
    {"1",
     "standard input or output is not a terminal, or the answer to\n"
     "--help or --version could not be written"},
    {"2",
     "an argument other than --help or --version; also Runtime\n"
     "error 002 (file not found)"},
    {"3-162",
     "Runtime error NNN, a failed file operation: 3 path not found,\n"
     "4 too many open files, 5 access denied, 100 short read,\n"
     "101 disk full, 150 write-protected, 152 drive not ready,\n"
     "160 write fault, 161 read fault, 162 general failure"},
    {"255", "Ctrl-C, or SIGINT, SIGTERM or SIGHUP"},
};

// What the command line asks for.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kRefuse };
  Action action = Action::kRun;
  // kHelp and kVersion: the text for standard output; kRefuse: the one line for standard
  // error, naming the argument. Ends with a line end. Empty for kRun.
  std::string message;
  // The exit status for everything but kRun: 0 for kHelp and kVersion, 2 for kRefuse.
  int exit_code = 0;
};

// Reads the arguments after the program's name, in order, by the usual conventions:
// "-h" and "--help" ask for the usage, "-V" and "--version" for the version, and any unique
// beginning of a long option stands for it ("--he", "--v"). The first argument that decides
// wins: "--help --bogus" shows the usage, "--bogus --help" refuses "--bogus". "--" ends the
// options; any argument after it, or any other argument at all ("-", "", "-x", "--help=1",
// a file name), is refused. No arguments, or "--" alone, run the program.
CommandLine ParseCommandLine(std::span<const char* const> args);

// Answers a command line that is not kRun: writes the message to `out` (kHelp, kVersion) or
// `err` (kRefuse) and returns the exit status; 1 when `out` fails (a full disk, or a closed
// pipe where SIGPIPE is ignored), after a line on `err`.
int AnswerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err);

// The usage text that --help writes, made from the lists above.
std::string UsageText();

}  // namespace duskmire
