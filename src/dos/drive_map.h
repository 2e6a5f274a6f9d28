// Which directory each DOS drive letter is, and where that was said.
//
// LORD runs in a DOS emulator; the emulator's drives are directories of the system it runs on. The
// map is built from these sources, the first that names a letter winning:
//   1. the command line, --drive X=DIR (of several for one letter, the last);
//   2. the environment, DUSKMIRE_DRIVE_X=DIR (an empty value names nothing);
//   3. DOSBox's configuration: the files named by --dosbox-conf (in order, as DOSBox's own
//      -conf options add up), else the one named by DUSKMIRE_DOSBOX_CONF, else the user's
//      default one where the system has one (Debian's DOSBox 0.74: ~/.dosbox/dosbox-0.74-3.conf,
//      which DOSBox writes on its first run). --no-dosbox, or DUSKMIRE_DOSBOX_CONF set empty,
//      reads none. The mount lines of their [autoexec] sections are taken as DOSBox takes them
//      (dosbox_config.h): a letter mounted stays with its first mount until "mount -u"; a
//      mount of a directory that does not exist is refused and takes no letter; DOSBox's own
//      drive Z: cannot be mounted.
// A letter no source names is mapped nowhere: a path on it is path not found (3), as under
// DOS. A letter DOSBox mounts as a CD-ROM or a disk image, or from a relative directory, is
// mapped nowhere too, and the map says why.
//
// The map keeps every origin (for the words after an error and for `check`), and notes the
// lines that map nothing and the configurations that could not be read.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dos/dosbox_config.h"

namespace duskmire {

// Where a letter's directory (or its unusable mount) was said.
struct DriveOrigin {
  enum class Kind {
    kGiven,     // by the program's caller (a test)
    kOption,    // --drive X=DIR
    kVariable,  // DUSKMIRE_DRIVE_X
    kDosbox,    // a mount line of a DOSBox configuration
  };
  Kind kind = Kind::kGiven;
  std::string file;  // kDosbox: the configuration
  int line = 0;      // kDosbox: the line, 1-based
};

// "--drive C=DIR", "DUSKMIRE_DRIVE_C", "line 12 of /home/sysop/.dosbox/dosbox-0.74-3.conf",
// "the caller".
std::string DescribeOrigin(const DriveOrigin& origin, char letter);

struct MappedDrive {
  std::string dir;  // the directory, as said (no trailing separator, except a root)
  DriveOrigin origin;
};

// A letter that DOSBox mounts, but not as a directory a file can be written through.
struct UnusableDrive {
  std::string what;  // "a CD-ROM (mount -t cdrom), ..."
  std::string path;  // what was mounted, as written
  DriveOrigin origin;
};

// A line of a DOSBox configuration that maps nothing, or a configuration that could not be
// read: for `check` and for the words after an error about `letter` (0: no letter).
struct DriveNote {
  char letter = 0;
  std::string file;
  int line = 0;  // 0: the file as a whole
  std::string text;
};

// A DOSBox configuration the map was made from, or tried to be.
struct DosboxConfigFile {
  std::string path;
  bool named = false;  // by --dosbox-conf or DUSKMIRE_DOSBOX_CONF (else the default one)
  bool read = false;   // false: it could not be read (`error` says why; a default one that is
                       // missing is no error and has none)
  std::string error;
};

struct DriveMap {
  DriveMap() = default;
  // Letters given by the caller, origin kGiven ("C" -> "/srv/bbs/c").
  DriveMap(const std::map<char, std::string>& dirs);  // NOLINT: a map of letters is a drive map
  DriveMap(std::initializer_list<std::pair<const char, std::string>> dirs)
      : DriveMap(std::map<char, std::string>(dirs)) {}

  // The directory of drive `letter` (any case), or null when it is mapped nowhere.
  const std::string* Dir(char letter) const;
  // Maps drive `letter` (any case) to `dir`, said by `origin`, in place of what it was.
  void Map(char letter, std::string dir, DriveOrigin origin = {});

  std::map<char, MappedDrive> mapped;      // 'C' -> its directory
  std::map<char, UnusableDrive> unusable;  // letters DOSBox takes for what is no directory
  std::vector<DriveNote> notes;
  std::vector<DosboxConfigFile> configs;  // in the order read
  // Why no DOSBox configuration was read: "--no-dosbox", "DUSKMIRE_DOSBOX_CONF is empty";
  // empty when one was looked for.
  std::string dosbox_off;
  // The DOSBox configuration a sysop would add mount lines to: the last one read, or the
  // default one's path; empty when the system has none.
  std::string dosbox_conf_to_edit;
  // A letter the map does not name is the system's own drive of that letter (Windows, when
  // nothing maps drives at all); never so on POSIX.
  bool system_letters = false;
  // DUSKMIRE_DRIVE_X is a source on this system (not on Windows).
  bool drive_variables = true;
};

// What a map is made from: the sources above, as the backend found them.
struct DriveSources {
  std::vector<std::pair<char, std::string>> options;    // --drive, in order
  std::vector<std::pair<char, std::string>> variables;  // DUSKMIRE_DRIVE_X, set non-empty
  bool drive_variables = true;                          // the system reads DUSKMIRE_DRIVE_X
  std::vector<std::string> dosbox_confs;                // --dosbox-conf, in order
  bool no_dosbox = false;                               // --no-dosbox
  bool dosbox_conf_variable_set = false;                // DUSKMIRE_DOSBOX_CONF is set ...
  std::string dosbox_conf_variable;                     // ... to this
  std::string default_dosbox_conf;  // the user's own configuration; empty: none on this system
  DosboxPaths paths;                // "~" and the kind of system path
  // Reads a whole file; false and `error` (the system's words) when it cannot.
  std::function<bool(const std::string& path, std::string& text, std::string& error)> read_file;
  // Whether `path` is an existing directory.
  std::function<bool(const std::string& path)> is_directory;
};

DriveMap MakeDriveMap(const DriveSources& sources);

}  // namespace duskmire
