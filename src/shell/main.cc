// duskmire-setup: the setup program of the Duskmire module for LORD.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "console/console.h"
#include "dos/dos_error.h"
#include "dos/error_words.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/options.h"
#include "shell/setup.h"
#include "shell/stored_paths.h"

namespace duskmire {
namespace {

int RunMenu(const PlatformOptions& options) {
  std::string why;
  std::unique_ptr<Platform> platform = StartPlatform(options, why);
  if (!platform) {
    std::fprintf(stderr, "duskmire-setup: %s\n", why.c_str());
    return kExitNoTerminal;
  }
  Console console(platform->Device());
  SetupContext ctx{console, platform->Files()};
  // Once the console is given back, standard error hears what the screen does not say: the
  // stored directories that LORD and the module, under DOS, cannot use.
  auto warn_of_stored_paths = [&] {
    for (const std::string& line : UnusableStoredPaths(ctx.config.record, ctx.files.Drives())) {
      std::fprintf(stderr, "duskmire-setup: warning: %s\n", line.c_str());
    }
  };
  try {
    RunSetup(ctx);
    // The last screen stays on the terminal, cursor where the program left it.
    console.Flush();
    platform->GiveBack({});
    warn_of_stored_paths();
    return kExitDone;
  } catch (const DosError& e) {
    // The report goes to the console at the cursor, as the console is given back; then the
    // same in the system's terms to standard error.
    console.Flush();
    platform->GiveBack(RuntimeErrorReport(e));
    std::fprintf(stderr, "duskmire-setup: %s\n", ErrorWords(e, ctx.files.Drives()).c_str());
    warn_of_stored_paths();
    return e.code;
  } catch (const CtrlBreak&) {
    // The console has shown "^C" and a new line already.
    platform->GiveBack({});
    warn_of_stored_paths();
    return kExitInterrupted;
  }
}

int RunScriptCommand(const CommandLine& line) {
  // The breaks are taken first, so that none comes while the files are started.
  std::unique_ptr<ConsoleDevice> device = StartQuietDevice();
  std::unique_ptr<DosFiles> files = StartFiles(line.platform);
  Console console(*device);
  CommandStreams io;
  io.status = ErrorIsTerminal();
  return RunCommand(line, console, *files, io);
}

// `args`: the arguments after the program's name, in UTF-8.
int Main(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  // --help, --version and refused arguments are answered before the terminal or a file is
  // touched.
  const CommandLine line = ParseCommandLine(argv);
  if (line.action != CommandLine::Action::kRun) return AnswerCommandLine(line, stdout, stderr);
  // -C DIR: each entered in turn, a relative one from the one before, before anything else.
  for (const std::string& dir : line.work_dirs) {
    if (const DosError e = EnterDirectory(dir); e.code != 0) {
      std::fprintf(stderr, "%.*s: Runtime error %03u: -C %s: %s\n",
                   static_cast<int>(kProgramName.size()), kProgramName.data(),
                   static_cast<unsigned>(e.code), ShownArgument(dir).c_str(), e.reason.c_str());
      return e.code;
    }
  }
  if (line.command == CommandLine::Command::kMenu) return RunMenu(line.platform);
  return RunScriptCommand(line);
}

}  // namespace
}  // namespace duskmire

#ifdef _WIN32
// Windows hands the arguments over as UTF-16: they are taken as such, not through the ANSI
// code page, and read as UTF-8 from here on.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(duskmire::Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
  }
  return duskmire::Main(args);
}
#else
int main(int argc, char** argv) {
  return duskmire::Main({argv + (argc > 0 ? 1 : 0), argv + argc});
}
#endif
