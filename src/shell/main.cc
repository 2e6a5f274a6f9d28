// duskmire-setup: the setup program of the Duskmire module for LORD, on a POSIX terminal.
#include <unistd.h>

#include <cstdio>

#include "console/console.h"
#include "console/terminal_device.h"
#include "dos/dos_error.h"
#include "dos/host_dos_files.h"
#include "shell/setup.h"

int main() {
  using namespace duskmire;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("duskmire-setup: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  TerminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
  Console console(terminal);
  HostDosFiles files(DosHostConfig::FromEnvironment());
  SetupContext ctx{console, files};
  try {
    RunSetup(ctx);
    // The last screen stays on the terminal, cursor where the program left it.
    console.Flush();
    terminal.Restore();
    return 0;
  } catch (const DosError& e) {
    // The report goes to the console at the cursor, after the terminal is given back.
    console.Flush();
    terminal.Restore();
    terminal.WriteDirect(RuntimeErrorReport(e));
    return e.code;
  } catch (const CtrlBreak&) {
    // The console has shown "^C" and a new line already.
    terminal.Restore();
    return 255;
  }
}
