// The terminal's input bytes as PC keys: a pure decoder with an explicit clock, so the same
// bytes give the same keys whether they arrive whole or one at a time.
//
// What it understands (CSI is ESC [, SS3 is ESC O; m = 1 + Shift 1 + Alt 2 + Ctrl 4):
//   CSI A-D, SS3 A-D        Up Down Right Left   CSI 1;m A-D, SS3 m A-D with modifiers
//   CSI H, SS3 H, CSI 1~ 7~ Home                 CSI F, SS3 F, CSI 4~ 8~  End
//   CSI 2~ 3~ 5~ 6~         Ins Del PgUp PgDn    CSI n;m ~ with modifiers
//   SS3 P-S, CSI 11~-14~,   F1-F4                CSI 15~, CSI [E  F5
//   CSI [A-[D (Linux)                            CSI 17~-21~ 23~ 24~  F6-F10 F11 F12
//   CSI 1;m P-S             F1-F4 modified       CSI Z  Shift+Tab
//   SS3 a-d (rxvt)          Ctrl+Up/Down/Right/Left
//   CSI a-d (rxvt)          Shift+Up/Down/Right/Left; CSI n^ and CSI n$ Ctrl and Shift forms
//   SS3 C / SS3 D (PuTTY)   Ctrl+Right / Ctrl+Left, once the terminal has shown that it sends
//                           CSI for the plain arrows (a terminal left in application cursor
//                           mode sends SS3 for the plain ones, which must stay arrows)
//   CSI 4h CSI P (st)       Ins Del, as st sends them outside the keypad's application mode:
//                           the sequences of its terminfo entry's smir and dch1. With them
//                           CSI 4l Shift+Ins, CSI L Ctrl+Ins, CSI M Ctrl+Del, CSI 2K
//                           Shift+Del, CSI 2J Shift+Home, CSI K Shift+End, CSI J Ctrl+End
//                           (so a bare CSI P is Del, never F1)
//   SS3 M, SS3 j-y, SS3 X   the application keypad: Enter, * + , - . / 0-9 and =
//   CSI 200~ / 201~         bracketed-paste markers: swallowed
//   ESC and a character     Alt+that key (0 and its scan code) for a letter, a digit,
//                           - = [ ] ; ' ` \ , . /, 7Fh or 08h (Backspace), CR (Enter), Tab
//   ESC ESC [ ..., ESC ESC O ...
//                           Alt with a special key, as urxvt and PuTTY send it: the key's
//                           Alt form (Alt+Up 152, Alt+F4 107, Alt+Ins 162); a key whose Alt
//                           form the PC lacks gives kUnknownScan, an Alt+paste marker an Esc
//   DCS 1 $ r N SP q ST     the answer to a cursor-style request (DECRQSS for DECSCUSR),
//                           while one is expected (ExpectCursorStyleAnswer): a kCursorStyle
//                           event with N (0 to 6), also after "0 $ r" (old xterm swapped the
//                           valid and invalid marks); any other answer of that form is
//                           swallowed. ST is ESC \ or BEL. ESC P that does not go on as
//                           "0 $ r" or "1 $ r" is Alt+P after all, and the bytes behind it
//                           count by themselves. Once an answer came, ESC P is Alt+P at once.
// Any other complete sequence is consumed whole and gives kUnknownScan. UTF-8 becomes the
// code-page-437 code; a character without one (or a malformed sequence) gives a bell event
// and no key. Single bytes: 7Fh and 08h give 8, CR 13, 03h a break, 00h Ctrl+2 (0, 3), other
// control codes themselves. Enter is CR on every terminal; telnet clients send CR LF or
// CR NUL, so an LF or a NUL right after a CR (also after ESC CR, Alt+Enter) is part of that
// Enter, however long after it comes. A lone LF is Ctrl+J, code 10, as on the PC.
//
// Timing: a lone ESC becomes the Esc key once `esc_delay_ms` pass without a further byte (two
// ESCs, two Esc keys). A sequence that has got as far as ESC [ or ESC O (or a UTF-8 character
// begun, or an expected answer's ESC P) is waited for `sequence_timeout_ms`, long enough for a
// slow link, and then given up as kUnknownScan (a bare ESC [ or ESC O as Alt+[ or Alt+O, with
// an Esc before it when two ESCs came), a bell, Alt+P and what followed it, or nothing for an
// answer cut short.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console_device.h"

namespace duskmire {

// A scan code that no PC key has and no routine of the program acts on.
inline constexpr std::uint8_t kUnknownScan = 0xFE;

struct KeyEvent {
  // kCursorStyle: the terminal answered the cursor-style request; `style` is its DECSCUSR
  // number, the shape to give it back at the end. No key.
  enum Kind : std::uint8_t { kKey, kBreak, kBell, kCursorStyle } kind = kKey;
  Key key{};
  std::uint8_t style = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyDecoder {
 public:
  static constexpr int kDefaultEscDelayMs = 50;
  static constexpr int kSequenceTimeoutMs = 1000;

  explicit KeyDecoder(int esc_delay_ms = kDefaultEscDelayMs,
                      int sequence_timeout_ms = kSequenceTimeoutMs);

  // One byte that arrived at `now_ms` (any monotonic clock). A sequence whose time ran out
  // before `now_ms` is settled first, as if Expire(now_ms) had been called.
  void Feed(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out);
  void Feed(const std::string& bytes, std::int64_t now_ms, std::vector<KeyEvent>& out);
  // Settles a lone ESC or an unfinished sequence whose time is up at `now_ms`.
  void Expire(std::int64_t now_ms, std::vector<KeyEvent>& out);
  // When Expire will have something to settle; empty while no sequence is open.
  std::optional<std::int64_t> Deadline() const;

  // A cursor-style request went out: ESC P may begin its answer, until an answer has come.
  void ExpectCursorStyleAnswer() { answer_expected_ = true; }

  // ESCDELAY as libtermkey and neovim read it: milliseconds; unset, empty or unusable text
  // gives the default.
  static int EscDelayFromEnv(const char* value);

 private:
  enum class State : std::uint8_t {
    kGround,
    kEsc,
    kEscEsc,  // two ESCs: Alt with a special key, or two Esc keys
    kCsi,
    kCsiLinux,
    kSs3,
    kDcs,     // ESC P while an answer is expected
    kDcsEsc,  // an ESC inside the answer: the start of its ST
    kUtf8
  };

  void Ground(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out);
  // Pre: state_ is kEsc; `byte` is the one after the ESC.
  void AfterEsc(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out);
  // Pre: state_ is kEscEsc; `byte` is the one after the second ESC.
  void AfterEscEsc(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out);
  // Pre: state_ is kCsi; params_ holds the parameter and intermediate bytes so far.
  void InCsi(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out);
  void FinishCsi(std::uint8_t final_byte, std::vector<KeyEvent>& out);
  // Pre: state_ is kSs3; params_ holds the modifier digits so far.
  void InSs3(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out);
  // Pre: state_ is kDcs or kDcsEsc; params_ holds the answer's bytes after ESC P so far.
  void InDcs(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out);
  // An ESC P that turned out to be no answer: Alt+P, then the bytes held behind it.
  void NotAnAnswer(std::int64_t now_ms, std::vector<KeyEvent>& out);
  void FinishAnswer(std::vector<KeyEvent>& out);
  // Pre: state_ is kUtf8; utf8_need_ continuation bytes are still to come.
  void InUtf8(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out);
  void Open(State state, std::int64_t now_ms, int timeout_ms);
  // A control or non-ASCII byte inside an open sequence: gives the unknown key for the
  // sequence, then the byte on its own, and returns true.
  bool BreaksSequence(std::uint8_t byte, std::int64_t now_ms, std::vector<KeyEvent>& out);

  int esc_delay_ms_;
  int sequence_timeout_ms_;
  // Invariant: kGround exactly when no sequence is open; otherwise deadline_ is when it is
  // given up.
  State state_ = State::kGround;
  std::int64_t deadline_ = 0;
  std::string params_;  // parameter and intermediate bytes of the open CSI or SS3, or the
                        // bytes of the open answer
  bool params_overflow_ = false;
  int alt_ = 0;  // kAlt (2) when the open CSI or SS3 came after two ESCs, else 0
  bool answer_expected_ = false;
  char32_t utf8_value_ = 0;
  int utf8_need_ = 0;
  char32_t utf8_min_ = 0;         // the smallest code point that needs this many bytes
  bool after_cr_ = false;         // the last byte was CR: an LF now is the rest of a CR LF pair
  bool csi_arrows_seen_ = false;  // plain arrows came as CSI, so SS3 C/D are PuTTY's Ctrl
};

}  // namespace duskmire
