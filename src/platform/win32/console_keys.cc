#include "platform/win32/console_keys.h"

#include <iterator>
#include <optional>

#include "base/pc_keys.h"
#include "platform/win32/console_cp437.h"
#include "platform/win32/windows_api.h"

namespace duskmire {
namespace {

// Scan codes of the BIOS that pc_keys.h does not name: the Ctrl forms of Tab and of the
// keypad's operators.
constexpr std::uint8_t kScanAltEsc = 1;
constexpr std::uint8_t kScanCtrlTab = 148;
constexpr std::uint8_t kScanCtrlKeypadMinus = 142;
constexpr std::uint8_t kScanCtrlKeypadPlus = 144;
constexpr std::uint8_t kScanCtrlKeypadSlash = 149;
constexpr std::uint8_t kScanCtrlKeypadStar = 150;

struct Held {
  bool ctrl, alt, shift;
  std::uint8_t Pick(const pc::ScanForms& f) const {
    return ctrl ? f.ctrl : alt ? f.alt : shift ? f.shift : f.plain;
  }
};

Key Char(std::uint8_t code) {
  return Key{code, 0};
}
Key Extended(std::uint8_t scan) {
  return Key{pc::kExtended, scan};
}

const pc::ScanForms* CursorForms(std::uint16_t vk) {
  switch (vk) {
    case VK_UP:
      return &pc::kUpForms;
    case VK_DOWN:
      return &pc::kDownForms;
    case VK_LEFT:
      return &pc::kLeftForms;
    case VK_RIGHT:
      return &pc::kRightForms;
    case VK_HOME:
      return &pc::kHomeForms;
    case VK_END:
      return &pc::kEndForms;
    case VK_PRIOR:
      return &pc::kPgUpForms;
    case VK_NEXT:
      return &pc::kPgDnForms;
    case VK_INSERT:
      return &pc::kInsForms;
    case VK_DELETE:
      return &pc::kDelForms;
    default:
      return nullptr;
  }
}

bool IsModifierOrLock(std::uint16_t vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// The Alt form of a typing key. The PC names an Alt key by the key's position (its scan
// code), so the console's scan code decides where it is one of the typing keys; the virtual
// key is the fallback for a console that reports no scan code.
std::optional<Key> AltKey(const ConsoleKeyEvent& e) {
  const std::uint16_t s = e.scan;
  if (s >= 2 && s <= 13) return Extended(static_cast<std::uint8_t>(s + 118));  // 1..0 - =
  if ((s >= 16 && s <= 27) || (s >= 30 && s <= 41) || (s >= 43 && s <= 53)) {
    return Extended(static_cast<std::uint8_t>(s));
  }
  if (e.vk >= 'A' && e.vk <= 'Z') return Extended(pc::kScanAltLetter[e.vk - 'A']);
  if (e.vk >= '1' && e.vk <= '9')
    return Extended(static_cast<std::uint8_t>(pc::kScanAlt1 + (e.vk - '1')));
  switch (e.vk) {
    case '0':
      return Extended(pc::kScanAlt0);
    case VK_OEM_MINUS:
      return Extended(pc::kScanAltMinus);
    case VK_OEM_PLUS:
      return Extended(pc::kScanAltEquals);
    case VK_OEM_4:
      return Extended(pc::kScanAltLeftBracket);
    case VK_OEM_6:
      return Extended(pc::kScanAltRightBracket);
    case VK_OEM_1:
      return Extended(pc::kScanAltSemicolon);
    case VK_OEM_7:
      return Extended(pc::kScanAltQuote);
    case VK_OEM_3:
      return Extended(pc::kScanAltBackquote);
    case VK_OEM_5:
      return Extended(pc::kScanAltBackslash);
    case VK_OEM_COMMA:
      return Extended(pc::kScanAltComma);
    case VK_OEM_PERIOD:
      return Extended(pc::kScanAltPeriod);
    case VK_OEM_2:
      return Extended(pc::kScanAltSlash);
    case VK_MULTIPLY:
      return Extended(pc::kScanAltKeypadStar);
    case VK_SUBTRACT:
      return Extended(pc::kScanAltKeypadMinus);
    case VK_ADD:
      return Extended(pc::kScanAltKeypadPlus);
    case VK_DIVIDE:
      return Extended(pc::kScanAltKeypadSlash);
    case VK_SPACE:
      return Char(' ');
    default:
      // The keypad's digits compose a character (given when Alt is let go); the rest have
      // no Alt form on the PC.
      return std::nullopt;
  }
}

std::optional<Key> CtrlKey(const ConsoleKeyEvent& e) {
  if (e.ch >= 1 && e.ch <= 31) return Char(static_cast<std::uint8_t>(e.ch));
  if (e.vk >= 'A' && e.vk <= 'Z') return Char(static_cast<std::uint8_t>(e.vk - 'A' + 1));
  switch (e.vk) {
    case '2':
      return Extended(pc::kScanCtrl2);
    case '6':
      return Char(30);
    case VK_OEM_MINUS:
      return Char(31);
    case VK_OEM_4:
      return Char(27);
    case VK_OEM_5:
      return Char(28);
    case VK_OEM_6:
      return Char(29);
    case VK_MULTIPLY:
      return Extended(kScanCtrlKeypadStar);
    case VK_SUBTRACT:
      return Extended(kScanCtrlKeypadMinus);
    case VK_ADD:
      return Extended(kScanCtrlKeypadPlus);
    case VK_DIVIDE:
      return Extended(kScanCtrlKeypadSlash);
    default:
      return std::nullopt;
  }
}

// What one press of the key gives; nothing for keys without a PC code.
std::optional<KeyInput> OnePress(const ConsoleKeyEvent& e) {
  const Held held{(e.control & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
                  (e.control & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0,
                  (e.control & SHIFT_PRESSED) != 0};
  auto key = [](Key k) { return KeyInput{KeyInput::kKey, k}; };
  auto typed = [&](char16_t unit) -> KeyInput {
    std::optional<std::uint8_t> code = Cp437FromTypedUnit(unit);
    if (!code) return KeyInput{KeyInput::kBell, Key{}};
    if (*code == pc::kCtrlC) return KeyInput{KeyInput::kBreak, Key{}};
    return key(Char(*code));
  };

  if (IsModifierOrLock(e.vk)) return std::nullopt;
  // A character beyond the code page's plane comes as two halves: one bell for the pair.
  if (e.ch >= 0xDC00 && e.ch <= 0xDFFF) return std::nullopt;
  if (e.vk == VK_CANCEL) return KeyInput{KeyInput::kBreak, Key{}};
  if (const pc::ScanForms* forms = CursorForms(e.vk)) return key(Extended(held.Pick(*forms)));
  if (e.vk >= VK_F1 && e.vk <= VK_F12) {
    return key(Extended(held.Pick(pc::FunctionKeyForms(e.vk - VK_F1 + 1))));
  }
  switch (e.vk) {
    case VK_ESCAPE:
      return key(held.alt && !held.ctrl ? Extended(kScanAltEsc) : Char(pc::kEsc));
    case VK_BACK:
      if (held.ctrl) return key(Char(127));
      return key(held.alt ? Extended(pc::kScanAltBackspace) : Char(pc::kBackspace));
    case VK_TAB:
      if (held.ctrl) return key(Extended(kScanCtrlTab));
      if (held.alt) return key(Extended(pc::kScanAltTab));
      return key(held.shift ? Extended(pc::kScanShiftTab) : Char(pc::kTab));
    case VK_RETURN:
      if (held.ctrl) return key(Char(10));
      if (held.alt) {
        return key(Extended((e.control & ENHANCED_KEY) != 0 ? pc::kScanAltKeypadEnter
                                                            : pc::kScanAltEnter));
      }
      return key(Char(pc::kEnter));
    default:
      break;
  }
  // AltGr arrives as Ctrl+Alt with the character it types.
  if (held.ctrl && held.alt && e.ch >= 32) return typed(e.ch);
  if (held.ctrl) {
    std::optional<Key> k = CtrlKey(e);
    if (!k) return std::nullopt;
    if (*k == Char(pc::kCtrlC)) return KeyInput{KeyInput::kBreak, Key{}};
    return key(*k);
  }
  if (held.alt) {
    std::optional<Key> k = AltKey(e);
    if (!k) return std::nullopt;
    return key(*k);
  }
  if (e.ch != 0) return typed(e.ch);
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> KeypadDigit(std::uint16_t scan, std::uint16_t vk, bool enhanced) {
  // By place, as the BIOS knows them: the rows 7 8 9, 4 5 6, 1 2 3 and the 0, from 47h.
  constexpr std::int8_t kDigitAt[] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0};
  constexpr std::uint16_t kFirstScan = 0x47;
  if (enhanced) return std::nullopt;
  if (scan == 0) {
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<std::uint8_t>(vk - VK_NUMPAD0);
    return std::nullopt;
  }
  if (scan < kFirstScan || scan >= kFirstScan + std::size(kDigitAt)) return std::nullopt;
  const std::int8_t digit = kDigitAt[scan - kFirstScan];
  if (digit < 0) return std::nullopt;
  return static_cast<std::uint8_t>(digit);
}

void ConsoleKeyTranslator::Translate(const ConsoleKeyEvent& event, std::vector<KeyInput>& out) {
  const bool alt = (event.control & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (event.control & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const int times = event.repeat == 0 ? 1 : event.repeat;
  auto end_number = [&] {
    digits_ = false;
    number_ = 0;
  };

  if (event.vk == VK_MENU) {
    if (event.down) {
      // Held, Alt repeats; the number goes on.
      if (!alt_down_) end_number();
      alt_down_ = true;
      return;
    }
    const bool had_number = alt_down_ && digits_;
    const std::uint8_t number = number_;
    alt_down_ = false;
    end_number();
    if (had_number) {
      if (number != 0) out.push_back(KeyInput{KeyInput::kKey, Char(number)});
      return;
    }
    // The console's own composition (or an input method's character) with the release.
    if (event.ch != 0) {
      std::optional<std::uint8_t> code = Cp437FromUnit(event.ch);
      out.push_back(code ? KeyInput{KeyInput::kKey, Char(*code)}
                         : KeyInput{KeyInput::kBell, Key{}});
    }
    return;
  }
  if (!event.down) return;
  // Alt no longer held: its release was not seen (the window lost the focus).
  if (alt_down_ && !alt) {
    alt_down_ = false;
    end_number();
  }
  if (alt_down_ && !ctrl) {
    if (std::optional<std::uint8_t> digit =
            KeypadDigit(event.scan, event.vk, (event.control & ENHANCED_KEY) != 0)) {
      for (int i = 0; i < times; ++i) {
        number_ = static_cast<std::uint8_t>((number_ * 10 + *digit) % 256);
      }
      digits_ = true;
      return;
    }
    if (!IsModifierOrLock(event.vk)) end_number();
  }
  std::optional<KeyInput> one = OnePress(event);
  if (!one) return;
  for (int i = 0; i < times; ++i) out.push_back(*one);
}

}  // namespace duskmire
