#include "support/lord_files.h"

#include "support/module_record.h"

namespace duskmire::testing {

std::string ConfigRecord(std::string_view igm_path, std::string_view lord_path) {
  return RecordBuilder().IgmPath(igm_path).LordPath(lord_path).MurkFights(5).bytes();
}

std::string EntryLines(std::string_view igm_path) {
  const std::string igm(igm_path);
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
