/*
 * Builds the drive map from options, variables and DOSBox configurations. Options and variables
 * fill the map first; the mount lines are then run in order against a separate table of taken
 * letters, which is merged in last. Keeping the two apart means a mount is refused only because of
 * other mounts or DOSBox's own drive, while a letter that an option or a variable maps still wins
 * in the merge. What is refused or passed over leaves a note.
 */
#include "dos/drive_map.h"

#include <optional>

#include "base/ascii.h"

namespace duskmire {
namespace {

// DOSBox's own drive, which no mount line can take.
constexpr char kDosboxOwnDrive = 'Z';

// What DOSBox holds a letter with while it runs the mount lines.
struct Taken {
  const DosboxMountLine* line = nullptr;  // null: DOSBox's own drive
  DriveOrigin origin;
};

struct ConfigLines {
  std::string file;
  std::vector<DosboxMountLine> lines;
};

std::string Line(const DriveOrigin& origin) {
  return "line " + std::to_string(origin.line) + " of " + origin.file;
}

}  // namespace

// The letter counts only for an option or a variable, where it completes the name: 'd' gives
// "--drive D=DIR". A DOSBox mount is told by its line and file.
std::string DescribeOrigin(const DriveOrigin& origin, char letter) {
  const std::string x(1, UpperAscii(letter));
  switch (origin.kind) {
    case DriveOrigin::Kind::kOption:
      return "--drive " + x + "=DIR";
    case DriveOrigin::Kind::kVariable:
      return "DUSKMIRE_DRIVE_" + x;
    case DriveOrigin::Kind::kDosbox:
      return Line(origin);
    case DriveOrigin::Kind::kGiven:
      break;
  }
  return "the caller";
}

DriveMap::DriveMap(const std::map<char, std::string>& dirs) {
  for (const auto& [letter, dir] : dirs) Map(letter, dir);
}

// Mapping a letter again, in either case, replaces its directory and origin.
void DriveMap::Map(char letter, std::string dir, DriveOrigin origin) {
  mapped[UpperAscii(letter)] = MappedDrive{std::move(dir), std::move(origin)};
}

const std::string* DriveMap::Dir(char letter) const {
  auto it = mapped.find(UpperAscii(letter));
  return it != mapped.end() ? &it->second.dir : nullptr;
}

DriveMap MakeDriveMap(const DriveSources& sources) {
  DriveMap map;
  map.drive_variables = sources.drive_variables;
  for (const auto& [letter, dir] : sources.options) {
    DriveOrigin origin;
    origin.kind = DriveOrigin::Kind::kOption;
    map.mapped[UpperAscii(letter)] = MappedDrive{dir, origin};
  }
  for (const auto& [letter, dir] : sources.variables) {
    DriveOrigin origin;
    origin.kind = DriveOrigin::Kind::kVariable;
    // try_emplace leaves a letter that an option has already mapped as it is, so options go before
    // variables.
    map.mapped.try_emplace(UpperAscii(letter), MappedDrive{dir, origin});
  }

  // Which configurations, and read in that order.
  std::vector<std::pair<std::string, bool>> files;  // path, named
  // The first source that applies decides alone. A variable that is set but empty turns DOSBox off
  // instead of falling through to the default configuration.
  if (sources.no_dosbox) {
    map.dosbox_off = "--no-dosbox";
  } else if (!sources.dosbox_confs.empty()) {
    for (const std::string& f : sources.dosbox_confs) files.emplace_back(f, true);
  } else if (sources.dosbox_conf_variable_set) {
    if (sources.dosbox_conf_variable.empty()) {
      map.dosbox_off = "DUSKMIRE_DOSBOX_CONF is empty";
    } else {
      files.emplace_back(sources.dosbox_conf_variable, true);
    }
  } else if (!sources.default_dosbox_conf.empty()) {
    files.emplace_back(sources.default_dosbox_conf, false);
  }
  map.dosbox_conf_to_edit = sources.default_dosbox_conf;

  // The table of taken letters keeps pointers to these lines, so they must stay in place until the
  // merge is done.
  std::vector<ConfigLines> read;
  for (const auto& [path, named] : files) {
    DosboxConfigFile config;
    config.path = path;
    config.named = named;
    std::string text;
    std::string error;
    if (sources.read_file && sources.read_file(path, text, error)) {
      config.read = true;
      // The last configuration that could be read ends up here; the default stays when none could.
      map.dosbox_conf_to_edit = path;
      read.push_back(ConfigLines{path, ReadDosboxMounts(text, sources.paths)});
    } else if (named) {
      // Only a named configuration gets an error and a note. A default that cannot be read is just
      // listed as not read.
      config.error = error;
      map.notes.push_back(DriveNote{0, path, 0, "cannot be read: " + error});
    }
    map.configs.push_back(std::move(config));
  }

  // DOSBox's run of the mount lines, one configuration's after another's.
  std::map<char, Taken> taken;
  // The letters and the end flag outlive each configuration: a mount in the first file blocks the
  // same letter in the second, and an exit in the first keeps the second from running.
  taken[kDosboxOwnDrive] = Taken{};
  bool ended = false;
  for (const ConfigLines& config : read) {
    for (const DosboxMountLine& m : config.lines) {
      DriveOrigin origin;
      origin.kind = DriveOrigin::Kind::kDosbox;
      origin.file = config.file;
      origin.line = m.line;
      auto note = [&](std::string text) {
        map.notes.push_back(DriveNote{m.letter, config.file, m.line, std::move(text)});
      };
      switch (m.kind) {
        case DosboxMountLine::Kind::kExit:
          ended = true;
          break;
        case DosboxMountLine::Kind::kIgnored:
          note(m.problem);
          break;
        case DosboxMountLine::Kind::kUnmount:
          // Without this test "mount -u Z" would free the letter for a later line.
          if (m.letter != kDosboxOwnDrive) taken.erase(m.letter);
          break;
        case DosboxMountLine::Kind::kMount:
        case DosboxMountLine::Kind::kUnusable:
          // An unusable mount holds its letter too. After "mount d /a", a "mount d /b" is refused
          // and /a stays, unless "mount -u d" comes between them.
          if (auto it = taken.find(m.letter); it != taken.end()) {
            note(it->second.line == nullptr
                     ? std::string("DOSBox keeps Z: for itself and refuses this mount")
                     : "DOSBox refuses this mount: " + std::string(1, m.letter) +
                           ": is mounted already, by " + Line(it->second.origin));
          } else if (m.needs_directory && sources.is_directory && !sources.is_directory(m.path)) {
            // The letter stays free here, so a later line can still take it.
            note("DOSBox refuses this mount: " + m.path + " is no directory");
          } else {
            taken[m.letter] = Taken{&m, origin};
          }
          break;
      }
      if (ended) break;
    }
    if (ended) break;
  }

  for (const auto& [letter, t] : taken) {
    // DOSBox's own drive has no line to read below, and the run adds no entry for it.
    if (t.line == nullptr) continue;
    // This comes before the split by kind, so an option for D: also overrides a CD-ROM there, and
    // no letter ends up both mapped and unusable.
    if (auto it = map.mapped.find(letter); it != map.mapped.end()) {
      map.notes.push_back(DriveNote{letter, t.origin.file, t.origin.line,
                                    "not used: " + DescribeOrigin(it->second.origin, letter) +
                                        " maps " + std::string(1, letter) + ": instead"});
      continue;
    }
    if (t.line->kind == DosboxMountLine::Kind::kMount) {
      map.mapped[letter] = MappedDrive{t.line->path, t.origin};
    } else {
      map.unusable[letter] = UnusableDrive{t.line->problem, t.line->path, t.origin};
    }
  }
  return map;
}

}  // namespace duskmire
