// The command line. With no command the program runs the menu, as it always has; the
// commands (show, set, install, remove, check) do the menu's work from a script, without a
// terminal. --help and --version are answered, and every argument the program does not
// understand is refused (a usage error), before a file or the terminal is touched.
//
// The lists below are what --help shows. The manual page, duskmire-setup(1), has one entry
// for every tag of each list, under COMMANDS, OPTIONS, KEYS, FILES, ENVIRONMENT and EXIT
// STATUS; a test holds the two together, so a change here needs one there. The manual page
// is the POSIX build's; the Windows build's lists say what that build has.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace duskmire {

inline constexpr std::string_view kProgramName = "duskmire-setup";

// The exit statuses beside the DOS error codes (2 to 162), which a failed file operation
// ends with, in the menu and in the commands alike.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNoTerminal = 1;     // also: output that cannot be written
inline constexpr int kExitUsage = 64;         // an argument not understood (as sysexits' EX_USAGE)
inline constexpr int kExitRefused = 65;       // a value set refuses (as sysexits' EX_DATAERR)
inline constexpr int kExitInterrupted = 255;  // Ctrl-C or a terminating signal

// The release, as the build states it once for the program, the manual page and the package.
std::string_view ProgramVersion();

// One entry of a list in the usage text: a tag (a command, an option, a key, a file, a
// variable, an exit status) and what it means. A '\n' in `text` continues it on a new line
// under the first.
struct HelpItem {
  std::string_view tag;
  std::string_view text;
};

inline constexpr HelpItem kHelpCommands[] = {
    {"show", "the six settings, one NAME=VALUE a line"},
    {"set NAME=VALUE...",
     "change settings, each value judged as the menu\n"
     "judges it typed into its field; nothing is\n"
     "written when one is refused"},
    {"install [--announce]",
     "add the module's entry to 3RDPARTY.DAT unless it\n"
     "is there; --announce also posts the news when the\n"
     "entry was added"},
    {"remove",
     "remove every line of the module from 3RDPARTY.DAT;\n"
     "a list without one is left untouched"},
    {"check",
     "show the drive map, where each file is and what\n"
     "stands in the way; exit 0 when DUSKMIRE.DAT,\n"
     "LordPath and 3RDPARTY.DAT are usable"},
};

inline constexpr HelpItem kHelpOptions[] = {
    {"-C DIR", "work in DIR, where DUSKMIRE.DAT is, as if started there"},
    {"--drive X=DIR", "DOS drive X is host directory DIR (repeatable)"},
    {"--dosbox-conf FILE",
     "take the drives from the mount lines of this DOSBox\n"
     "configuration (repeatable)"},
    {"--no-dosbox", "read no DOSBox configuration"},
    {"-h, --help, /?", "show this usage"},
    {"-V, --version", "show the release"},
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

#ifdef _WIN32
// Windows paths are DOS paths until a DOSBox configuration is named.
inline constexpr HelpItem kHelpEnvironmentItems[] = {
    {"DUSKMIRE_DOSBOX_CONF",
     "a DOSBox configuration whose mount lines give the\n"
     "drives (as --dosbox-conf does)"},
};
inline constexpr std::span<const HelpItem> kHelpEnvironment = kHelpEnvironmentItems;
#else
inline constexpr HelpItem kHelpEnvironmentItems[] = {
    {"DUSKMIRE_DRIVE_X",
     "host directory of DOS drive X: (A to Z). For a DOS\n"
     "emulator that mounts /srv/bbs/c as drive C:\n"
     "  DUSKMIRE_DRIVE_C=/srv/bbs/c duskmire-setup\n"
     "and C:\\LORD\\ names /srv/bbs/c/lord/"},
    {"DUSKMIRE_DOSBOX_CONF",
     "a DOSBox configuration whose mount lines give the\n"
     "drives, instead of ~/.dosbox/dosbox-0.74-3.conf;\n"
     "set empty: none is read"},
    {"ESCDELAY",
     "milliseconds a lone Esc waits for the rest of a key's\n"
     "sequence (0 to 10000, default 50)"},
    {"TERM", "linux: the Linux console's colours and cursor shapes"},
    {"COLORTERM", "truecolor or 24bit: the PC's exact colours"},
};
inline constexpr std::span<const HelpItem> kHelpEnvironment = kHelpEnvironmentItems;
#endif

inline constexpr HelpItem kHelpExitStatus[] = {
    {"0",
     "done: Q or Esc ended the menu, a command did its work, or\n"
     "--help or --version answered"},
    {"1",
     "no terminal for the menu (standard input or output is not\n"
     "one), or output that could not be written"},
    {"2-162",
     "a failed file operation, by its DOS code: 2 file not found,\n"
     "3 path not found, 4 too many open files, 5 access denied,\n"
     "100 short read, 101 disk full, 150 write-protected,\n"
     "152 drive not ready, 160 write fault, 161 read fault,\n"
     "162 general failure"},
    {"64", "a usage error: an unknown option, command or name, a missing value"},
    {"65", "set refused a value; nothing was written"},
#ifdef _WIN32
    {"255", "interrupted: Ctrl-C, Ctrl-Break, or the console closed"},
#else
    {"255", "interrupted: Ctrl-C, or SIGINT, SIGTERM or SIGHUP"},
#endif
};

// What the command line asks for.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kRefuse };
  enum class Command { kMenu, kShow, kSet, kInstall, kRemove, kCheck };

  Action action = Action::kRun;
  // kHelp and kVersion: the text for standard output; kRefuse: the one line for standard
  // error, naming the argument. Ends with a line end. Empty for kRun.
  std::string message;
  // The exit status for everything but kRun: 0 for kHelp and kVersion, kExitUsage for
  // kRefuse.
  int exit_code = 0;

  // kRun: what to run, and how.
  Command command = Command::kMenu;
  // set: the NAME=VALUE arguments as given (each holds a "=" behind a name), in order.
  std::vector<std::string> assignments;
  // install --announce.
  bool announce = false;
  // -C DIR, in the order given: each is entered in turn, so a relative one is taken from
  // the one before.
  std::vector<std::string> work_dirs;
  PlatformOptions platform;
};

// Reads the arguments after the program's name, in order, by the usual conventions. Options
// may stand before or after the command word: "-h", "--help" and "/?" ask for the usage,
// "-V" and "--version" for the version, "-C DIR" (or "-CDIR"), "--drive X=DIR",
// "--dosbox-conf FILE" (or "--name=value") and "--no-dosbox" say where the program works;
// "--announce" belongs to install. Any unique beginning of a long option stands for it
// ("--he", "--no"). A short option's letter decides for the whole argument: "-hV" asks for
// the usage, "-Cdir" names dir. The first argument that decides wins: "--help --bogus" shows
// the usage, "--bogus --help" refuses "--bogus". "--" ends the options; what follows is
// the command and its arguments. The first other argument is the command word, the
// following ones are set's NAME=VALUE; anything else is refused ("-", "", "-x",
// "--help=1", an unknown command, an argument of a command that takes none, set without an
// assignment, a drive that is not one letter). No arguments, or options alone, run the
// menu.
CommandLine ParseCommandLine(std::span<const char* const> args);

// An argument as a message quotes it: UTF-8 as it is, but control characters (C0, DEL, C1)
// and bytes that are no UTF-8 as \xNN, so that no argument can send the terminal an escape
// sequence through a message.
std::string ShownArgument(std::string_view arg);

// A refusal of the command line, kRefuse: "duskmire-setup: WHAT 'ARG' (see duskmire-setup
// --help)", ARG as ShownArgument shows it.
CommandLine Refusal(std::string_view what, std::string_view arg);

// Answers a command line that is not kRun: writes the message to `out` (kHelp, kVersion) or
// `err` (kRefuse) and returns the exit status; 1 when `out` fails (a full disk, or a closed
// pipe where SIGPIPE is ignored), after a line on `err`.
int AnswerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err);

// The usage text that --help writes, made from the lists above.
std::string UsageText();

}  // namespace duskmire
