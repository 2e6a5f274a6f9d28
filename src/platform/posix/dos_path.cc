#include "platform/posix/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/ascii.h"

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

// The mapped drive whose directory holds `native_path` (the innermost when drives nest).
const std::pair<const char, std::string>* DriveHolding(const std::string& native_path,
                                                       const std::map<char, std::string>& drives,
                                                       std::string* root_out) {
  const std::string path = Canonical(native_path);
  const std::pair<const char, std::string>* best = nullptr;
  std::string best_root;
  for (const auto& drive : drives) {
    std::string root = Canonical(drive.second);
    if (Holds(root, path) && (best == nullptr || root.size() > best_root.size())) {
      best = &drive;
      best_root = root;
    }
  }
  if (root_out != nullptr) *root_out = best_root;
  return best;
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

// FindEntry once the exact spelling is known to be missing: the directory is listed.
std::optional<std::string> FindEntryByListing(const std::string& where, std::string_view name,
                                              int& err) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(where.c_str()), closedir);
  if (!d) {
    err = errno;
    return std::nullopt;
  }
  std::optional<std::string> best;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(d.get());
    if (e == nullptr) {
      if (errno != 0 && !best) err = errno;
      break;
    }
    std::string_view entry(e->d_name);
    if (!EqualIgnoringCase(entry, name)) continue;
    if (entry == name) return std::string(entry);
    if (!best || entry < *best) best = std::string(entry);
  }
  return best;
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
                          const std::map<char, std::string>& drives) {
  NativePath r;
  if (HasControlCharacter(dos_path)) {
    r.error = 3;
    return r;
  }
  std::string_view p = dos_path;
  std::string base;
  if (p.size() >= 2 && p[1] == ':') {
    auto drive = drives.find(UpperAscii(p[0]));
    if (drive == drives.end()) {
      r.error = 3;
      return r;
    }
    p.remove_prefix(2);
    if (!p.empty() && IsSeparator(p[0])) {
      base = drive->second;
    } else {
      const auto* current = DriveHolding(current_dir, drives, nullptr);
      base = current != nullptr && current->first == drive->first ? current_dir : drive->second;
    }
  } else if (!p.empty() && IsSeparator(p[0])) {
    const auto* current = DriveHolding(current_dir, drives, nullptr);
    base = current != nullptr ? current->second : "/";
  } else {
    base = current_dir;
  }

  // "LORD\" names no file: its last part is empty.
  const bool names_directory = !p.empty() && IsSeparator(p.back());
  std::vector<std::string_view> parts;
  while (!p.empty()) {
    std::size_t n = 0;
    while (n < p.size() && !IsSeparator(p[n])) ++n;
    if (n > 0) parts.push_back(p.substr(0, n));
    p.remove_prefix(n < p.size() ? n + 1 : n);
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
  bool exists = IsDirectory(dir);
  for (std::string_view part : parts) {
    std::optional<std::string> found =
        exists ? FindEntry(dir, part, &r.lookup_error) : std::nullopt;
    if (r.lookup_error != 0) return r;
    dir = Join(dir, found ? *found : part);
    exists = found && IsDirectory(dir);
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

std::string NativeToDosPath(const std::string& native_path,
                            const std::map<char, std::string>& drives) {
  if (native_path.empty()) return "";
  std::string root;
  const auto* drive = DriveHolding(native_path, drives, &root);
  if (drive == nullptr) return "";
  const std::string path = Canonical(native_path);
  std::string dos;
  dos += UpperAscii(drive->first);
  dos += ":\\";
  std::size_t from = root == "/" ? 1 : root.size() + 1;
  for (std::size_t i = from; i < path.size(); ++i) {
    dos += path[i] == '/' ? '\\' : UpperAscii(path[i]);
  }
  return dos;
}

}  // namespace duskmire
