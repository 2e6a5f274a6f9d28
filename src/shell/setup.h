// One run of the setup program: the run-wide state and the start-up and shutdown sequence.
#pragma once

#include "console/console.h"
#include "dos/dos_files.h"
#include "editor/edit_field.h"
#include "shell/config_file.h"

namespace duskmire {

// Everything that lives for the whole run. A test makes a fresh one for every run.
struct SetupContext {
  Console& console;       // the screen, keyboard and speaker
  DosFiles& files;        // the DOS file services
  EditSettings editor{};  // the field editor's settings, at their start-up values
  ConfigState config{};   // the ModuleConfig record and its open file
};

// Opens DUSKMIRE.DAT, runs the menu until Q or Esc, then sets attribute 07h (light grey on
// black) and writes one new line below the last menu, which stays on the screen. File
// failures (DosError) and Ctrl-Break (CtrlBreak) leave it as exceptions.
void RunSetup(SetupContext& ctx);

}  // namespace duskmire
