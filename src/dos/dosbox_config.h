// The drives a DOSBox configuration mounts: the mount lines of its [autoexec] section, read
// as DOSBox 0.74's shell and its MOUNT program read them.
//
// How DOSBox reads a configuration file: each line is trimmed of blanks; a line that begins
// with "#" or "%" is a comment; "[name]" begins a section when DOSBox knows the name (an
// unknown one leaves the lines in the section before it); the lines of [autoexec] are run,
// in order, as a batch file when DOSBox starts. Several configurations (dosbox -conf A -conf B)
// add their [autoexec] lines one after the other.
//
// What MOUNT makes of a line: "mount C DIR", in any letter case, as "@mount", "mount.com" or
// "z:\mount"; the letter with or without ":"; DIR quoted when it holds blanks (a quote opens
// a word only at its start); "~" or "~/..." for the home directory; options in any place
// (-t dir, -t floppy, -freesize N, -size S; -label X after the directory). "-t floppy" of a
// directory is a directory like any other. "-t cdrom" and IMGMOUNT mount what a DOS program
// cannot write to (a CD-ROM, a disk image); "mount -u C" unmounts. A relative DIR is relative
// to wherever DOSBox was started from, which nothing here knows. Redirections ("> nul") are
// the shell's and are dropped. The shell stops at "exit".
//
// What DOSBox itself does with the lines (a letter taken stays taken until "mount -u", a
// directory that does not exist is refused) is the drive map's business (drive_map.h): this
// reads the text only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace duskmire {

struct DosboxMountLine {
  enum class Kind {
    kMount,     // drive `letter` is directory `path` (absolute), if it is one
    kUnmount,   // mount -u: drive `letter` is free again
    kUnusable,  // drive `letter` is taken by a mount no file can be written through here;
                // `problem` says what it is
    kIgnored,   // a mount line that mounts nothing (a usage DOSBox refuses); `problem` says
                // why; `letter` is 0 when the line names none
    kExit,      // the batch ends: no later line runs
  };
  int line = 0;  // 1-based, in the file
  Kind kind = Kind::kIgnored;
  char letter = 0;   // upper case
  std::string path;  // kMount: the directory; kUnusable: what was mounted, as written
  // DOSBox refuses the line unless `path` is an existing directory (kMount, and a CD-ROM's
  // directory): it then takes no letter.
  bool needs_directory = false;
  std::string problem;
};

// What the paths of mount lines are read against.
struct DosboxPaths {
  std::string home;  // "~" (empty: no home, and "~" is not understood)
  // Windows paths ("D:\BBS", "\\server\share"), where DOSBox expands no "~".
  bool windows = false;
};

// The mount, unmount and exit lines of the [autoexec] section of one configuration's text,
// in order. Every other line of it is left out: DOSBox runs it, but it maps no drive.
std::vector<DosboxMountLine> ReadDosboxMounts(std::string_view text, const DosboxPaths& paths);

}  // namespace duskmire
