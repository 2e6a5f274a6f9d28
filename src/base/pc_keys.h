// The PC keyboard's codes, as the BIOS keyboard service gives them: a key is one character
// code, or the code 0 followed by a scan code on the next read (an extended key). These are
// the codes of the enhanced (101/102-key) keyboard; a program written for the PC compares
// keys against exactly these numbers, so a terminal's keys are mapped onto them.
//
// With Shift the cursor keys keep their plain scan codes; Ctrl and Alt give codes of their
// own. When several modifiers are held the BIOS reports one: Ctrl wins over Alt over Shift.
#pragma once

#include <cstdint>

namespace duskmire::pc {

// Character codes of the keys that have one besides the printable characters.
inline constexpr std::uint8_t kExtended = 0;  // the first code of an extended key
inline constexpr std::uint8_t kCtrlC = 3;     // the character of Ctrl-C (Ctrl-Break has none)
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kCtrlY = 25;
inline constexpr std::uint8_t kCtrlZ = 26;  // also the end of the text in a DOS text file
inline constexpr std::uint8_t kEsc = 27;

// Scan codes: the second code of an extended key.
inline constexpr std::uint8_t kScanCtrl2 = 3;  // Ctrl+2 (Ctrl+@), the NUL character key
inline constexpr std::uint8_t kScanAltBackspace = 14;
inline constexpr std::uint8_t kScanShiftTab = 15;
inline constexpr std::uint8_t kScanAltLeftBracket = 26;
inline constexpr std::uint8_t kScanAltRightBracket = 27;
inline constexpr std::uint8_t kScanAltEnter = 28;
inline constexpr std::uint8_t kScanAltSemicolon = 39;
inline constexpr std::uint8_t kScanAltQuote = 40;
inline constexpr std::uint8_t kScanAltBackquote = 41;
inline constexpr std::uint8_t kScanAltBackslash = 43;
inline constexpr std::uint8_t kScanAltComma = 51;
inline constexpr std::uint8_t kScanAltPeriod = 52;
inline constexpr std::uint8_t kScanAltSlash = 53;
inline constexpr std::uint8_t kScanAltKeypadStar = 55;
inline constexpr std::uint8_t kScanF1 = 59;  // F1 to F10: 59 to 68
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPgUp = 73;
inline constexpr std::uint8_t kScanAltKeypadMinus = 74;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanAltKeypadPlus = 78;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPgDn = 81;
inline constexpr std::uint8_t kScanIns = 82;
inline constexpr std::uint8_t kScanDel = 83;
inline constexpr std::uint8_t kScanShiftF1 = 84;  // Shift+F1 to Shift+F10: 84 to 93
inline constexpr std::uint8_t kScanCtrlF1 = 94;   // Ctrl+F1 to Ctrl+F10: 94 to 103
inline constexpr std::uint8_t kScanAltF1 = 104;   // Alt+F1 to Alt+F10: 104 to 113
inline constexpr std::uint8_t kScanCtrlLeft = 115;
inline constexpr std::uint8_t kScanCtrlRight = 116;
inline constexpr std::uint8_t kScanCtrlEnd = 117;
inline constexpr std::uint8_t kScanCtrlPgDn = 118;
inline constexpr std::uint8_t kScanCtrlHome = 119;
inline constexpr std::uint8_t kScanAlt1 = 120;  // Alt+1 to Alt+9: 120 to 128
inline constexpr std::uint8_t kScanAlt0 = 129;
inline constexpr std::uint8_t kScanAltMinus = 130;
inline constexpr std::uint8_t kScanAltEquals = 131;
inline constexpr std::uint8_t kScanCtrlPgUp = 132;
inline constexpr std::uint8_t kScanF11 = 133;
inline constexpr std::uint8_t kScanF12 = 134;
inline constexpr std::uint8_t kScanShiftF11 = 135;
inline constexpr std::uint8_t kScanShiftF12 = 136;
inline constexpr std::uint8_t kScanCtrlF11 = 137;
inline constexpr std::uint8_t kScanCtrlF12 = 138;
inline constexpr std::uint8_t kScanAltF11 = 139;
inline constexpr std::uint8_t kScanAltF12 = 140;
inline constexpr std::uint8_t kScanCtrlUp = 141;
inline constexpr std::uint8_t kScanCtrlDown = 145;
inline constexpr std::uint8_t kScanCtrlIns = 146;
inline constexpr std::uint8_t kScanCtrlDel = 147;
inline constexpr std::uint8_t kScanAltHome = 151;
inline constexpr std::uint8_t kScanAltUp = 152;
inline constexpr std::uint8_t kScanAltPgUp = 153;
inline constexpr std::uint8_t kScanAltLeft = 155;
inline constexpr std::uint8_t kScanAltRight = 157;
inline constexpr std::uint8_t kScanAltEnd = 159;
inline constexpr std::uint8_t kScanAltDown = 160;
inline constexpr std::uint8_t kScanAltPgDn = 161;
inline constexpr std::uint8_t kScanAltIns = 162;
inline constexpr std::uint8_t kScanAltDel = 163;
inline constexpr std::uint8_t kScanAltKeypadSlash = 164;
inline constexpr std::uint8_t kScanAltTab = 165;
inline constexpr std::uint8_t kScanAltKeypadEnter = 166;

// Alt with the letters a to z (either case): the scan code of the letter's key.
inline constexpr std::uint8_t kScanAltLetter[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,   // A B C D E F G H I J K L M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};  // N O P Q R S T U V W X Y Z

// A key in its four forms: alone (and with Shift, for the cursor keys), with Shift, with Ctrl,
// with Alt.
struct ScanForms {
  std::uint8_t plain, shift, ctrl, alt;
};

inline constexpr ScanForms kUpForms{kScanUp, kScanUp, kScanCtrlUp, kScanAltUp};
inline constexpr ScanForms kDownForms{kScanDown, kScanDown, kScanCtrlDown, kScanAltDown};
inline constexpr ScanForms kRightForms{kScanRight, kScanRight, kScanCtrlRight, kScanAltRight};
inline constexpr ScanForms kLeftForms{kScanLeft, kScanLeft, kScanCtrlLeft, kScanAltLeft};
inline constexpr ScanForms kHomeForms{kScanHome, kScanHome, kScanCtrlHome, kScanAltHome};
inline constexpr ScanForms kEndForms{kScanEnd, kScanEnd, kScanCtrlEnd, kScanAltEnd};
inline constexpr ScanForms kPgUpForms{kScanPgUp, kScanPgUp, kScanCtrlPgUp, kScanAltPgUp};
inline constexpr ScanForms kPgDnForms{kScanPgDn, kScanPgDn, kScanCtrlPgDn, kScanAltPgDn};
inline constexpr ScanForms kInsForms{kScanIns, kScanIns, kScanCtrlIns, kScanAltIns};
inline constexpr ScanForms kDelForms{kScanDel, kScanDel, kScanCtrlDel, kScanAltDel};

// F1 to F12 (n = 1..12).
constexpr ScanForms FunctionKeyForms(int n) {
  if (n <= 10) {
    const auto i = static_cast<std::uint8_t>(n - 1);
    return {static_cast<std::uint8_t>(kScanF1 + i), static_cast<std::uint8_t>(kScanShiftF1 + i),
            static_cast<std::uint8_t>(kScanCtrlF1 + i), static_cast<std::uint8_t>(kScanAltF1 + i)};
  }
  return n == 11 ? ScanForms{kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11}
                 : ScanForms{kScanF12, kScanShiftF12, kScanCtrlF12, kScanAltF12};
}

}  // namespace duskmire::pc
