/*
 * Probes the setup in a fixed order (drive map, settings record, module directory, LORD's
 * directory and its two files) and builds a text report with an exit status. The record that the
 * settings step peeks at supplies the directories for the later steps, so it has to come before
 * them. Findings go into the report as they are made, while warnings are gathered separately and
 * added at the end. Files are tried in the access mode their real use needs, so a refusal here is
 * the one that use would meet. CheckSetup makes a fresh Checker for its one Run.
 */
#include "shell/check.h"

#include <string_view>

#include "base/cp437.h"
#include "dos/error_words.h"
#include "dos/scoped_handle.h"
#include "host/list_check.h"
#include "shell/config_file.h"
#include "shell/stored_paths.h"

namespace duskmire {
namespace {

// Good for one Run: the report text, the status and the warnings only accumulate, so a second Run
// would repeat the lines and keep the old status. It holds references, so the watch and the files
// must outlive it.
class Checker {
 public:
  Checker(const WorkWatch& watch, DosFiles& files) : watch_(watch), files_(files) {}

  CheckReport Run() {
    Drives();
    Config();
    // A reference into peeked_, valid for the rest of Run because only Config assigns that member.
    const ModuleConfig& c = peeked_.record;
    Module(c.IgmPath.Get());
    Lord(c.LordPath.Get(), c.IgmPath.Get());
    for (const std::string& line : UnusableStoredPaths(c, files_.Drives())) Warn(line);
    for (const std::string& warning : warnings_) report_.text += "warning: " + warning + "\n";
    return report_;
  }

 private:
  void Drives() {
    const DriveMap& map = files_.Drives();
    if (map.system_letters) {
      // With system letters or an entirely empty map one summary line is said; if only unusable
      // drives exist, neither summary appears and the loops below tell the story.
      Say("drives: the system's own letters (no drive map)");
    } else if (map.mapped.empty() && map.unusable.empty()) {
      Say("drives: none mapped");
    }
    for (const auto& [letter, drive] : map.mapped) {
      Say("drive " + Letter(letter) + " " + Native(drive.dir) + " (" +
          Native(DescribeOrigin(drive.origin, letter)) + ")");
    }
    for (const auto& [letter, drive] : map.unusable) {
      Say("drive " + Letter(letter) + " " + Native(drive.path) + ", not usable: " +
          Native(drive.what) + " (" + Native(DescribeOrigin(drive.origin, letter)) + ")");
    }
    for (const DriveNote& note : map.notes) {
      std::string where = Native(note.file);
      // A line number of 0 means the note belongs to the file as a whole, so the file is named
      // alone.
      if (note.line > 0) where = "line " + std::to_string(note.line) + " of " + where;
      Say("drive note: " + where + ": " + Native(note.text));
    }
    for (const DosboxConfigFile& conf : map.configs) {
      std::string how = ": read";
      if (!conf.read) {
        how = conf.error.empty() ? ": not there" : ": could not be read: " + Native(conf.error);
      }
      Say("DOSBox configuration " + Native(conf.path) + how);
    }
    if (!map.dosbox_off.empty()) Say("DOSBox configuration: none read (" + map.dosbox_off + ")");
  }

  // DUSKMIRE.DAT: opened as the menu opens it, for reading and writing, and let go.
  void Config() {
    const std::string cwd = files_.CurrentDirectory();
    std::string dos = kConfigFileName;
    // A root directory already ends in a backslash: "C:\" gives "C:\DUSKMIRE.DAT", and "C:\LORD"
    // gives "C:\LORD\DUSKMIRE.DAT". With no current directory the bare name is shown.
    if (!cwd.empty()) dos = cwd + (cwd.ends_with('\\') ? "" : "\\") + dos;
    DosHandle h;
    // This open, not the peek below, decides the wording and the status, so a record that can be
    // read but not written still counts as a failure.
    const DosError rw = files_.TryOpen(kConfigFileName, DosAccess::kReadWrite, h);
    if (rw.code == 0) files_.Close(h);
    std::string found;
    try {
      peeked_ = PeekConfig(files_);
      // Reached only when the peek did not throw; an empty report_.config is what later tells a
      // failed read from a short or missing file.
      report_.config = peeked_;
    } catch (const DosError&) {
      peeked_.record = DefaultConfig(files_);  // the rest is looked at as a first run has it
    }
    const bool defaults = !report_.config || peeked_.found != StoredConfig::kRecord;
    if (rw.code == 0) {
      found = peeked_.found == StoredConfig::kRecord
                  ? "a record (" + std::to_string(peeked_.size) + " bytes)"
                  : std::to_string(peeked_.size) +
                        " bytes, less than a record: a run would empty it and start with the "
                        "defaults";
    } else if (rw.code == dos_code::kFileNotFound) {
      // No Fail here: a missing file is normal before the first run, and the status stays 0.
      found = "missing: a run would make it with the defaults";
    } else {
      found = "cannot be opened for writing: " + Words(rw);
      Fail(rw.code);
    }
    Item("DUSKMIRE.DAT", Dos(dos), kConfigFileName, found);
    if (defaults) Say("settings: those a first run would make");
  }

  // IgmPath: the module's directory, where DUSKMIRE.EXE is looked for.
  void Module(const Text& igm) {
    // No separator is added, so a stored directory must bring its own trailing backslash; an empty
    // one makes this a bare name in the current directory.
    const std::string exe = igm.str() + "DUSKMIRE.EXE";
    DosHandle h;
    const DosError e = files_.TryOpen(exe, DosAccess::kRead, h);
    if (e.code == 0) files_.Close(h);
    std::string found;
    // None of these outcomes calls Fail, so a missing DUSKMIRE.EXE is reported without changing
    // the status.
    switch (e.code) {
      case 0:
        found = "a directory, DUSKMIRE.EXE in it";
        break;
      case dos_code::kFileNotFound:
        found = "a directory, but no DUSKMIRE.EXE in it";
        break;
      default:
        found = Words(e);
        break;
    }
    Item("IgmPath", DirName(igm), igm.str(), found);
  }

  // LordPath, and LORD's two files in it: the list opened as install and remove open it
  // (for writing, which a writer's lock needs), the news as the announcement does.
  void Lord(const Text& lord, const Text& igm) {
    const std::string list = lord.str() + "3RDPARTY.DAT";
    const std::string news = lord.str() + "LOGNOW.TXT";
    DosHandle h;
    const DosError rw = files_.TryOpen(list, DosAccess::kReadWrite, h);
    if (rw.code == 0) files_.Close(h);
    // Only a missing path counts against the directory. Other refusals, such as no such file or
    // access denied, are blamed on the list, and LordPath is still called a directory.
    const bool dir_missing = rw.code == dos_code::kPathNotFound;
    Item("LordPath", DirName(lord), lord.str(), dir_missing ? Words(rw) : "a directory");
    if (dir_missing) {
      Fail(rw.code);
      Item("3RDPARTY.DAT", Dos(list), list, "not looked for: no directory");
      Item("LOGNOW.TXT", Dos(news), news, "not looked for: no directory");
      return;
    }
    std::string found;
    if (rw.code != 0) {
      found = Words(rw);
      // Recorded before the read-only attempt, so a list that can be read but not written is
      // examined in full and the status still tells of the refusal.
      Fail(rw.code);
    }
    // Read for the report even when it cannot be written (a read-only list).
    DosHandle r;
    if (files_.TryOpen(list, DosAccess::kRead, r).code == 0) {
      ScopedHandle open(files_, r);
      const ListFindings f = ExamineList(watch_, files_, r, igm);
      open.Close();
      // Joins a write refusal and the contents on one line, as in "<refusal>; 12 lines, the
      // module's entry once".
      found = (found.empty() ? "" : found + "; ") + Listed(f);
      Notes(f);
    }
    Item("3RDPARTY.DAT", Dos(list), list, found);

    // A refusal here goes into the text only; the status is left alone.
    const DosError n = files_.TryOpen(news, DosAccess::kAppend, h);
    if (n.code == 0) files_.Close(h);
    Item("LOGNOW.TXT", Dos(news), news,
         n.code == 0 ? "there; the news goes to its end"
                     : Words(n) + "; posting the news would stop there");
  }

  static std::string Listed(const ListFindings& f) {
    std::string s = std::to_string(f.lines) + (f.lines == 1 ? " line" : " lines");
    if (f.entries == 0) {
      s += ", without the module's entry";
    } else if (f.entries == 1) {
      s += ", the module's entry once";
    } else {
      s += ", the module's entry " + std::to_string(f.entries) + " times";
    }
    if (f.ctrl_z) s += ", a Ctrl-Z ending the text";
    return s;
  }

  void Notes(const ListFindings& f) {
    if (f.lone_lfs > 0) {
      Warn("3RDPARTY.DAT has " + std::to_string(f.lone_lfs) +
           " LF line end(s) without a CR (saved by a Unix editor?): LORD reads such lines as "
           "one; save it with DOS line ends (CR LF)");
    }
    for (const ListFindings::Line& l : f.lone_commands) {
      Warn("line " + std::to_string(l.number) + " of 3RDPARTY.DAT is a command line of the " +
           "module with no description line behind it (left by an install under another " +
           "IgmPath?): " + Dos(l.text));
    }
    // The findings may carry fewer lines than they counted: 12 counted with 10 carried gives "and
    // 2 more such lines". The test also keeps the unsigned subtraction from wrapping.
    if (f.lone_command_count > f.lone_commands.size()) {
      Warn("and " + std::to_string(f.lone_command_count - f.lone_commands.size()) +
           " more such lines");
    }
  }

  // "NAME: DOS path = system path: what was found".
  void Item(std::string_view name, const std::string& dos, std::string_view path,
            const std::string& found) {
    const std::string native = files_.NativePathOf(path);
    Say(std::string(name) + ": " + dos + " = " +
        (native.empty() ? std::string("(nowhere on this system)") : Native(native)) + ": " + found);
  }

  // The first failure among DUSKMIRE.DAT, LordPath's directory and 3RDPARTY.DAT decides.
  void Fail(int code) {
    // 0 doubles as "no failure yet", so the call order sets the priority: a 5 from DUSKMIRE.DAT
    // stands even if LordPath later gives 3.
    if (report_.status == 0) report_.status = code;
  }

  // What the menu would say after stopping on `e` (error_words.h).
  std::string Words(const DosError& e) const { return ErrorWords(e, files_.Drives()); }

  static std::string DirName(const Text& dir) {
    return dir.empty() ? std::string("(empty: the current directory)") : Dos(dir.view());
  }
  // For DOS texts, whose bytes are code page 437. Paths of the system go through Native instead;
  // swapping the two would garble names beyond ASCII.
  static std::string Dos(std::string_view text) { return Cp437ToUtf8(text); }
  static std::string Native(std::string_view text) { return ForTerminal(text, false); }
  static std::string Letter(char letter) { return std::string(1, letter) + ":"; }

  void Say(const std::string& line) { report_.text += line + "\n"; }
  void Warn(const std::string& line) { warnings_.push_back(line); }

  const WorkWatch& watch_;
  DosFiles& files_;
  PeekedConfig peeked_;
  CheckReport report_;
  // Held back until Run has made all its findings, so warnings do not break up the list of items.
  std::vector<std::string> warnings_;
};

}  // namespace

CheckReport CheckSetup(const WorkWatch& watch, DosFiles& files) {
  return Checker(watch, files).Run();
}

}  // namespace duskmire
