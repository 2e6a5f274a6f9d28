// Stored directories a DOS program cannot use, and the ones it can.
#include "dos/dos_path_check.h"

#include <gtest/gtest.h>

#include <string>

namespace duskmire {
namespace {

TEST(DosPathCheckTest, TellsWhatNoDosProgramCanUse) {
  // Only C: is mapped, so the D: row below fails for its drive alone, while the same directory on
  // C: is usable.
  const DriveMap drives({{'C', "/srv/bbs/c"}});
  struct Case {
    std::string path;
    std::string why;  // empty: usable
  };
  // Each refused row breaks one rule, so its reason is unambiguous: LORDGAMES has nine characters
  // where eight fit, and LORD.GAME has four after the dot where three fit. A slash is refused only
  // at the start of a path.
  const Case cases[] = {
      {"", ""},
      {"C:\\LORD\\", ""},
      {"c:\\lord\\", ""},
      {"C:LORD\\", ""},
      {"\\LORD\\", ""},
      {"LORD\\", ""},
      {"C:\\", ""},
      {"C:\\BBS\\LONGLO~2\\", ""},
      {"C:\\GAMES.OLD\\LORD\\", ""},
      {"C:\\..\\LORD\\.\\", ""},
      {"C:\\!#$%&'()\\{}^_`@.~-\\", ""},
      {"C:\\\x80\xe9\\", ""},
      {"C:/LORD/", ""},  // DOS takes "/" between parts
      {"/SRV/BBS/C/LORD\\", "it is a path of this system, not a DOS path (C:\\...)"},
      {"/", "it is a path of this system, not a DOS path (C:\\...)"},
      {"D:\\LORD\\", "drive D: is mapped nowhere"},
      {"1:\\LORD\\", "1: is no drive"},
      {"C:\\LONG LORD\\", "LONG LORD is no 8.3 name"},
      {"C:\\LORDGAMES\\", "LORDGAMES is no 8.3 name"},
      {"C:\\LORD.GAME\\", "LORD.GAME is no 8.3 name"},
      {"C:\\A.B.C\\", "A.B.C is no 8.3 name"},
      {"C:\\.LORD\\", ".LORD is no 8.3 name"},
      {"C:\\LO+RD\\", "LO+RD is no 8.3 name"},
      {"C:\\LO*\\", "LO* is no 8.3 name"},
      {"C:\\L\x01\\", "L\\x01 is no 8.3 name"},
      {"C:\\\\LORD\\", "it has an empty part (two backslashes in a row)"},
  };
  // The whole text is compared, so rewording a reason means changing its row here too. A failed
  // row does not stop the ones after it.
  for (const Case& c : cases) EXPECT_EQ(WhyDosCannotUse(c.path, drives), c.why) << c.path;
}

TEST(DosPathCheckTest, WhereLettersAreTheSystemsDrivesEveryLetterIsOne) {
  DriveMap windows;
  // No directory is given for D:, so this flag alone makes the letter usable.
  windows.system_letters = true;
  EXPECT_EQ(WhyDosCannotUse("D:\\LORD\\", windows), "");
  // The flag lifts only the drive check; the 8.3 rule still holds.
  EXPECT_EQ(WhyDosCannotUse("D:\\LONG LORD\\", windows), "LONG LORD is no 8.3 name");
}

}  // namespace
}  // namespace duskmire
