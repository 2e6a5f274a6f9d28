/*
 * Builds the expected or initial contents of the game's files as plain strings, and the options
 * for running the program in a test's directory.
 */
#include "support/lord_files.h"

namespace duskmire::testing {

// The record's layout, as the module reads it: length-prefixed texts, a little-endian word.
constexpr std::size_t kRecordSize = 282;
constexpr std::size_t kIgmPathAt = 102;
constexpr std::size_t kLordPathAt = 143;
constexpr std::size_t kMurkFightsAt = 205;

std::string ConfigRecord(std::string_view igm_path, std::string_view lord_path) {
  std::string r(kRecordSize, '\0');
  // The path must fit 40 characters: its text starts at 103, and 103 + 40 = 143 is the next
  // field's length byte.
  r[kIgmPathAt] = static_cast<char>(igm_path.size());
  r.replace(kIgmPathAt + 1, igm_path.size(), igm_path);
  r[kLordPathAt] = static_cast<char>(lord_path.size());
  r.replace(kLordPathAt + 1, lord_path.size(), lord_path);
  // This is the low byte of the word; the high byte at 206 stays zero.
  r[kMurkFightsAt] = 5;
  return r;
}

std::string EntryLines(std::string_view igm_path) {
  const std::string igm(igm_path);
  // The path is joined directly to the program's name, so it must bring its own trailing
  // separator.
  return igm + "DUSKMIRE.EXE /N* " + igm + "\r\n`2Explore the `0Duskmire`2!\r\n";
}

std::string NewsLines() {
  return "`2  A scream is heard in the faint distance.  It is followed by total\r\n"
         "`2  silence.  Someone has been lost in the `0Duskmire`2!!!\r\n"
         "`." +
         std::string(32, ' ') + "`2-`0=`2-`0=`2-`0=`2-" + std::string(22, ' ') + "\r\n";
}

PtyOptions ProgramIn(const TempDir& dir) {
  PtyOptions o;
  o.cwd = dir.path();
  return o;
}

}  // namespace duskmire::testing
