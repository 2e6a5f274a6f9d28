/*
 * Turns a DosError and the DriveMap into one line of text. ErrorWords builds the common head from
 * the code, DosCodeMeaning, Verb and the DOS path, then goes one of two ways: a drive that is
 * mapped nowhere ends with the advice of HowToMap, anything else gets the system's path, the
 * reason and the drive's origin. Nothing here keeps state between calls or changes the map.
 */
#include "dos/error_words.h"

#include <cstdio>

#include "base/ascii.h"

namespace duskmire {
namespace {

struct CodeMeaning {
  std::uint16_t code;
  std::string_view meaning;
};

// DOS's codes and the run-time errors that carry them, as a Pascal program reports them;
// 150 to 162 are DOS's critical errors (Windows reports each of them).
constexpr CodeMeaning kMeanings[] = {
    {dos_code::kFileNotFound, "file not found"},
    {dos_code::kPathNotFound, "path not found"},
    {dos_code::kTooManyOpenFiles, "too many open files"},
    {dos_code::kAccessDenied, "access denied"},
    {dos_code::kInvalidHandle, "invalid file handle"},
    {dos_code::kDiskRead, "disk read error (the file ended early)"},
    {dos_code::kDiskWrite, "disk write error (disk full)"},
    {dos_code::kWriteProtected, "disk is write-protected"},
    {151, "unknown unit"},
    {dos_code::kDriveNotReady, "drive not ready"},
    {153, "unknown command"},
    {154, "CRC error in data"},
    {155, "bad drive request structure length"},
    {156, "disk seek error"},
    {157, "unknown media type"},
    {158, "sector not found"},
    {159, "printer out of paper"},
    {dos_code::kWriteFault, "device write fault"},
    {dos_code::kReadFault, "device read fault"},
    {dos_code::kGeneralFailure, "hardware failure"},
};

// An operation without a case of its own falls out of the switch to "using", so the sentence still
// reads.
std::string_view Verb(DosOp op) {
  switch (op) {
    case DosOp::kOpen:
      return "opening";
    case DosOp::kCreate:
      return "creating";
    case DosOp::kRead:
      return "reading";
    case DosOp::kWrite:
      return "writing";
    case DosOp::kSeek:
      return "positioning in";
    case DosOp::kSize:
      return "sizing";
    case DosOp::kTruncate:
      return "cutting";
    case DosOp::kClose:
      return "closing";
    case DosOp::kFlush:
      return "flushing";
    case DosOp::kReplace:
      return "replacing";
    case DosOp::kLock:
      return "locking";
  }
  return "using";
}

// The drive letter of a DOS path ("C:..."), or 0.
char DriveOf(std::string_view dos_path) {
  // The size test comes first, so an empty or one-character path is never indexed at 1. "c:\LORD"
  // gives 'C', the upper case the map's keys have; "1:\X" gives 0.
  if (dos_path.size() < 2 || dos_path[1] != ':') return 0;
  const char c = UpperAscii(dos_path[0]);
  return c >= 'A' && c <= 'Z' ? c : 0;
}

}  // namespace

std::string_view DosCodeMeaning(std::uint16_t code) {
  for (const CodeMeaning& m : kMeanings) {
    if (m.code == code) return m.meaning;
  }
  return "unknown error";
}

std::string ForTerminal(std::string_view s, bool code_page_437) {
  std::string out;
  for (char c : s) {
    // Where char is signed, a byte such as 9Bh would be negative and pass for a control code even
    // in a system path; unsigned, it is written as \x9B only for a DOS text.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || (code_page_437 && b > 0x7F)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

bool IsKnownDosCode(std::uint16_t code) {
  // Searched apart from DosCodeMeaning, whose "unknown error" is only words and no sign of a miss.
  for (const CodeMeaning& m : kMeanings) {
    if (m.code == code) return true;
  }
  return false;
}

std::string HowToMap(char letter, const DriveMap& drives) {
  const std::string x(1, UpperAscii(letter));
  // Holds for letters only: 'C' - 'A' + 'a' is 'c'.
  const std::string lower(1, static_cast<char>(UpperAscii(letter) - 'A' + 'a'));
  std::string ways = "--drive " + x + "=DIR";
  if (drives.drive_variables) ways += ", DUSKMIRE_DRIVE_" + x + "=DIR";
  const std::string mount = "a line \"mount " + lower + " DIR\" in the [autoexec] section of ";
  // Tested before the file to edit, since a mount line would change nothing while no configuration
  // is read.
  if (!drives.dosbox_off.empty()) {
    ways += " (no DOSBox configuration is read: " + drives.dosbox_off + ")";
  } else if (!drives.dosbox_conf_to_edit.empty()) {
    ways += " or " + mount + drives.dosbox_conf_to_edit;
  } else {
    ways += " or " + mount + "a DOSBox configuration named by --dosbox-conf FILE";
  }
  return ways;
}

std::string ErrorWords(const DosError& e, const DriveMap& drives) {
  char head[64];
  // Padded to three digits, so 2 becomes 002; even 65535 fits the buffer.
  std::snprintf(head, sizeof head, "Runtime error %03u (", static_cast<unsigned>(e.code));
  std::string line = head;
  line += DosCodeMeaning(e.code);
  line += ") ";
  line += Verb(e.op);
  line += ' ';
  line += e.dos_path.empty() ? std::string("a file") : ForTerminal(e.dos_path);

  const char letter = DriveOf(e.dos_path);
  const MappedDrive* drive = nullptr;
  if (letter != 0) {
    if (auto it = drives.mapped.find(letter); it != drives.mapped.end()) drive = &it->second;
  }
  // A system path in the error means the backend did resolve the name, so the drive is not blamed
  // then.
  if (letter != 0 && drive == nullptr && e.native_path.empty() && !drives.system_letters) {
    const std::string x(1, letter);
    line += ": drive " + x + ": is mapped nowhere";
    if (auto it = drives.unusable.find(letter); it != drives.unusable.end()) {
      line += "; " + DescribeOrigin(it->second.origin, letter) + " mounts " + x + ": as " +
              it->second.what;
    }
    // Only the first note about this letter is quoted, which keeps the line short.
    for (const DriveNote& note : drives.notes) {
      if (note.letter == letter) {
        line += "; line " + std::to_string(note.line) + " of " + note.file + ": " + note.text;
        break;
      }
    }
    line += "; map it with " + HowToMap(letter, drives);
    return line;
  }
  if (!e.native_path.empty() || !e.reason.empty()) {
    line += ":";
    if (!e.native_path.empty()) {
      line += ' ';
      line += ForTerminal(e.native_path, false);
      line += ':';
    }
    line += ' ';
    // A path without a reason falls back on the code's meaning, so the colon always has words
    // after it.
    line += e.reason.empty() ? std::string(DosCodeMeaning(e.code)) : e.reason;
  }
  // Still null for a path without a drive letter, or for a letter the map does not name.
  if (drive != nullptr) {
    line += "; " + std::string(1, letter) + ": is " + ForTerminal(drive->dir, false) + " (" +
            DescribeOrigin(drive->origin, letter) + ")";
  }
  return line;
}

}  // namespace duskmire
