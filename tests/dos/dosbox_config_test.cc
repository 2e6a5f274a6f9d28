// DOSBox configurations read as DOSBox 0.74 reads them: which lines of which section mount
// what, in the forms its shell and its MOUNT program accept, and the ones they refuse.
#include "dos/dosbox_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskmire {
namespace {

using Kind = DosboxMountLine::Kind;

const DosboxPaths kPaths{"/home/sysop", false};

// One mount line of an [autoexec] section and what it does (no line: it does nothing).
struct Case {
  std::string line;
  Kind kind;
  char letter;
  std::string path;
};

TEST(DosboxConfigTest, ReadsEachFormOfAMountLine) {
  const Case cases[] = {
      {"mount c /srv/bbs/c", Kind::kMount, 'C', "/srv/bbs/c"},
      {"MOUNT C /srv/bbs/c", Kind::kMount, 'C', "/srv/bbs/c"},
      {"@mount c /srv/bbs/c", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount.com d /srv/bbs/d", Kind::kMount, 'D', "/srv/bbs/d"},
      {"z:\\mount.com d /srv/bbs/d", Kind::kMount, 'D', "/srv/bbs/d"},
      {"Z:MOUNT e /x", Kind::kMount, 'E', "/x"},
      {"mount c: /srv/bbs/c", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount   c    /srv/bbs/c   ", Kind::kMount, 'C', "/srv/bbs/c"},
      {"  mount c /srv/bbs/c/", Kind::kMount, 'C', "/srv/bbs/c"},  // trailing "/" dropped
      {"mount c /", Kind::kMount, 'C', "/"},
      // Quotes around a directory with blanks; an unclosed one runs to the end.
      {"mount c \"/srv/my bbs\"", Kind::kMount, 'C', "/srv/my bbs"},
      {"mount c \"/srv/my bbs", Kind::kMount, 'C', "/srv/my bbs"},
      // A quote inside a word is a character of it (DOSBox then finds no such directory).
      {"mount c /srv/\"my\"", Kind::kMount, 'C', "/srv/\"my\""},
      // The home directory.
      {"mount c ~/bbs", Kind::kMount, 'C', "/home/sysop/bbs"},
      {"mount c ~", Kind::kMount, 'C', "/home/sysop"},
      {"mount c \"~/my bbs\"", Kind::kMount, 'C', "/home/sysop/my bbs"},
      {"mount c ~other/bbs", Kind::kUnusable, 'C', "~other/bbs"},
      // Options, in any place and letter case; a directory mounted as a floppy is one.
      {"mount -t dir c /srv/bbs/c", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount c /srv/bbs/c -t dir", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount c /srv/bbs/c -T floppy", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount -freesize 1024 c /srv/bbs/c", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount c /srv/bbs/c -size 512,127,16383,4031", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount c /srv/bbs/c -label BBS", Kind::kMount, 'C', "/srv/bbs/c"},
      // The shell's redirections are not arguments.
      {"mount c /srv/bbs/c > nul", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount c /srv/bbs/c>nul", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount c /srv/bbs/c >>log.txt", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount c /srv/bbs/c | more", Kind::kMount, 'C', "/srv/bbs/c"},
      {"mount c \"/srv/a>b\"", Kind::kMount, 'C', "/srv/a>b"},
      // What no DOS program can write to, and what is relative to DOSBox's start.
      {"mount d /media/cdrom -t cdrom", Kind::kUnusable, 'D', "/media/cdrom"},
      {"mount d /media/cdrom -t cdrom -usecd 0", Kind::kUnusable, 'D', "/media/cdrom"},
      {"imgmount d /srv/lord.iso -t iso", Kind::kUnusable, 'D', "/srv/lord.iso"},
      {"IMGMOUNT a floppy.img -t floppy", Kind::kUnusable, 'A', "floppy.img"},
      {"mount c bbs", Kind::kUnusable, 'C', "bbs"},
      {"mount c ./bbs", Kind::kUnusable, 'C', "./bbs"},
      // Unmounting.
      {"mount -u c", Kind::kUnmount, 'C', ""},
      {"MOUNT -U C:", Kind::kUnmount, 'C', ""},
      {"imgmount -u d", Kind::kUnmount, 'D', ""},
      {"mount -u 1", Kind::kIgnored, 0, ""},
      // Lines MOUNT refuses: no letter, no directory, an unknown type (the type is case
      // sensitive), a letter with a path, options before the letter that it does not remove.
      {"mount c", Kind::kIgnored, 0, ""},
      {"mount cd /srv", Kind::kIgnored, 0, ""},
      {"mount c:\\ /srv", Kind::kIgnored, 0, ""},
      {"mount 1 /srv", Kind::kIgnored, 0, ""},
      {"mount c /srv -t DIR", Kind::kIgnored, 0, ""},
      {"mount c /srv -t overlay", Kind::kIgnored, 0, ""},
      {"mount -label BBS c /srv", Kind::kIgnored, 0, ""},
      // ... whose value is then the directory, relative to where DOSBox starts.
      {"mount c -label BBS /srv", Kind::kUnusable, 'C', "-label"},
      {"mount\tc\t/srv", Kind::kIgnored, 0, ""},  // only blanks part MOUNT's words
  };
  for (const Case& c : cases) {
    const std::vector<DosboxMountLine> got = ReadDosboxMounts("[autoexec]\n" + c.line, kPaths);
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(got[0].kind, c.kind) << c.line;
    EXPECT_EQ(got[0].line, 2) << c.line;
    EXPECT_EQ(got[0].letter, c.letter) << c.line;
    if (c.kind == Kind::kMount || c.kind == Kind::kUnusable) {
      EXPECT_EQ(got[0].path, c.path) << c.line;
    }
    if (c.kind == Kind::kUnusable || c.kind == Kind::kIgnored) {
      EXPECT_FALSE(got[0].problem.empty()) << c.line;
    }
  }
}

TEST(DosboxConfigTest, OtherLinesMapNothing) {
  for (const char* line :
       {"mount", "mount -cd", "mount -z y", "mountc /srv", "echo mount c /srv", "rem mount c /srv",
        "c:", "cd \\lord", "lord.bat", "imgmount 2 hd.img"}) {
    EXPECT_TRUE(ReadDosboxMounts(std::string("[autoexec]\n") + line, kPaths).empty()) << line;
  }
}

TEST(DosboxConfigTest, OnlyTheAutoexecSectionRuns) {
  const std::string text =
      "# mount a /commented\n"
      "[sdl]\n"
      "fullscreen=false\n"
      "mount b /not/run\n"
      "[AutoExec]\r\n"
      "# mount c /commented\r\n"
      "% mount c /commented\n"
      "\tmount d /srv/d\r\n"
      "[my notes]\n"  // a section DOSBox does not know: the lines stay in [autoexec]
      "mount e /srv/e\n"
      "[autoexec\n"  // no "]": no section at all
      "mount f /srv/f\n"
      "[cpu]\n"
      "mount g /not/run\n";
  const std::vector<DosboxMountLine> got = ReadDosboxMounts(text, kPaths);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].letter, 'D');
  EXPECT_EQ(got[0].line, 8);
  EXPECT_EQ(got[1].letter, 'E');
  EXPECT_EQ(got[1].line, 10);
  EXPECT_EQ(got[2].letter, 'F');
  EXPECT_EQ(got[2].line, 12);
}

TEST(DosboxConfigTest, NothingRunsAfterExit) {
  const std::vector<DosboxMountLine> got =
      ReadDosboxMounts("[autoexec]\nmount c /c\nEXIT\nmount d /d\n", kPaths);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, Kind::kMount);
  EXPECT_EQ(got[1].kind, Kind::kExit);
  EXPECT_EQ(got[1].line, 3);
}

TEST(DosboxConfigTest, WithoutAHomeATildeIsNotGuessed) {
  const std::vector<DosboxMountLine> got = ReadDosboxMounts("[autoexec]\nmount c ~/bbs", {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, Kind::kUnusable);
}

TEST(DosboxConfigTest, WindowsPaths) {
  const DosboxPaths windows{"", true};
  const Case cases[] = {
      {"mount c D:\\BBS", Kind::kMount, 'C', "D:\\BBS"},
      {"mount c D:\\BBS\\", Kind::kMount, 'C', "D:\\BBS"},
      {"mount c D:\\", Kind::kMount, 'C', "D:\\"},
      {"mount c \"C:\\My BBS\"", Kind::kMount, 'C', "C:\\My BBS"},
      {"mount c \\\\server\\bbs", Kind::kMount, 'C', "\\\\server\\bbs"},
      {"mount c bbs", Kind::kUnusable, 'C', "bbs"},
      {"mount c ~\\bbs", Kind::kUnusable, 'C', "~\\bbs"},
  };
  for (const Case& c : cases) {
    const std::vector<DosboxMountLine> got = ReadDosboxMounts("[autoexec]\n" + c.line, windows);
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(got[0].kind, c.kind) << c.line;
    EXPECT_EQ(got[0].path, c.path) << c.line;
  }
}

}  // namespace
}  // namespace duskmire
