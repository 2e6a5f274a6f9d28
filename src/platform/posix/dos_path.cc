#include "platform/posix/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/ascii.h"
#include "dos/dosbox_short_names.h"

namespace duskmire {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path with symbolic links, "." and ".." resolved; as given (less a trailing "/") when
// it does not exist.
std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) != nullptr) return buf;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// `path` is `root` or lies below it; both canonical.
bool Holds(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// The mapped drive whose directory holds `native_path` (the innermost when drives nest), or
// 0; `root_out` gets the drive's directory and `path_out` the path, both canonical.
char DriveHolding(const std::string& native_path, const DriveMap& drives,
                  std::string* root_out = nullptr, std::string* path_out = nullptr) {
  const std::string path = Canonical(native_path);
  char best = 0;
  std::string best_root;
  for (const auto& [letter, drive] : drives.mapped) {
    std::string root = Canonical(drive.dir);
    if (Holds(root, path) && (best == 0 || root.size() > best_root.size())) {
      best = letter;
      best_root = root;
    }
  }
  if (root_out != nullptr) *root_out = best_root;
  if (path_out != nullptr) *path_out = path;
  return best;
}

// The names of `path` below `root` (both canonical; `path` lies in `root`).
std::vector<std::string> NamesBelow(const std::string& root, const std::string& path) {
  std::vector<std::string> names;
  std::size_t i = root == "/" ? 1 : root.size() + 1;
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    if (end > i) names.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return names;
}

}  // namespace

std::string NativePath::Full() const {
  return Join(dir, name);
}

bool HasControlCharacter(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 32) return true;
  }
  return false;
}

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entries of `where` in the order the system lists them; nothing when it cannot be
// listed, and then `err` gets the errno.
std::optional<std::vector<std::string>> List(const std::string& where, int& err) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(where.c_str()), closedir);
  if (!d) {
    err = errno;
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(d.get());
    if (e == nullptr) break;
    names.emplace_back(e->d_name);
  }
  if (errno != 0) {
    err = errno;
    return std::nullopt;
  }
  return names;
}

// FindEntry once the exact spelling is known to be missing: the directory is listed. A name
// of DOSBox's made-up form that no entry spells is the entry DOSBox gives that name.
std::optional<std::string> FindEntryByListing(const std::string& where, std::string_view name,
                                              int& err) {
  std::optional<std::vector<std::string>> entries = List(where, err);
  if (!entries) return std::nullopt;
  std::optional<std::string> best;
  for (const std::string& entry : *entries) {
    if (!EqualIgnoringCase(entry, name)) continue;
    if (entry == name) return entry;
    if (!best || entry < *best) best = entry;
  }
  if (best || !LooksLikeDosboxShortName(name)) return best;
  const std::vector<std::string> dos_names = DosboxNames(*entries);
  for (std::size_t i = 0; i < entries->size(); ++i) {
    if (EqualIgnoringCase(dos_names[i], name)) return (*entries)[i];
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindEntry(const std::string& dir, std::string_view name, int* error) {
  int unused = 0;
  int& err = error != nullptr ? *error : unused;
  err = 0;
  const std::string where = dir.empty() ? "." : dir;
  // The exact spelling wins whenever it is there: one look instead of reading the whole
  // directory, which on a BBS can hold thousands of files.
  if (Exists(Join(where, name))) return std::string(name);
  return FindEntryByListing(where, name, err);
}

NativePath ResolveDosPath(std::string_view dos_path, const std::string& current_dir,
                          const DriveMap& drives) {
  NativePath r;
  if (HasControlCharacter(dos_path)) {
    r.error = 3;
    return r;
  }
  std::string_view p = dos_path;
  // Where the path starts, and whether that is a drive's root, above which ".." stays.
  std::string base;
  bool at_root = true;
  if (p.size() >= 2 && p[1] == ':') {
    const char letter = UpperAscii(p[0]);
    const std::string* dir = drives.Dir(letter);
    if (dir == nullptr) {
      r.error = 3;
      return r;
    }
    p.remove_prefix(2);
    if (!p.empty() && IsSeparator(p[0])) {
      base = *dir;
    } else if (DriveHolding(current_dir, drives) == letter) {
      base = current_dir;
      at_root = false;
    } else {
      base = *dir;
    }
  } else if (!p.empty() && IsSeparator(p[0])) {
    const char current = DriveHolding(current_dir, drives);
    base = current != 0 ? *drives.Dir(current) : "/";
  } else {
    base = current_dir;
    at_root = false;
  }

  // DOS reads "." and ".." by the path's text, and ".." at a drive's root stays there, so a
  // DOS path never names a file outside its drive's directory; a link inside the drive is
  // followed wherever it leads, as DOSBox follows it. "LORD\" and "LORD\.." name no file.
  bool names_directory = !p.empty() && IsSeparator(p.back());
  std::vector<std::string_view> parts;
  std::size_t climbs = 0;  // ".." beyond the start, when that is the current directory
  while (!p.empty()) {
    std::size_t n = 0;
    while (n < p.size() && !IsSeparator(p[n])) ++n;
    const std::string_view part = p.substr(0, n);
    p.remove_prefix(n < p.size() ? n + 1 : n);
    names_directory = names_directory || (p.empty() && (part == "." || part == ".."));
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      } else if (!at_root) {
        ++climbs;
      }
      continue;
    }
    parts.push_back(part);
  }
  if (climbs > 0) {
    // The current directory's own place decides how far up ".." goes: its drive's root, or
    // the system's "/" for a directory on no drive.
    std::string root;
    std::string path;
    const char current = DriveHolding(current_dir, drives, &root, &path);
    if (current == 0) {
      root = "/";
      path = Canonical(current_dir);
    }
    std::vector<std::string> above = NamesBelow(root, path);
    above.resize(above.size() - std::min(climbs, above.size()));
    base = current != 0 ? *drives.Dir(current) : root;
    for (const std::string& name : above) base = Join(base, name);
  }

  std::string_view last;
  if (!parts.empty() && !names_directory) {
    last = parts.back();
    parts.pop_back();
  }
  // A path spelled as it is on the disk (the commonest: DUSKMIRE.DAT in the current
  // directory) is found by one look, which also tells that its directories are there.
  std::string spelled = base;
  for (std::string_view part : parts) spelled = Join(spelled, part);
  bool exact_missing = false;
  if (!last.empty()) {
    if (Exists(Join(spelled.empty() ? "." : spelled, last))) {
      r.dir = spelled;
      r.dir_exists = true;
      r.name = std::string(last);
      r.name_exists = true;
      return r;
    }
    exact_missing = true;
  }

  std::string dir = base;
  bool exists = IsDirectory(dir.empty() ? "." : dir);
  if (!exists) r.missing = dir;
  for (std::string_view part : parts) {
    std::optional<std::string> found =
        exists ? FindEntry(dir, part, &r.lookup_error) : std::nullopt;
    if (r.lookup_error != 0) return r;
    if (!found && exists) r.missing = Join(dir, part);
    dir = Join(dir, found ? *found : part);
    exists = found && IsDirectory(dir);
    if (found && !exists && r.missing.empty()) r.missing = dir;
  }
  r.dir = dir;
  r.dir_exists = exists;
  std::optional<std::string> found;
  if (exists && !last.empty()) {
    // The exact spelling was looked for above, where the directories were spelled the same.
    found = exact_missing && dir == spelled
                ? FindEntryByListing(dir.empty() ? "." : dir, last, r.lookup_error)
                : FindEntry(dir, last, &r.lookup_error);
  }
  if (r.lookup_error != 0) return r;
  r.name = found ? *found : std::string(last);
  r.name_exists = found.has_value();
  return r;
}

std::string NativeToDosPath(const std::string& native_path, const DriveMap& drives) {
  if (native_path.empty()) return "";
  std::string root;
  std::string path;
  const char letter = DriveHolding(native_path, drives, &root, &path);
  if (letter == 0) return "";
  std::string dos(1, letter);
  dos += ":\\";
  // Each name as DOSBox shows it, a made-up one where the name is no 8.3 name.
  std::string dir = root;
  bool first = true;
  for (const std::string& name : NamesBelow(root, path)) {
    std::string shown = name;
    if (!DosboxKeepsName(name)) {
      int err = 0;
      if (std::optional<std::vector<std::string>> entries = List(dir, err)) {
        const std::vector<std::string> dos_names = DosboxNames(*entries);
        for (std::size_t i = 0; i < entries->size(); ++i) {
          if ((*entries)[i] == name) shown = dos_names[i];
        }
      }
    }
    for (char& c : shown) c = UpperAscii(c);
    if (!first) dos += '\\';
    dos += shown;
    first = false;
    dir = Join(dir, name);
  }
  return dos;
}

}  // namespace duskmire
