#include "platform/posix/terminal_keys.h"

#include <cstdlib>

#include "base/cp437.h"
#include "base/pc_keys.h"

namespace duskmire {
namespace {

enum class Named : std::uint8_t {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1
};

// In the order of Named.
constexpr pc::ScanForms kCursorForms[] = {
    pc::kUpForms,  pc::kDownForms, pc::kRightForms, pc::kLeftForms, pc::kHomeForms,
    pc::kEndForms, pc::kPgUpForms, pc::kPgDnForms,  pc::kInsForms,  pc::kDelForms,
};

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// "1 $ r" (or "0 $ r"), the start of an answer to DECRQSS after ESC P.
constexpr std::size_t kAnswerPrefixSize = 3;

// `mods` is the xterm modifier parameter less 1; Ctrl wins over Alt over Shift, as the PC
// BIOS reports one of them.
std::uint8_t Pick(const pc::ScanForms& s, int mods) {
  if (mods & kCtrl) return s.ctrl;
  if (mods & kAlt) return s.alt;
  if (mods & kShift) return s.shift;
  return s.plain;
}

KeyEvent Extended(std::uint8_t scan) {
  return KeyEvent{KeyEvent::kKey, Key{pc::kExtended, scan}};
}
KeyEvent Plain(std::uint8_t code) {
  return KeyEvent{KeyEvent::kKey, Key{code, 0}};
}
KeyEvent Unknown() {
  return Extended(kUnknownScan);
}
KeyEvent Bell() {
  return KeyEvent{KeyEvent::kBell, Key{}};
}

KeyEvent NamedKey(Named k, int mods) {
  if (k >= Named::kF1)
    return Extended(
        Pick(pc::FunctionKeyForms(static_cast<int>(k) - static_cast<int>(Named::kF1) + 1), mods));
  return Extended(Pick(kCursorForms[static_cast<int>(k)], mods));
}

Named Function(int n) {
  return static_cast<Named>(static_cast<int>(Named::kF1) + n - 1);
}

// The finals that CSI and SS3 share: Home, End and F1 to F4.
std::optional<KeyEvent> SharedFinal(std::uint8_t final_byte, int mods) {
  switch (final_byte) {
    case 'H':
      return NamedKey(Named::kHome, mods);
    case 'F':
      return NamedKey(Named::kEnd, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return NamedKey(Function(final_byte - 'P' + 1), mods);
    default:
      return std::nullopt;
  }
}

// Alt with a character key: the scan code of that key, or 0 when the PC has none.
std::uint8_t AltScan(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return pc::kScanAltLetter[c - 'a'];
  if (c >= 'A' && c <= 'Z') return pc::kScanAltLetter[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(pc::kScanAlt1 + (c - '1'));
  switch (c) {
    case '0':
      return pc::kScanAlt0;
    case '-':
      return pc::kScanAltMinus;
    case '=':
      return pc::kScanAltEquals;
    case '[':
      return pc::kScanAltLeftBracket;
    case ']':
      return pc::kScanAltRightBracket;
    case ';':
      return pc::kScanAltSemicolon;
    case '\'':
      return pc::kScanAltQuote;
    case '`':
      return pc::kScanAltBackquote;
    case '\\':
      return pc::kScanAltBackslash;
    case ',':
      return pc::kScanAltComma;
    case '.':
      return pc::kScanAltPeriod;
    case '/':
      return pc::kScanAltSlash;
    case 0x7F:
    case 0x08:
      return pc::kScanAltBackspace;
    case '\r':
      return pc::kScanAltEnter;
    case '\t':
      return pc::kScanAltTab;
    default:
      return 0;
  }
}

// Alt with a key of the keypad. The PC has Alt forms of the four operators and Enter only; Alt
// with the digits composes a character code instead.
KeyEvent AltKeypadKey(char c) {
  switch (c) {
    case '*':
      return Extended(pc::kScanAltKeypadStar);
    case '-':
      return Extended(pc::kScanAltKeypadMinus);
    case '+':
      return Extended(pc::kScanAltKeypadPlus);
    case '/':
      return Extended(pc::kScanAltKeypadSlash);
    default:
      return Unknown();
  }
}

// st's editing keys outside the keypad's application mode, which are the sequences its
// terminfo entry gives for the matching screen operations: Ins is smir (CSI 4h), Shift+Ins
// rmir (CSI 4l), Ctrl+Ins il1 (CSI L), Del dch1 (CSI P), Ctrl+Del dl1 (CSI M), Shift+Del
// CSI 2K, Shift+Home CSI 2J, Shift+End el (CSI K), Ctrl+End ed (CSI J). `count` and `n` are
// the parameters as ParseNumbers gives them.
std::optional<KeyEvent> StEditingKey(std::uint8_t final_byte, int count, int n, int alt) {
  const int p = count == 0 ? 0 : count == 1 ? n : -1;
  switch (final_byte) {
    case 'h':
      if (p == 4) return NamedKey(Named::kIns, alt);
      break;
    case 'l':
      if (p == 4) return NamedKey(Named::kIns, kShift | alt);
      break;
    case 'L':
      if (p == 0) return NamedKey(Named::kIns, kCtrl | alt);
      break;
    case 'P':
      if (p == 0) return NamedKey(Named::kDel, alt);
      break;
    case 'M':
      if (p == 0) return NamedKey(Named::kDel, kCtrl | alt);
      break;
    case 'J':
      if (p == 0) return NamedKey(Named::kEnd, kCtrl | alt);
      if (p == 2) return NamedKey(Named::kHome, kShift | alt);
      break;
    case 'K':
      if (p == 0) return NamedKey(Named::kEnd, kShift | alt);
      if (p == 2) return NamedKey(Named::kDel, kShift | alt);
      break;
    default:
      break;
  }
  return std::nullopt;
}

// The numbers of a parameter string "n" or "n;m" (an empty number is -1); false when it
// holds anything else. `count` is how many numbers there are, 0 for an empty string.
bool ParseNumbers(const std::string& p, int out[2], int& count) {
  out[0] = out[1] = -1;
  count = p.empty() ? 0 : 1;
  for (char c : p) {
    if (c == ';') {
      if (++count > 2) return false;
      continue;
    }
    if (c < '0' || c > '9') return false;
    int& v = out[count - 1];
    if (v < 0) v = 0;
    if (v < 100000) v = v * 10 + (c - '0');
  }
  return true;
}

int ModsOf(int m) {
  return m >= 1 ? (m - 1) & 7 : 0;
}

}  // namespace

KeyDecoder::KeyDecoder(int esc_delay_ms, int sequence_timeout_ms)
    : esc_delay_ms_(esc_delay_ms < 0 ? 0 : esc_delay_ms),
      sequence_timeout_ms_(sequence_timeout_ms < esc_delay_ms_ ? esc_delay_ms_
                                                               : sequence_timeout_ms) {}

int KeyDecoder::EscDelayFromEnv(const char* value) {
  if (!value || !*value) return kDefaultEscDelayMs;
  char* end = nullptr;
  long v = std::strtol(value, &end, 10);
  if (*end != 0 || v < 0 || v > 10000) return kDefaultEscDelayMs;
  return static_cast<int>(v);
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
  if (state_ == State::kGround) return std::nullopt;
  return deadline_ + 1;
}

void KeyDecoder::Open(State state, std::int64_t now_ms, int timeout_ms) {
  state_ = state;
  deadline_ = now_ms + timeout_ms;
}

void KeyDecoder::Expire(std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if (state_ == State::kGround || now_ms <= deadline_) return;
  switch (state_) {
    case State::kEsc:
      out.push_back(Plain(pc::kEsc));
      break;
    case State::kEscEsc:
      out.push_back(Plain(pc::kEsc));
      out.push_back(Plain(pc::kEsc));
      break;
    case State::kCsi:
    case State::kSs3: {
      const bool bare = params_.empty() && !params_overflow_;
      if (bare && alt_) out.push_back(Plain(pc::kEsc));  // Esc, then Alt+[ or Alt+O
      if (!bare) {
        out.push_back(Unknown());
      } else if (state_ == State::kCsi) {
        out.push_back(Extended(pc::kScanAltLeftBracket));
      } else {
        out.push_back(Extended(AltScan('O')));
      }
      break;
    }
    case State::kDcs:
      if (params_.size() < kAnswerPrefixSize) {
        NotAnAnswer(now_ms, out);
        return;  // NotAnAnswer has settled everything
      }
      break;  // an answer cut short: nothing of it counts
    case State::kDcsEsc:
      break;
    case State::kCsiLinux:
      out.push_back(Unknown());
      break;
    case State::kUtf8:
      out.push_back(Bell());
      break;
    case State::kGround:
      break;
  }
  state_ = State::kGround;
}

void KeyDecoder::Feed(const std::string& bytes, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  for (char c : bytes) Feed(static_cast<std::uint8_t>(c), now_ms, out);
}

void KeyDecoder::Feed(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  Expire(now_ms, out);
  // Telnet clients send Enter as CR LF or CR NUL (the NVT's end of line and bare CR): the
  // second byte is part of that Enter however late it comes. Only right after the CR, as
  // any other byte between makes the LF a key of its own (Ctrl+J).
  const bool after_cr = after_cr_;
  after_cr_ = false;
  if (after_cr && state_ == State::kGround && (byte == '\n' || byte == '\0')) return;
  switch (state_) {
    case State::kGround:
      Ground(byte, now_ms, out);
      break;
    case State::kEsc:
      AfterEsc(byte, now_ms, out);
      break;
    case State::kEscEsc:
      AfterEscEsc(byte, now_ms, out);
      break;
    case State::kDcs:
    case State::kDcsEsc:
      InDcs(byte, now_ms, out);
      break;
    case State::kCsi:
      InCsi(byte, now_ms, out);
      break;
    case State::kSs3:
      InSs3(byte, now_ms, out);
      break;
    case State::kUtf8:
      InUtf8(byte, now_ms, out);
      break;
    case State::kCsiLinux:
      if (BreaksSequence(byte, now_ms, out)) break;
      state_ = State::kGround;
      out.push_back(byte >= 'A' && byte <= 'E' ? NamedKey(Function(byte - 'A' + 1), alt_)
                                               : Unknown());
      break;
  }
}

void KeyDecoder::Ground(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  switch (byte) {
    case 0x1B:
      Open(State::kEsc, now_ms, esc_delay_ms_);
      return;
    case 0x03:
      out.push_back(KeyEvent{KeyEvent::kBreak, Key{}});
      return;
    case 0x00:
      out.push_back(Extended(pc::kScanCtrl2));
      return;
    case 0x7F:
    case 0x08:
      out.push_back(Plain(pc::kBackspace));
      return;
    case '\r':
      after_cr_ = true;
      out.push_back(Plain(pc::kEnter));
      return;
    default:
      break;
  }
  if (byte < 0x80) {
    out.push_back(Plain(byte));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    int need = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    utf8_need_ = need;
    utf8_value_ = byte & (need == 1 ? 0x1F : need == 2 ? 0x0F : 0x07);
    utf8_min_ = need == 1 ? 0x80 : need == 2 ? 0x800 : 0x10000;
    Open(State::kUtf8, now_ms, sequence_timeout_ms_);
  } else {
    out.push_back(Bell());  // a stray continuation byte or an impossible lead byte
  }
}

void KeyDecoder::AfterEsc(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  state_ = State::kGround;
  params_.clear();
  params_overflow_ = false;
  alt_ = 0;
  if (byte == '[') return Open(State::kCsi, now_ms, sequence_timeout_ms_);
  if (byte == 'O') return Open(State::kSs3, now_ms, sequence_timeout_ms_);
  // A second ESC is Alt with the special key whose sequence follows, or a second Esc key.
  if (byte == 0x1B) return Open(State::kEscEsc, now_ms, esc_delay_ms_);
  if (byte == 'P' && answer_expected_) return Open(State::kDcs, now_ms, sequence_timeout_ms_);
  if (std::uint8_t scan = AltScan(byte)) {
    after_cr_ = byte == '\r';  // Alt+Enter, its LF or NUL behind it as with a plain Enter
    out.push_back(Extended(scan));
    return;
  }
  // Esc, then a byte that makes no Alt key: both count on their own.
  out.push_back(Plain(pc::kEsc));
  Ground(byte, now_ms, out);
}

void KeyDecoder::AfterEscEsc(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if (byte == '[' || byte == 'O') {
    AfterEsc(byte, now_ms, out);
    alt_ = kAlt;
    return;
  }
  // The first ESC was an Esc key; the second begins whatever follows.
  out.push_back(Plain(pc::kEsc));
  AfterEsc(byte, now_ms, out);
}

void KeyDecoder::InDcs(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  deadline_ = now_ms + sequence_timeout_ms_;
  if (state_ == State::kDcsEsc) {
    state_ = State::kGround;
    if (byte == '\\') return FinishAnswer(out);
    // Not an ST: the answer was cut short, and this ESC begins a sequence of its own.
    Open(State::kEsc, now_ms, esc_delay_ms_);
    return AfterEsc(byte, now_ms, out);
  }
  if (params_.size() < kAnswerPrefixSize) {
    // "0 $ r" or "1 $ r": only a terminal's answer goes on like that after ESC P.
    const char want = params_.empty() ? '1' : params_.size() == 1 ? '$' : 'r';
    if (byte == want || (params_.empty() && byte == '0')) {
      params_ += static_cast<char>(byte);
      return;
    }
    NotAnAnswer(now_ms, out);
    return Feed(byte, now_ms, out);
  }
  if (byte == 0x1B) {
    state_ = State::kDcsEsc;
  } else if (byte == 0x07) {
    state_ = State::kGround;
    FinishAnswer(out);
  } else if (params_.size() < 32) {
    params_ += static_cast<char>(byte);
  } else {
    params_overflow_ = true;
  }
}

void KeyDecoder::NotAnAnswer(std::int64_t now_ms, std::vector<KeyEvent>& out) {
  state_ = State::kGround;
  out.push_back(Extended(AltScan('P')));
  const std::string held = params_;  // printable bytes only: each is a key by itself
  params_.clear();
  for (char c : held) Ground(static_cast<std::uint8_t>(c), now_ms, out);
}

void KeyDecoder::FinishAnswer(std::vector<KeyEvent>& out) {
  answer_expected_ = false;
  // The setting is "N SP q"; the first digit is not trusted (xterm once sent 0 for a valid
  // request and 1 for an invalid one).
  const std::string setting = params_.substr(kAnswerPrefixSize);
  if (params_overflow_ || setting.size() != 3 || setting[0] < '0' || setting[0] > '6' ||
      setting.compare(1, 2, " q") != 0) {
    return;
  }
  KeyEvent e{KeyEvent::kCursorStyle, Key{}};
  e.style = static_cast<std::uint8_t>(setting[0] - '0');
  out.push_back(e);
}

bool KeyDecoder::BreaksSequence(std::uint8_t byte, std::int64_t now_ms,
                                std::vector<KeyEvent>& out) {
  if (byte >= 0x20 && byte < 0x7F) return false;
  // Not part of any sequence: the sequence so far is dropped, the byte counts by itself.
  state_ = State::kGround;
  out.push_back(Unknown());
  Ground(byte, now_ms, out);
  return true;
}

void KeyDecoder::InCsi(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if (BreaksSequence(byte, now_ms, out)) return;
  if (byte == '[' && params_.empty() && !params_overflow_) {
    Open(State::kCsiLinux, now_ms, sequence_timeout_ms_);
    return;
  }
  const bool rxvt_shift = byte == '$' && !params_.empty() &&
                          params_.find_first_not_of("0123456789") == std::string::npos;
  if (byte < 0x40 && !rxvt_shift) {
    if (params_.size() < 16) {
      params_ += static_cast<char>(byte);
    } else {
      params_overflow_ = true;
    }
    deadline_ = now_ms + sequence_timeout_ms_;
    return;
  }
  state_ = State::kGround;
  FinishCsi(byte, out);
}

void KeyDecoder::FinishCsi(std::uint8_t final_byte, std::vector<KeyEvent>& out) {
  int n[2];
  int count = 0;
  if (params_overflow_ || !ParseNumbers(params_, n, count)) {
    out.push_back(Unknown());
    return;
  }
  const int mods = (count == 2 ? ModsOf(n[1]) : 0) | alt_;
  if (auto key = StEditingKey(final_byte, count, n[0], alt_)) {
    out.push_back(*key);
    return;
  }
  if (auto key = SharedFinal(final_byte, mods)) {
    out.push_back(*key);
    return;
  }
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      if (count == 0) csi_arrows_seen_ = true;
      out.push_back(NamedKey(static_cast<Named>(final_byte - 'A'), mods));
      return;
    case 'Z':
      out.push_back(Extended(alt_ ? pc::kScanAltTab : pc::kScanShiftTab));
      return;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      out.push_back(NamedKey(static_cast<Named>(final_byte - 'a'), kShift | alt_));
      return;
    case '~':
    case '^':
    case '$': {
      if (count == 0) break;
      const int extra = final_byte == '^' ? kCtrl : final_byte == '$' ? kShift : 0;
      const int m = mods | extra;
      switch (n[0]) {
        case 1:
        case 7:
          out.push_back(NamedKey(Named::kHome, m));
          return;
        case 2:
          out.push_back(NamedKey(Named::kIns, m));
          return;
        case 3:
          out.push_back(NamedKey(Named::kDel, m));
          return;
        case 4:
        case 8:
          out.push_back(NamedKey(Named::kEnd, m));
          return;
        case 5:
          out.push_back(NamedKey(Named::kPgUp, m));
          return;
        case 6:
          out.push_back(NamedKey(Named::kPgDn, m));
          return;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          out.push_back(NamedKey(Function(n[0] - 10), m));
          return;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          out.push_back(NamedKey(Function(n[0] - 11), m));
          return;
        case 23:
        case 24:
          out.push_back(NamedKey(Function(n[0] - 12), m));
          return;
        case 200:
        case 201:
          if (final_byte != '~') break;
          // Bracketed-paste markers: the text alone counts. An ESC just before one was an
          // Esc key pressed right before the paste.
          if (alt_) out.push_back(Plain(pc::kEsc));
          return;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  out.push_back(Unknown());
}

void KeyDecoder::InSs3(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if (BreaksSequence(byte, now_ms, out)) return;
  if (byte < 0x40) {
    if (params_.size() < 16 && byte >= '0' && byte <= '9') {
      params_ += static_cast<char>(byte);
    } else {
      params_overflow_ = true;
    }
    deadline_ = now_ms + sequence_timeout_ms_;
    return;
  }
  state_ = State::kGround;
  int n[2];
  int count = 0;
  if (params_overflow_ || !ParseNumbers(params_, n, count)) {
    out.push_back(Unknown());
    return;
  }
  const int mods = (count == 1 ? ModsOf(n[0]) : 0) | alt_;
  if (auto key = SharedFinal(byte, mods)) {
    out.push_back(*key);
    return;
  }
  switch (byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      // PuTTY sends plain arrows as CSI and Ctrl+arrows as SS3; elsewhere SS3 is a plain
      // arrow of the application cursor mode.
      const int m = count == 0 && csi_arrows_seen_ ? kCtrl | alt_ : mods;
      out.push_back(NamedKey(static_cast<Named>(byte - 'A'), m));
      return;
    }
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      out.push_back(NamedKey(static_cast<Named>(byte - 'a'), kCtrl | alt_));
      return;
    case 'M':
      out.push_back(alt_ ? Extended(pc::kScanAltKeypadEnter) : Plain(pc::kEnter));
      return;
    case 'X':
      out.push_back(alt_ ? Unknown() : Plain('='));
      return;
    default:
      if (byte >= 'j' && byte <= 'y') {
        static constexpr char kKeypad[] = "*+,-./0123456789";
        const char c = kKeypad[byte - 'j'];
        out.push_back(alt_ ? AltKeypadKey(c) : Plain(static_cast<std::uint8_t>(c)));
        return;
      }
      out.push_back(Unknown());
  }
}

void KeyDecoder::InUtf8(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::kGround;
    out.push_back(Bell());
    Ground(byte, now_ms, out);
    return;
  }
  utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
  deadline_ = now_ms + sequence_timeout_ms_;
  if (--utf8_need_ > 0) return;
  state_ = State::kGround;
  const char32_t cp = utf8_value_;
  std::optional<std::uint8_t> code;
  if (cp >= utf8_min_ && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) code = TypedToCp437(cp);
  if (code) {
    out.push_back(Plain(*code));
  } else {
    out.push_back(Bell());
  }
}

}  // namespace duskmire
