// The lines at the end of a run for stored directories a DOS program cannot use.
#include "shell/stored_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace duskmire {
namespace {

// Checks the lines that UnusableStoredPaths gives for a record's two directories under a given
// drive map. With builds a zeroed record and sets only those two paths, unjudged, so a test can
// store what the menu would have changed.
ModuleConfig With(const char* igm_path, const char* lord_path) {
  ModuleConfig c{};
  c.IgmPath.Set(Text(igm_path));
  c.LordPath.Set(Text(lord_path));
  return c;
}

TEST(StoredPathsTest, OneLineForEachPathNoDosProgramCanUse) {
  const DriveMap drives({{'C', "/srv/bbs/c"}});
  EXPECT_TRUE(UnusableStoredPaths(With("C:\\IGM\\", "C:\\LORD\\"), drives).empty());
  // An empty path is no fault and gets no line.
  EXPECT_TRUE(UnusableStoredPaths(With("", ""), drives).empty());

  // IgmPath comes before LordPath. The lines carry neither a "warning" prefix nor a line end,
  // which the program's own output does have.
  const std::vector<std::string> lines =
      UnusableStoredPaths(With("D:\\IGM\\", "/SRV/BBS/C/LORD\\"), drives);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "IgmPath D:\\IGM\\ is no path a DOS program can use: drive D: is mapped "
            "nowhere");
  EXPECT_EQ(lines[1],
            "LordPath /SRV/BBS/C/LORD\\ is no path a DOS program can use: it is a "
            "path of this system, not a DOS path (C:\\...)");

  const std::vector<std::string> one =
      UnusableStoredPaths(With("C:\\IGM\\", "C:\\MY LORD\\"), drives);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0],
            "LordPath C:\\MY LORD\\ is no path a DOS program can use: MY LORD is no 8.3 "
            "name");
}

}  // namespace
}  // namespace duskmire
