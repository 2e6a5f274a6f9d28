/*
 * Carries out one scripted command and turns its outcome into an exit code. RunCommand builds a
 * CommandRun, whose Run picks the method and is the one place where DosError and CtrlBreak become
 * a message and a code. Settings and check reports go to the output stream; messages go to the
 * error stream, and progress lines appear there only when status is asked for. Set loads and saves
 * the settings record, while the other commands take their settings from a peek.
 */
#include "shell/commands.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "dos/dos_error.h"
#include "dos/error_words.h"
#include "host/announce.h"
#include "host/install.h"
#include "host/list_removal.h"
#include "host/work_watch.h"
#include "shell/check.h"
#include "shell/config_file.h"
#include "shell/settings.h"

namespace duskmire {
namespace {

using Command = CommandLine::Command;

// The prefix of every line the program writes to standard error.
std::string Line(std::string_view text) {
  return std::string(kProgramName) + ": " + std::string(text) + "\n";
}

class CommandRun {
 public:
  CommandRun(Console& con, DosFiles& files, const CommandStreams& io)
      : watch_(ConsoleWorkWatch(con)), files_(files), io_(io) {}

  int Run(const CommandLine& line) {
    try {
      switch (line.command) {
        case Command::kShow:
          return Show();
        case Command::kSet:
          return Set(line.assignments);
        case Command::kInstall:
          return Install(line.announce);
        case Command::kRemove:
          return Remove();
        case Command::kCheck:
          return Check();
        case Command::kMenu:
          break;
      }
      // Only kMenu gets here, by its break, since the other cases return.
      return Usage("not a command for scripts", "");
    } catch (const DosError& e) {
      Error(ErrorWords(e, files_.Drives()));
      // The DOS code itself is the exit code, so a script can tell the causes apart, such as 5 for
      // access denied.
      return e.code;
    } catch (const CtrlBreak&) {
      Error("interrupted");
      return kExitInterrupted;
    }
  }

 private:
  int Show() {
    const PeekedConfig peeked = PeekConfig(files_);
    // Not tied to io_.status as in Install and Remove: the note goes to the error stream and
    // leaves the printed settings unmixed.
    NoteDefaults(peeked);
    return Output(ShowSettings(peeked.record));
  }

  int Set(const std::vector<std::string>& assignments) {
    struct Change {
      Setting setting;
      SettingValue value;
    };
    // All assignments are judged before the file is touched, so a bad third one leaves the first
    // two unwritten as well.
    std::vector<Change> changes;
    for (const std::string& arg : assignments) {
      // Splits at the first '=', so "A=B=C" gives the name "A" and the value "B=C". The argument
      // must contain one: npos + 1 wraps to 0, and the whole text would serve as both name and
      // value.
      const std::size_t equals = arg.find('=');
      const std::string_view name = std::string_view(arg).substr(0, equals);
      const std::string_view value = std::string_view(arg).substr(equals + 1);
      const std::optional<Setting> setting = FindSetting(name);
      if (!setting) return Usage("set: no setting is named so in", arg);
      SettingValue judged = JudgeSetting(*setting, value);
      if (!judged.ok) {
        Error("set: " + std::string(NameOf(*setting)) + " refuses '" + ShownArgument(value) +
              "': " + ShownArgument(judged.rule) + "; nothing was written");
        return kExitRefused;
      }
      changes.push_back({*setting, std::move(judged)});
    }
    // The last break check made here before the record is loaded, changed and saved.
    watch_.CheckBreak();
    ConfigState state;
    LoadConfig(files_, state);
    // Applied in the order given, on top of the loaded record, so settings that were not named
    // keep their stored values.
    for (const Change& c : changes) ApplySetting(state.record, c.setting, c.value);
    SaveConfig(files_, state);
    files_.Close(state.ConfigFile);
    // What the record holds now, as show would print it, for each setting that was set.
    const std::string shown = ShowSettings(state.record);
    // Relies on each line ending in a newline: without one, end is npos and at would wrap back to
    // 0, repeating the loop forever.
    for (std::size_t at = 0; at < shown.size();) {
      const std::size_t end = shown.find('\n', at);
      const std::string_view line = std::string_view(shown).substr(at, end - at);
      at = end + 1;
      for (const Change& c : changes) {
        // The "=" keeps a name that begins another name from matching its line, and the break
        // prints a setting once even if it was assigned twice.
        if (line.starts_with(std::string(NameOf(c.setting)) + "=")) {
          Status("DUSKMIRE.DAT: " + std::string(line));
          break;
        }
      }
    }
    return kExitDone;
  }

  int Install(bool announce) {
    const PeekedConfig peeked = PeekConfig(files_);
    if (io_.status) NoteDefaults(peeked);
    const ModuleConfig& c = peeked.record;
    const Text dir = c.LordPath.Get();
    const std::string list = DosName(dir.str() + "3RDPARTY.DAT");
    // False means the entry is there already. That counts as success, and the return skips the
    // news even when announce is set, so repeated installs do not post it again.
    if (!AddEntryUnlessHeld(watch_, files_, dir, c.IgmPath.Get())) {
      Status("the entry is in " + list + " already; nothing was written");
      return kExitDone;
    }
    Status("the entry was added to " + list);
    if (announce) {
      // Comes after the entry is in the list; if it throws, the entry stays and the command ends
      // with the error's code.
      AppendNews(watch_, files_, dir);
      Status("the news was posted to " + DosName(dir.str() + "LOGNOW.TXT"));
    }
    return kExitDone;
  }

  int Remove() {
    const PeekedConfig peeked = PeekConfig(files_);
    if (io_.status) NoteDefaults(peeked);
    const ModuleConfig& c = peeked.record;
    const Text dir = c.LordPath.Get();
    const std::string list = DosName(dir.str() + "3RDPARTY.DAT");
    const RemovalOutcome done =
        RemoveModuleLines(watch_, files_, dir, c.IgmPath.Get(), RemovalRewrite::kOnlyWhenChanged);
    // Finding nothing to remove is also success, so the command can be repeated.
    if (done.replaced) {
      Status(std::to_string(done.lines_removed) + " line(s) of the module removed from " + list);
    } else {
      Status(list + " holds no line of the module; nothing was written");
    }
    return kExitDone;
  }

  int Check() {
    const CheckReport report = CheckSetup(watch_, files_);
    if (report.config) NoteDefaults(*report.config);
    const int written = Output(report.text);
    // A failed write outranks the findings, because the caller never got the report that explains
    // the status.
    return written != kExitDone ? written : report.status;
  }

  // Says when the settings shown or used are the defaults of a first run, not the file's.
  void NoteDefaults(const PeekedConfig& peeked) {
    switch (peeked.found) {
      case StoredConfig::kRecord:
        return;
      case StoredConfig::kMissing:
        Error("no DUSKMIRE.DAT here: the settings are those a first run would make");
        return;
      case StoredConfig::kShort:
        Error("DUSKMIRE.DAT holds " + std::to_string(peeked.size) +
              " bytes, less than a record: the settings are those a first run would make "
              "(it would empty the file)");
        return;
    }
  }

  // A DOS path as a terminal may show it: its code page 437 characters in UTF-8.
  static std::string DosName(std::string_view dos_path) { return Cp437ToUtf8(dos_path); }

  int Output(const std::string& text) {
    const bool written = std::fputs(text.c_str(), io_.out) >= 0;
    // Buffered text may fail only when flushed, so the flush comes first in the test and runs even
    // after a failed fputs.
    if (std::fflush(io_.out) != 0 || !written || std::ferror(io_.out)) {
      Error("cannot write the output");
      return kExitNoTerminal;
    }
    return kExitDone;
  }

  int Usage(std::string_view what, std::string_view arg) {
    // Bypasses Line, so the refusal's message is written exactly as it comes.
    std::fputs(Refusal(what, arg).message.c_str(), io_.err);
    std::fflush(io_.err);
    return kExitUsage;
  }

  void Error(std::string_view text) {
    std::fputs(Line(text).c_str(), io_.err);
    std::fflush(io_.err);
  }

  void Status(std::string_view text) {
    if (io_.status) Error(text);
  }

  const WorkWatch watch_;  // the console's waits and break checks
  DosFiles& files_;
  const CommandStreams& io_;
};

}  // namespace

int RunCommand(const CommandLine& line, Console& con, DosFiles& files, const CommandStreams& io) {
  return CommandRun(con, files, io).Run(line);
}

}  // namespace duskmire
