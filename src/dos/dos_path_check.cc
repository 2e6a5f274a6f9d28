/*
 * Reads a path from the left, taking off the drive, then one leading separator, then part after
 * part, and answers with the reason for the first thing that fails. It works on the text and the
 * drive map alone and looks up no directory.
 */
#include "dos/dos_path_check.h"

#include "base/ascii.h"
#include "dos/error_words.h"

namespace duskmire {
namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;

// The characters DOS refuses in a name (the separators and the wildcards among them).
bool Refused(char c) {
  // Where char is signed, code page 437 bytes above 7Fh would be negative and fall under the
  // control code test below without this cast.
  const auto b = static_cast<unsigned char>(c);
  if (b < 0x20) return true;
  for (char r : std::string_view(" \"*+,/:;<=>?[]|\\")) {
    if (c == r) return true;
  }
  return false;
}

bool IsEightThree(std::string_view part) {
  if (part == "." || part == "..") return true;
  const std::size_t dot = part.find('.');
  const std::string_view base = part.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  if (base.empty() || base.size() > kBaseLength || extension.size() > kExtensionLength) {
    return false;
  }
  for (char c : base) {
    if (Refused(c)) return false;
  }
  for (char c : extension) {
    // The split is at the first dot, so a second one lands here: "A.B.C" gives the extension
    // "B.C", short enough to pass the length test.
    if (Refused(c) || c == '.') return false;
  }
  return true;
}

}  // namespace

std::string WhyDosCannotUse(std::string_view path, const DriveMap& drives) {
  if (path.empty()) return {};
  if (path[0] == '/') return "it is a path of this system, not a DOS path (C:\\...)";
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    const char letter = UpperAscii(rest[0]);
    if (letter < 'A' || letter > 'Z') return ForTerminal(rest.substr(0, 2)) + " is no drive";
    if (!drives.system_letters && drives.Dir(letter) == nullptr) {
      return "drive " + std::string(1, letter) + ": is mapped nowhere";
    }
    rest.remove_prefix(2);
  }
  // Only one separator goes, so a doubled one still leaves an empty part for the loop, while "C:\"
  // leaves nothing and passes.
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.remove_prefix(1);
  while (!rest.empty()) {
    std::size_t end = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, end);
    if (part.empty()) return "it has an empty part (two backslashes in a row)";
    if (!IsEightThree(part)) return ForTerminal(part) + " is no 8.3 name";
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return {};
}

}  // namespace duskmire
