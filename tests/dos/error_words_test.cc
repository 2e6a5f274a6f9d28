// The line after a run-time error: every code the program reports has its words, and the
// line says what the system did and how an unmapped drive would be mapped.
#include "dos/error_words.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace duskmire {
namespace {

std::string Code(unsigned code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03u", code);
  return buf;
}

// Every code a backend or the core stops with: DOS's own (dos_code, the invalid handle) and
// the critical errors 150 to 162 that Windows maps one to one.
TEST(ErrorWordsTest, EveryCodeTheProgramReportsHasItsWords) {
  std::vector<std::uint16_t> codes = {
      dos_code::kFileNotFound, dos_code::kPathNotFound,   dos_code::kTooManyOpenFiles,
      dos_code::kAccessDenied, dos_code::kInvalidHandle,  dos_code::kDiskRead,
      dos_code::kDiskWrite,    dos_code::kWriteProtected, dos_code::kDriveNotReady,
      dos_code::kWriteFault,   dos_code::kReadFault,      dos_code::kGeneralFailure};
  for (std::uint16_t c = 150; c <= 162; ++c) codes.push_back(c);
  for (std::uint16_t code : codes) {
    ASSERT_TRUE(IsKnownDosCode(code)) << code;
    const std::string meaning(DosCodeMeaning(code));
    EXPECT_NE(meaning, "unknown error") << code;
    DosError e{code, DosOp::kWrite, 0};
    e.dos_path = "C:\\LORD\\3RDPARTY.DAT";
    e.native_path = "/srv/c/LORD/3RDPARTY.DAT";
    e.reason = "the system's words";
    const std::string line = ErrorWords(e, DriveMap({{'C', "/srv/c"}}));
    EXPECT_EQ(line, "Runtime error " + Code(code) + " (" + meaning +
                        ") writing C:\\LORD\\3RDPARTY.DAT: /srv/c/LORD/3RDPARTY.DAT: the system's "
                        "words; C: is /srv/c (the caller)")
        << code;
  }
  EXPECT_FALSE(IsKnownDosCode(7));
  EXPECT_EQ(DosCodeMeaning(7), "unknown error");
}

TEST(ErrorWordsTest, AFailureWithoutPathsStillSaysWhatFailed) {
  EXPECT_EQ(ErrorWords(DosError{101, DosOp::kWrite, 0}, DriveMap()),
            "Runtime error 101 (disk write error (disk full)) writing a file");
  DosError e{100, DosOp::kRead, 0};
  e.dos_path = "DUSKMIRE.DAT";
  e.reason = "the file ended before the bytes asked for";
  EXPECT_EQ(ErrorWords(e, DriveMap()),
            "Runtime error 100 (disk read error (the file ended early)) reading DUSKMIRE.DAT: "
            "the file ended before the bytes asked for");
}

TEST(ErrorWordsTest, ADriveMappedNowhereSaysWhatWouldMapIt) {
  DosError e{3, DosOp::kOpen, 0};
  e.dos_path = "D:\\LORD\\3RDPARTY.DAT";
  DriveMap m;
  m.dosbox_conf_to_edit = "/home/sysop/.dosbox/dosbox-0.74-3.conf";
  EXPECT_EQ(ErrorWords(e, m),
            "Runtime error 003 (path not found) opening D:\\LORD\\3RDPARTY.DAT: drive D: is "
            "mapped nowhere; map it with --drive D=DIR, DUSKMIRE_DRIVE_D=DIR or a line "
            "\"mount d DIR\" in the [autoexec] section of "
            "/home/sysop/.dosbox/dosbox-0.74-3.conf");

  // What the DOSBox configuration says of the letter comes first.
  DriveOrigin origin{DriveOrigin::Kind::kDosbox, "/etc/bbs.conf", 9};
  m.unusable['D'] = UnusableDrive{"a CD-ROM (mount -t cdrom), which DOS programs cannot write to",
                                  "/media/cd", origin};
  m.notes.push_back(DriveNote{'D', "/etc/bbs.conf", 11, "DOSBox refuses this mount: ..."});
  m.notes.push_back(DriveNote{'E', "/etc/bbs.conf", 12, "not about D:"});
  const std::string line = ErrorWords(e, m);
  EXPECT_NE(line.find("; line 9 of /etc/bbs.conf mounts D: as a CD-ROM"), std::string::npos)
      << line;
  EXPECT_NE(line.find("; line 11 of /etc/bbs.conf: DOSBox refuses"), std::string::npos) << line;
  EXPECT_EQ(line.find("not about D:"), std::string::npos) << line;

  // Reading switched off, and a system without drive variables or a default configuration.
  DriveMap off;
  off.dosbox_off = "--no-dosbox";
  EXPECT_EQ(HowToMap('d', off),
            "--drive D=DIR, DUSKMIRE_DRIVE_D=DIR (no DOSBox configuration is read: --no-dosbox)");
  DriveMap windows;
  windows.drive_variables = false;
  EXPECT_EQ(HowToMap('C', windows),
            "--drive C=DIR or a line \"mount c DIR\" in the [autoexec] section of a DOSBox "
            "configuration named by --dosbox-conf FILE");
  // Where letters are the system's own drives, none is unmapped.
  windows.system_letters = true;
  e.native_path = "";
  e.reason = "The system cannot find the path specified.";
  EXPECT_EQ(ErrorWords(e, windows),
            "Runtime error 003 (path not found) opening D:\\LORD\\3RDPARTY.DAT: The system cannot "
            "find the path specified.");
}

TEST(ErrorWordsTest, BytesNoTerminalShouldGetAreShownAsCodes) {
  DosError e{3, DosOp::kOpen, 0};
  e.dos_path = std::string("C:\\L\x1b[2J\x82", 9);
  e.native_path = "/srv/c/l\xc3\xa9\n";
  e.reason = "No such file or directory";
  EXPECT_EQ(ErrorWords(e, DriveMap({{'C', "/srv/c"}})),
            "Runtime error 003 (path not found) opening C:\\L\\x1B[2J\\x82: /srv/c/l\xc3\xa9\\x0A: "
            "No such file or directory; C: is /srv/c (the caller)");
}

}  // namespace
}  // namespace duskmire
