// DOS paths on a POSIX file system.
//
// DOS names are case-insensitive and its paths name drives; POSIX's are neither. A DOS
// path is split at "\" and "/" (DOS itself takes both). Each part is looked up in its
// directory ignoring ASCII letter case, and an existing entry is used under its own name
// ("3RDPARTY.DAT" finds "3rdparty.dat"), so rewriting a file keeps the spelling on disk; a
// part that does not exist keeps the spelling given. When a directory holds several names
// that differ only in case (DOS could not), the exact spelling wins, otherwise the first in
// byte order, so the choice never depends on the order of the directory. A part that no entry
// spells but that has the form of DOSBox's made-up names (LONGLO~2) is the entry DOSBox
// gives that name (dosbox_short_names.h): the only name LORD, under DOSBox, knows it by.
//
// "X:" names the directory mapped to drive X; a path that begins with "\" starts at the
// root of the current drive (the mapped drive that holds the current directory, otherwise
// the system's "/"); any other path is relative to the current directory. "X:NAME" without a
// backslash is relative to the current directory when that lies on drive X (DOS keeps one
// current directory per drive; a POSIX process has one), otherwise to the drive's root. "."
// and ".." are read by the path's text, as DOS reads them: ".." at a drive's root stays at
// the root, so no DOS path names a file above its drive's directory (a symbolic link inside
// the drive is still followed, as DOSBox follows it). On no drive, the system's "/" is the
// root. A path that ends in a separator, ".", or ".." names no file (its `name` is empty).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dos/drive_map.h"

namespace duskmire {

// Where a DOS path lands on the POSIX file system.
struct NativePath {
  // DOS code when the path cannot be mapped at all: 3 for a drive that is not mapped, or
  // for a control character (below 32, NUL included) anywhere in the path.
  std::uint16_t error = 0;
  // The errno of a directory on the way that could not be listed (EMFILE, EACCES): the
  // path cannot be looked up, and the caller reports that error.
  int lookup_error = 0;
  std::string dir;           // directory that holds (or would hold) the last part
  std::string name;          // name of the last part on disk: the existing entry's, or as given
  bool dir_exists = false;   // `dir` is an existing directory (DOS: 2 versus 3)
  bool name_exists = false;  // an entry `name` was found in `dir`
  // When `dir` does not exist: the first directory on the way that does not (or is no
  // directory), for the words after an error.
  std::string missing;

  // dir + "/" + name.
  std::string Full() const;
};

// Whether `s` holds a character below 32. No DOS name holds one, and a NUL would cut the
// system's path short and reach another file.
bool HasControlCharacter(std::string_view s);

// Resolves `dos_path` against the directory `current_dir` and the drive map
// ('C' -> directory). Never fails for lack of a file: a missing part only clears
// `dir_exists` / `name_exists`. An unmapped drive letter or a control character sets
// `error` to 3, before the system is asked anything; a directory that cannot be listed sets
// `lookup_error`.
NativePath ResolveDosPath(std::string_view dos_path, const std::string& current_dir,
                          const DriveMap& drives);

// The entry of directory `dir` that DOS would take for `name`, by the rule above;
// nothing when there is none or the directory cannot be listed, and then `error` (when
// given) gets the errno, 0 when the listing went through.
std::optional<std::string> FindEntry(const std::string& dir, std::string_view name,
                                     int* error = nullptr);

// The DOS path of the file or directory `native_path` through the drive map, upper-cased
// ("C:\BBS\DUSKMIRE\DUSKMI~1", "C:\" for a drive's own directory); empty when it
// lies on no mapped drive. When drives nest, the one whose directory is the longest wins.
// Paths are compared after symbolic links are resolved. A name that is no 8.3 name is
// given as DOSBox names it ("Long Lord Game" as LONGLO~1, say).
std::string NativeToDosPath(const std::string& native_path, const DriveMap& drives);

}  // namespace duskmire
