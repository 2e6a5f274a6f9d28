// duskmire-setup: the setup program of the Duskmire module for LORD.
#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "dos/dos_error.h"
#include "platform/platform.h"
#include "shell/options.h"
#include "shell/setup.h"

int main(int argc, char** argv) {
  using namespace duskmire;
  // --help, --version and refused arguments are answered before the terminal or a file is
  // touched.
  const CommandLine command_line = ParseCommandLine({argv + (argc > 0 ? 1 : 0), argv + argc});
  if (command_line.action != CommandLine::Action::kRun) {
    return AnswerCommandLine(command_line, stdout, stderr);
  }
  std::string why;
  std::unique_ptr<Platform> platform = StartPlatform(PlatformOptions{}, why);
  if (!platform) {
    std::fprintf(stderr, "duskmire-setup: %s\n", why.c_str());
    return 1;
  }
  Console console(platform->Device());
  SetupContext ctx{console, platform->Files()};
  try {
    RunSetup(ctx);
    // The last screen stays on the terminal, cursor where the program left it.
    console.Flush();
    platform->GiveBack({});
    return 0;
  } catch (const DosError& e) {
    // The report goes to the console at the cursor, as the console is given back.
    console.Flush();
    platform->GiveBack(RuntimeErrorReport(e));
    return e.code;
  } catch (const CtrlBreak&) {
    // The console has shown "^C" and a new line already.
    platform->GiveBack({});
    return 255;
  }
}
