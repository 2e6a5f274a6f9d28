// One run of the setup program: the run-wide state and the start-up and shutdown sequence.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "base/text.h"
#include "dos/dos_files.h"
#include "editor/edit_field.h"
#include "shell/config_file.h"

namespace duskmire {

// Everything that lives for the whole run. A test makes a fresh one for every run.
struct SetupContext {
  Console& console;       // the screen, keyboard and speaker
  DosFiles& files;        // the DOS file services
  EditSettings editor{};  // the field editor's settings, at their start-up values
  ConfigState config{};   // ModuleConfig and its open file
};

// Opens DUSKMIRE.DAT, runs the menu until Q or Esc, then sets attribute 7 and writes one new
// line. File failures (DosError) and Ctrl-Break (CtrlBreak) leave it as exceptions.
void RunSetup(SetupContext& ctx);

// The main loop: one pass per key, the record saved after every key.
void SetupMenu(SetupContext& ctx);

// Reads a decimal (or "$"-prefixed hexadecimal) signed 32-bit number. `error_pos` becomes 0
// on success, else the 1-based position of the first unusable character (or the length + 1
// when the text ends too early); the result is then 0.
std::int32_t TextToInt(const Text& text, std::uint16_t& error_pos);
// The shortest decimal text of `value`, with "-" when negative.
Text IntToText(std::int32_t value);
// `text` with a "\" appended unless it is empty, already ends in "\", or is 255 long.
Text AddBackslash(const Text& text);

}  // namespace duskmire
