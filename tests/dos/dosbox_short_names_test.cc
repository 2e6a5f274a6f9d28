// DOSBox's names for directory entries, as DOSBox 0.74 lists them (the oracle test in the POSIX
// backend's tests runs DOSBox itself on a real directory).
#include "dos/dosbox_short_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskmire {
namespace {

TEST(DosboxShortNamesTest, NamesInTheOrderTheSystemListsThem) {
  // The entry's name, then DOSBox's name for it, in the order of a listing.
  const std::vector<std::pair<std::string, std::string>> listing = {
      {".", "."},
      {"..", ".."},
      {"Long Lord Game 2", "LONGLO~1"},  // the first listed of its prefix is ~1
      {"LONGLORDX", "LONGLO~2"},
      {"Long Lord Game", "LONGLO~3"},
      {"longlord", "LONGLORD"},  // an 8.3 name in lower case is only upper-cased
      {"LongLord", "LONGLO~4"},  // ... unless an entry already has that name
      {"lord.dat", "LORD.DAT"},
      {"has space.txt", "HASSPA~1.TXT"},
      {"a b", "AB~1"},  // a name with a blank is made up, however short
      {"readme.markdown", "README~1.MAR"},
      {"my.file.name.txt", "MY~1.TXT"},  // the last extension
      {".profile", "PROFIL~1"},          // leading dots go with a long extension
      {".ab", ".AB"},                    // ... and stay with a short one
      {"a.b.c", "A.B.C"},
      {"ab[cd].txt", "AB[CD].TXT"},  // DOSBox keeps what DOS would refuse
      {"longname.", "LONGNAME"},     // a trailing dot goes
      {"verylongname.", "VERYLO~1"},
  };
  std::vector<std::string> native;
  for (const auto& [h, d] : listing) native.push_back(h);
  const std::vector<std::string> got = DosboxNames(native);
  ASSERT_EQ(got.size(), listing.size());
  for (std::size_t i = 0; i < listing.size(); ++i) {
    EXPECT_EQ(got[i], listing[i].second) << listing[i].first;
  }
}

TEST(DosboxShortNamesTest, FromTheTenthOnTheNumberTakesALetterOfThePrefix) {
  std::vector<std::string> native;
  for (int i = 1; i <= 12; ++i) native.push_back("Longname file " + std::to_string(i) + ".txt");
  const std::vector<std::string> got = DosboxNames(native);
  EXPECT_EQ(got[0], "LONGNA~1.TXT");
  EXPECT_EQ(got[8], "LONGNA~9.TXT");
  EXPECT_EQ(got[9], "LONGN~10.TXT");
  EXPECT_EQ(got[11], "LONGN~12.TXT");
}

TEST(DosboxShortNamesTest, TellsTheFormOfAMadeUpName) {
  for (const char* yes : {"LONGLO~2", "longlo~2", "README~1.MAR", "LONGN~10.TXT", "A~1"}) {
    EXPECT_TRUE(LooksLikeDosboxShortName(yes)) << yes;
  }
  for (const char* no : {"LORD", "~1", "LONG~", "LONG~X", "LONG~1X", "LORD.DAT"}) {
    EXPECT_FALSE(LooksLikeDosboxShortName(no)) << no;
  }
}

}  // namespace
}  // namespace duskmire
