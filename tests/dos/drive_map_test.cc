// The drive map from its sources: which source wins a letter, how DOSBox's own rules for its
// mount lines play out over several configurations, and what is noted for the sysop.
#include "dos/drive_map.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace duskmire {
namespace {

// Sources whose files are texts in memory and whose directories are a set.
struct Fixture {
  std::map<std::string, std::string> files;
  std::set<std::string> dirs = {"/srv/c", "/srv/d", "/srv/e", "/media/cd"};
  DriveSources sources;

  Fixture() {
    sources.paths.home = "/home/sysop";
    sources.default_dosbox_conf = "/home/sysop/.dosbox/dosbox-0.74-3.conf";
    sources.read_file = [this](const std::string& path, std::string& text, std::string& error) {
      auto it = files.find(path);
      if (it == files.end()) {
        error = "No such file or directory";
        return false;
      }
      text = it->second;
      return true;
    };
    sources.is_directory = [this](const std::string& path) { return dirs.count(path) > 0; };
  }
  DriveMap Make() const { return MakeDriveMap(sources); }
};

const char kDefault[] = "/home/sysop/.dosbox/dosbox-0.74-3.conf";

TEST(DriveMapTest, TheFirstSourceToNameALetterWinsIt) {
  Fixture f;
  f.files[kDefault] = "[autoexec]\nmount c /srv/c\nmount d /srv/d\nmount e /srv/e\n";
  f.sources.options = {{'C', "/opt/c"}, {'c', "/opt/c2"}};  // the last --drive of a letter
  f.sources.variables = {{'C', "/var/c"}, {'D', "/var/d"}};
  const DriveMap m = f.Make();
  ASSERT_EQ(m.mapped.size(), 3u);
  EXPECT_EQ(m.mapped.at('C').dir, "/opt/c2");
  EXPECT_EQ(m.mapped.at('C').origin.kind, DriveOrigin::Kind::kOption);
  EXPECT_EQ(m.mapped.at('D').dir, "/var/d");
  EXPECT_EQ(m.mapped.at('D').origin.kind, DriveOrigin::Kind::kVariable);
  EXPECT_EQ(m.mapped.at('E').dir, "/srv/e");
  EXPECT_EQ(m.mapped.at('E').origin.kind, DriveOrigin::Kind::kDosbox);
  EXPECT_EQ(m.mapped.at('E').origin.file, kDefault);
  EXPECT_EQ(m.mapped.at('E').origin.line, 4);
  EXPECT_EQ(DescribeOrigin(m.mapped.at('E').origin, 'E'), std::string("line 4 of ") + kDefault);
  EXPECT_EQ(DescribeOrigin(m.mapped.at('D').origin, 'D'), "DUSKMIRE_DRIVE_D");
  EXPECT_EQ(DescribeOrigin(m.mapped.at('C').origin, 'C'), "--drive C=DIR");
  // The mount lines that lost to another source are noted, with their lines.
  int not_used = 0;
  for (const DriveNote& n : m.notes) {
    if (n.text.find("not used") != std::string::npos) ++not_used;
  }
  EXPECT_EQ(not_used, 2);
}

TEST(DriveMapTest, NamedConfigurationsAddUpAndReplaceTheDefault) {
  Fixture f;
  f.files[kDefault] = "[autoexec]\nmount e /srv/e\n";
  f.files["/etc/one.conf"] = "[autoexec]\nmount c /srv/c\nmount d /srv/c\n";
  f.files["/etc/two.conf"] = "[autoexec]\nmount -u d\nmount d /srv/d\nmount c /srv/e\n";
  f.sources.dosbox_confs = {"/etc/one.conf", "/etc/two.conf"};
  f.sources.dosbox_conf_variable_set = true;  // the option wins over the variable
  f.sources.dosbox_conf_variable = "/etc/unread.conf";
  const DriveMap m = f.Make();
  EXPECT_EQ(m.mapped.size(), 2u);
  EXPECT_EQ(m.mapped.at('C').dir, "/srv/c");  // a letter taken stays with its first mount
  EXPECT_EQ(m.mapped.at('C').origin.file, "/etc/one.conf");
  EXPECT_EQ(m.mapped.at('D').dir, "/srv/d");  // ... until it is unmounted
  EXPECT_EQ(m.mapped.at('D').origin.file, "/etc/two.conf");
  EXPECT_EQ(m.mapped.at('D').origin.line, 3);
  EXPECT_EQ(m.mapped.count('E'), 0u);
  ASSERT_EQ(m.configs.size(), 2u);
  EXPECT_TRUE(m.configs[0].read && m.configs[0].named);
  EXPECT_EQ(m.dosbox_conf_to_edit, "/etc/two.conf");
  ASSERT_EQ(m.notes.size(), 1u);  // the refused second mount of C:
  EXPECT_EQ(m.notes[0].letter, 'C');
  EXPECT_EQ(m.notes[0].line, 4);
  EXPECT_NE(m.notes[0].text.find("line 2 of /etc/one.conf"), std::string::npos);
}

TEST(DriveMapTest, TheVariableNamesOneConfigurationOrSwitchesThemOff) {
  Fixture f;
  f.files[kDefault] = "[autoexec]\nmount e /srv/e\n";
  f.files["/etc/bbs.conf"] = "[autoexec]\nmount c /srv/c\n";
  f.sources.dosbox_conf_variable_set = true;
  f.sources.dosbox_conf_variable = "/etc/bbs.conf";
  DriveMap m = f.Make();
  ASSERT_EQ(m.mapped.size(), 1u);
  EXPECT_EQ(m.mapped.count('C'), 1u);

  f.sources.dosbox_conf_variable = "";
  m = f.Make();
  EXPECT_TRUE(m.mapped.empty());
  EXPECT_TRUE(m.configs.empty());
  EXPECT_EQ(m.dosbox_off, "DUSKMIRE_DOSBOX_CONF is empty");

  f.sources.dosbox_conf_variable_set = false;
  f.sources.dosbox_confs = {"/etc/bbs.conf"};
  f.sources.no_dosbox = true;
  m = f.Make();
  EXPECT_TRUE(m.mapped.empty());
  EXPECT_EQ(m.dosbox_off, "--no-dosbox");
}

TEST(DriveMapTest, AMissingDefaultIsSilentAMissingNamedOneIsNoted) {
  Fixture f;
  DriveMap m = f.Make();
  EXPECT_TRUE(m.mapped.empty());
  ASSERT_EQ(m.configs.size(), 1u);
  EXPECT_FALSE(m.configs[0].read);
  EXPECT_FALSE(m.configs[0].named);
  EXPECT_TRUE(m.notes.empty());
  EXPECT_EQ(m.dosbox_conf_to_edit, kDefault);

  f.sources.dosbox_confs = {"/etc/missing.conf"};
  m = f.Make();
  ASSERT_EQ(m.configs.size(), 1u);
  EXPECT_EQ(m.configs[0].error, "No such file or directory");
  ASSERT_EQ(m.notes.size(), 1u);
  EXPECT_EQ(m.notes[0].file, "/etc/missing.conf");
}

TEST(DriveMapTest, WhatDosboxRefusesOrCannotWriteToMapsNothing) {
  Fixture f;
  f.files[kDefault] =
      "[autoexec]\n"
      "mount c /srv/missing\n"  // refused: no such directory; the letter stays free ...
      "mount c /srv/c\n"        // ... for this one
      "mount d /media/cd -t cdrom\n"
      "mount d /srv/d\n"  // refused: D: is the CD-ROM's
      "mount e bbs\n"     // relative: not guessed at
      "mount z /srv/e\n"  // DOSBox's own drive
      "mount f\n";        // a usage DOSBox refuses
  const DriveMap m = f.Make();
  ASSERT_EQ(m.mapped.size(), 1u);
  EXPECT_EQ(m.mapped.at('C').origin.line, 3);
  ASSERT_EQ(m.unusable.size(), 2u);
  EXPECT_NE(m.unusable.at('D').what.find("CD-ROM"), std::string::npos);
  EXPECT_EQ(m.unusable.at('D').origin.line, 4);
  EXPECT_NE(m.unusable.at('E').what.find("relative"), std::string::npos);
  std::set<int> noted;
  for (const DriveNote& n : m.notes) noted.insert(n.line);
  EXPECT_EQ(noted, (std::set<int>{2, 5, 7, 8}));
}

TEST(DriveMapTest, AMapGivenAsLettersAndDirectories) {
  const DriveMap m({{'c', "/srv/c"}});
  ASSERT_NE(m.Dir('C'), nullptr);
  EXPECT_EQ(*m.Dir('c'), "/srv/c");
  EXPECT_EQ(m.Dir('D'), nullptr);
  EXPECT_EQ(m.mapped.at('C').origin.kind, DriveOrigin::Kind::kGiven);
}

}  // namespace
}  // namespace duskmire
