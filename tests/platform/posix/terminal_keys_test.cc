// The key decoder: terminal byte sequences as PC key codes, the same whether the bytes come
// in one read or one at a time, and the Esc timeout.
#include "platform/posix/terminal_keys.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp437.h"

namespace duskmire {
namespace {

constexpr std::int64_t kLater = 1000000;  // long after every timeout

KeyEvent K(std::uint8_t code) {
  return {KeyEvent::kKey, Key{code, 0}};
}
KeyEvent X(std::uint8_t scan) {
  return {KeyEvent::kKey, Key{0, scan}};
}
KeyEvent Style(std::uint8_t n) {
  KeyEvent e{KeyEvent::kCursorStyle, Key{}};
  e.style = n;
  return e;
}
const KeyEvent kBreak{KeyEvent::kBreak, Key{}};
const KeyEvent kBell{KeyEvent::kBell, Key{}};

std::string Describe(const std::vector<KeyEvent>& events) {
  std::ostringstream o;
  for (const KeyEvent& e : events) {
    if (e.kind == KeyEvent::kBreak) {
      o << "[break]";
    } else if (e.kind == KeyEvent::kBell) {
      o << "[bell]";
    } else if (e.kind == KeyEvent::kCursorStyle) {
      o << "[cursor style " << int(e.style) << "]";
    } else if (e.key.code == 0) {
      o << "[0," << int(e.key.scan) << "]";
    } else {
      o << "[" << int(e.key.code) << "]";
    }
  }
  return o.str();
}

std::string Printable(const std::string& bytes) {
  std::ostringstream o;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      o << "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      o << "\\x" << std::hex << int(c) << std::dec << " ";
    } else {
      o << c;
    }
  }
  return o.str();
}

// `answer`: the decoder has been told that a cursor-style answer may come.
std::vector<KeyEvent> FeedWhole(const std::string& bytes, int esc_delay = 50, bool answer = false) {
  KeyDecoder d(esc_delay);
  if (answer) d.ExpectCursorStyleAnswer();
  std::vector<KeyEvent> out;
  d.Feed(bytes, 0, out);
  d.Expire(kLater, out);
  return out;
}

// One byte per millisecond: well inside every timeout.
std::vector<KeyEvent> FeedByByte(const std::string& bytes, int esc_delay = 50,
                                 bool answer = false) {
  KeyDecoder d(esc_delay);
  if (answer) d.ExpectCursorStyleAnswer();
  std::vector<KeyEvent> out;
  std::int64_t t = 0;
  for (char c : bytes) d.Feed(static_cast<std::uint8_t>(c), t++, out);
  d.Expire(kLater, out);
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<KeyEvent> keys;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Cursor keys in their normal and application forms.
      {"CSI arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {X(72), X(80), X(75), X(77)}},
      {"SS3 arrows (application cursor mode)",
       "\x1bOA\x1bOB\x1bOD\x1bOC",
       {X(72), X(80), X(75), X(77)}},
      {"Home in its forms", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {X(71), X(71), X(71), X(71)}},
      {"End in its forms", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {X(79), X(79), X(79), X(79)}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {X(82), X(83), X(73), X(81)}},
      // Function keys.
      {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {X(59), X(60), X(61), X(62)}},
      {"F1-F5 as PuTTY and rxvt send them",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
       {X(59), X(60), X(61), X(62), X(63)}},
      {"F1-F5 on the Linux console",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {X(59), X(60), X(61), X(62), X(63)}},
      {"F6-F12",
       "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {X(64), X(65), X(66), X(67), X(68), X(133), X(134)}},
      // Modifiers: m = 1 + Shift 1 + Alt 2 + Ctrl 4.
      {"xterm Ctrl+Left/Right/Home/End",
       "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F",
       {X(115), X(116), X(119), X(117)}},
      {"Ctrl+PgUp/PgDn as CSI n;m ~", "\x1b[5;5~\x1b[6;5~", {X(132), X(118)}},
      {"Alt+Up and Shift+Up", "\x1b[1;3A\x1b[1;2A", {X(152), X(72)}},
      {"Shift+F1, Ctrl+F1, Alt+F1, Ctrl+F12",
       "\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[24;5~",
       {X(84), X(94), X(104), X(138)}},
      {"modifier as SS3 m X", "\x1bO5D\x1bO2P", {X(115), X(84)}},
      {"rxvt Ctrl+Left/Right", "\x1bOd\x1bOc", {X(115), X(116)}},
      {"rxvt Ctrl and Shift forms of ~ keys", "\x1b[7^\x1b[8^\x1b[3$", {X(119), X(117), X(83)}},
      {"PuTTY: plain arrows as CSI, then SS3 D/C are Ctrl",
       "\x1b[D\x1bOD\x1bOC",
       {X(75), X(115), X(116)}},
      // st outside the keypad's application mode: its terminfo's smir, rmir, il1, dch1, dl1,
      // el, ed and the clearing forms.
      {"st Ins and Del", "\x1b[4h\x1b[P", {X(82), X(83)}},
      {"st Shift+Ins, Ctrl+Ins", "\x1b[4l\x1b[L", {X(82), X(146)}},
      {"st Ctrl+Del, Shift+Del", "\x1b[M\x1b[2K", {X(147), X(83)}},
      {"st Shift+Home, Shift+End, Ctrl+End", "\x1b[2J\x1b[K\x1b[J", {X(71), X(79), X(117)}},
      {"other numbers with st's finals are no keys",
       "\x1b[1h\x1b[3J\x1b[1K\x1b[2L",
       {X(kUnknownScan), X(kUnknownScan), X(kUnknownScan), X(kUnknownScan)}},
      {"CSI 1 P is still F1 (xterm's modifier form without a modifier)", "\x1b[1P", {X(59)}},
      {"Shift+Tab", "\x1b[Z", {X(15)}},
      {"application keypad", "\x1bOM\x1bOp\x1bOy\x1bOk", {K(13), K('0'), K('9'), K('+')}},
      // Alt with a character key.
      {"Alt+letters either case",
       "\x1bx\x1bQ\x1b"
       "a",
       {X(45), X(16), X(30)}},
      {"Alt+digits",
       "\x1b"
       "1\x1b"
       "0",
       {X(120), X(129)}},
      // Alt with a special key as urxvt and PuTTY send it: ESC before the key's sequence.
      {"urxvt Alt+Up/Down/Right/Left",
       "\x1b\x1b[A\x1b\x1b[B\x1b\x1b[C\x1b\x1b[D",
       {X(152), X(160), X(157), X(155)}},
      {"urxvt Alt+F4 (SS3 form), PuTTY Alt+F4 (CSI 14~ form)",
       "\x1b\x1bOS\x1b\x1b[14~",
       {X(107), X(107)}},
      {"Alt+F1, Alt+F5, Alt+F10, Alt+F12",
       "\x1b\x1bOP\x1b\x1b[15~\x1b\x1b[21~\x1b\x1b[24~",
       {X(104), X(108), X(113), X(140)}},
      {"Alt+Ins Del Home End PgUp PgDn",
       "\x1b\x1b[2~\x1b\x1b[3~\x1b\x1b[7~\x1b\x1b[8~\x1b\x1b[5~\x1b\x1b[6~",
       {X(162), X(163), X(151), X(159), X(153), X(161)}},
      {"Alt+Up in application cursor mode", "\x1b\x1bOA", {X(152)}},
      {"urxvt Alt+Shift+Left is Alt+Left; Alt+Ctrl+Left is Ctrl+Left",
       "\x1b\x1b[d\x1b\x1bOd",
       {X(155), X(115)}},
      {"PuTTY Alt+Ctrl+Left after plain CSI arrows", "\x1b[C\x1b\x1bOD", {X(77), X(115)}},
      {"Alt+F1 on the Linux console", "\x1b\x1b[[A", {X(104)}},
      {"st Alt+Del", "\x1b\x1b[P", {X(163)}},
      {"Alt+Shift+Tab is Alt+Tab", "\x1b\x1b[Z", {X(165)}},
      {"Alt with the keypad's Enter and operators; Alt+keypad digit has no key",
       "\x1b\x1bOM\x1b\x1bOj\x1b\x1bOm\x1b\x1bOp",
       {X(166), X(55), X(74), X(kUnknownScan)}},
      {"Alt with an unknown key is unknown", "\x1b\x1b[99~", {X(kUnknownScan)}},
      {"Esc right before a paste", "\x1b\x1b[200~a\x1b[201~", {K(27), K('a')}},
      {"Esc, then Alt+letter", "\x1b\x1bx", {K(27), X(45)}},
      {"Esc, then Alt+Up", "\x1b\x1b\x1b[A", {K(27), X(152)}},
      {"Esc, then a bare ESC [", "\x1b\x1b[", {K(27), X(26)}},
      {"Esc, then a broken sequence", "\x1b\x1b[1\r", {X(kUnknownScan), K(13)}},
      {"ESC P is Alt+P when no answer is awaited", "\x1bP1$r", {X(25), K('1'), K('$'), K('r')}},
      // Unknown but complete sequences: one key that nothing acts on, no stray characters.
      {"unknown ~ number", "\x1b[99~", {X(kUnknownScan)}},
      {"device reply", "\x1b[?1;2c", {X(kUnknownScan)}},
      {"SGR mouse report", "\x1b[<0;12;5M", {X(kUnknownScan)}},
      {"unknown SS3 final", "\x1bOz", {X(kUnknownScan)}},
      {"unknown Linux-console key", "\x1b[[Z", {X(kUnknownScan)}},
      {"overlong parameters", "\x1b[" + std::string(40, '1') + "~", {X(kUnknownScan)}},
      // Bracketed paste: the markers vanish, the text stays.
      {"paste markers swallowed", "\x1b[200~ab\x1b[201~", {K('a'), K('b')}},
      // Single bytes.
      {"DEL and BS are Backspace", "\x7f\x08", {K(8), K(8)}},
      // Enter is CR; telnet clients send CR LF or CR NUL. A lone LF is Ctrl+J.
      {"CR, CR LF, CR NUL", std::string("\r\r\n\r\0", 5), {K(13), K(13), K(13)}},
      {"a lone LF is Ctrl+J", "\n", {K(10)}},
      {"LF after CR LF is Ctrl+J", "\r\n\n", {K(13), K(10)}},
      {"NUL after CR NUL is Ctrl+2", std::string("\r\0\0", 3), {K(13), X(3)}},
      {"CR LF NUL: the NUL is Ctrl+2", std::string("\r\n\0", 3), {K(13), X(3)}},
      {"a key between CR and LF", "\ra\n", {K(13), K('a'), K(10)}},
      {"Esc between CR and LF", "\r\x1b\n", {K(13), K(27), K(10)}},
      {"Alt+Enter with its LF", "\x1b\r\n", {X(28)}},
      {"Alt+Enter with its NUL", std::string("\x1b\r\0", 3), {X(28)}},
      {"Ctrl+J after Alt+Enter", "\x1b\r\n\n", {X(28), K(10)}},
      {"LF ends a broken sequence as Ctrl+J", "\x1b[1\n", {X(kUnknownScan), K(10)}},
      {"CR ends a broken sequence; its LF follows", "\x1b[1\r\n", {X(kUnknownScan), K(13)}},
      {"Tab, Ctrl-Y, Ctrl-A, Ctrl-Z", "\t\x19\x01\x1a", {K(9), K(25), K(1), K(26)}},
      {"NUL is Ctrl+2", std::string(1, '\0'), {X(3)}},
      {"Ctrl-C is a break",
       "a\x03"
       "b",
       {K('a'), kBreak, K('b')}},
      {"printable ASCII", "Q1 ~", {K('Q'), K('1'), K(' '), K('~')}},
      // Esc.
      {"lone Esc", "\x1b", {K(27)}},
      {"Esc Esc", "\x1b\x1b", {K(27), K(27)}},
      {"Esc then a byte without an Alt key", "\x1b!", {K(27), K('!')}},
      {"ESC [ alone is Alt+[", "\x1b[", {X(26)}},
      {"ESC O alone is Alt+O", "\x1bO", {X(24)}},
      {"a control byte ends a broken sequence", "\x1b[1\r", {X(kUnknownScan), K(13)}},
      {"Esc inside a sequence starts the next one", "\x1b[1\x1b[A", {X(kUnknownScan), X(72)}},
      // UTF-8 as code page 437.
      {"e acute, pound, light shade", "\xc3\xa9\xc2\xa3\xe2\x96\x91", {K(0x82), K(0x9C), K(0xB0)}},
      {"smiley and house glyphs", "\xe2\x98\xba\xe2\x8c\x82", {K(0x01), K(0x7F)}},
      {"Greek beta as the sharp s", "\xce\xb2", {K(0xE1)}},
      {"a character outside the code page rings",
       "\xe2\x82\xac"
       "a",
       {kBell, K('a')}},
      {"an emoji rings", "\xf0\x9f\x98\x80", {kBell}},
      {"overlong and stray bytes ring", "\xc0\xaf\x80", {kBell, kBell, kBell}},
      {"a cut-off character rings, then the next byte counts",
       "\xc3"
       "a",
       {kBell, K('a')}},
  };
  return cases;
}

TEST(KeyDecoderTest, TableFedWholeAndOneByteAtATime) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(Describe(FeedWhole(c.bytes)), Describe(c.keys))
        << c.what << ": " << Printable(c.bytes) << " fed whole";
    EXPECT_EQ(Describe(FeedByByte(c.bytes)), Describe(c.keys))
        << c.what << ": " << Printable(c.bytes) << " fed byte by byte";
  }
}

// With a cursor-style request sent: its answer, and what is not its answer.
const std::vector<Case>& AnswerCases() {
  static const std::string kAnswer4 = "\x1bP1$r4 q\x1b\\";
  static const std::vector<Case> cases = {
      {"answer with ST", kAnswer4, {Style(4)}},
      {"answer with BEL", "\x1bP1$r2 q\x07", {Style(2)}},
      {"old xterm's 0 for a valid request", "\x1bP0$r6 q\x1b\\", {Style(6)}},
      {"invalid request", "\x1bP0$r\x1b\\", {}},
      {"a style no terminal has", "\x1bP1$r9 q\x1b\\", {}},
      {"some other setting", "\x1bP1$r0m\x1b\\", {}},
      {"answer among typed keys",
       "ab" + kAnswer4 + "c\x1b[A",
       {K('a'), K('b'), Style(4), K('c'), X(72)}},
      {"Esc pressed just before the answer", "\x1b" + kAnswer4, {K(27), Style(4)}},
      {"a second ESC P after the answer is Alt+P", kAnswer4 + "\x1bPx", {Style(4), X(25), K('x')}},
      {"Alt+P, then a key", "\x1bPx", {X(25), K('x')}},
      {"Alt+P, then keys that begin like an answer", "\x1bP1$x", {X(25), K('1'), K('$'), K('x')}},
      {"Alt+P, then Up", "\x1bP\x1b[A", {X(25), X(72)}},
      {"Alt+P alone", "\x1bP", {X(25)}},
      {"Alt+P 1 $, nothing more", "\x1bP1$", {X(25), K('1'), K('$')}},
      {"an answer cut short", "\x1bP1$r4 q", {}},
      {"an answer broken off by a key's sequence", "\x1bP1$r4 q\x1b[A", {X(72)}},
      {"an overlong answer", "\x1bP1$r" + std::string(100, 'x') + "\x1b\\a", {K('a')}},
  };
  return cases;
}

TEST(KeyDecoderTest, CursorStyleAnswerTableFedWholeAndOneByteAtATime) {
  for (const Case& c : AnswerCases()) {
    EXPECT_EQ(Describe(FeedWhole(c.bytes, 50, true)), Describe(c.keys))
        << c.what << ": " << Printable(c.bytes) << " fed whole";
    EXPECT_EQ(Describe(FeedByByte(c.bytes, 50, true)), Describe(c.keys))
        << c.what << ": " << Printable(c.bytes) << " fed byte by byte";
  }
}

// A slow link may split the answer anywhere after its ESC P: the rest, however late within
// the sequence timeout, still completes it, and nothing of it becomes a key.
TEST(KeyDecoderTest, CursorStyleAnswerSplitOverASlowLink) {
  const std::string answer = "\x1bP1$r3 q\x1b\\";
  for (std::size_t split = 2; split < answer.size(); ++split) {
    KeyDecoder d(50);
    d.ExpectCursorStyleAnswer();
    std::vector<KeyEvent> out;
    d.Feed(answer.substr(0, split), 0, out);
    d.Expire(900, out);
    d.Feed(answer.substr(split), 900, out);
    d.Expire(kLater, out);
    EXPECT_EQ(Describe(out), Describe({Style(3)})) << "split after " << split << " bytes";
  }
}

TEST(KeyDecoderTest, LoneEscAtTheEdgeOfItsDelay) {
  struct Edge {
    int delay;
    std::int64_t next_at;  // when '[' 'A' follow the ESC sent at 0
    std::vector<KeyEvent> keys;
  };
  const Edge edges[] = {
      {50, 49, {X(72)}},
      {50, 50, {X(72)}},                  // still in time
      {50, 51, {K(27), K('['), K('A')}},  // too late: Esc, then the bytes by themselves
      {200, 150, {X(72)}},                // ESCDELAY=200 waits longer
      {0, 0, {X(72)}},                    // ESCDELAY=0: bytes of the same moment still bind
      {0, 1, {K(27), K('['), K('A')}},
  };
  for (const Edge& e : edges) {
    KeyDecoder d(e.delay);
    std::vector<KeyEvent> out;
    d.Feed(0x1B, 0, out);
    ASSERT_EQ(d.Deadline(), std::optional<std::int64_t>(e.delay + 1));
    d.Feed(std::string("[A"), e.next_at, out);
    d.Expire(kLater, out);
    EXPECT_EQ(Describe(out), Describe(e.keys))
        << "delay " << e.delay << ", next byte at " << e.next_at;
  }
}

TEST(KeyDecoderTest, ExpireSettlesALoneEscOnlyWhenItsTimeIsUp) {
  KeyDecoder d(50);
  std::vector<KeyEvent> out;
  EXPECT_FALSE(d.Deadline().has_value());
  d.Feed(0x1B, 1000, out);
  d.Expire(1050, out);
  EXPECT_TRUE(out.empty());
  d.Expire(1051, out);
  EXPECT_EQ(Describe(out), Describe({K(27)}));
  EXPECT_FALSE(d.Deadline().has_value());
}

TEST(KeyDecoderTest, ASequenceSplitOverASlowLinkIsNotEscPlusCharacters) {
  KeyDecoder d(50);
  std::vector<KeyEvent> out;
  d.Feed(0x1B, 0, out);
  d.Feed('[', 10, out);
  d.Expire(600, out);  // far past the Esc delay, but the sequence has begun
  d.Feed('1', 600, out);
  d.Feed(';', 1200, out);
  d.Feed('5', 1900, out);
  d.Feed('D', 2500, out);
  EXPECT_EQ(Describe(out), Describe({X(115)}));
}

TEST(KeyDecoderTest, EscDelayFromTheEnvironment) {
  const struct {
    const char* value;
    int delay;
  } cases[] = {{nullptr, 50}, {"", 50},   {"25", 25},  {"0", 0},        {"1000", 1000},
               {"abc", 50},   {"-5", 50}, {"12x", 50}, {"99999999", 50}};
  for (const auto& c : cases) {
    EXPECT_EQ(KeyDecoder::EscDelayFromEnv(c.value), c.delay) << (c.value ? c.value : "(unset)");
  }
}

// FFh included: the no-break space is typed as FFh, which the text fields' filters refuse.
TEST(KeyDecoderTest, EveryCodePageCharacterTypedAsUtf8ComesBackAsItsCode) {
  for (int code = 0x80; code <= 0xFF; ++code) {
    std::string utf8;
    AppendUtf8(utf8, Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    EXPECT_EQ(Describe(FeedWhole(utf8)), Describe({K(static_cast<std::uint8_t>(code))}))
        << "code " << code;
  }
}

// The LF or NUL of a telnet client's CR LF or CR NUL may come in a later read, long after the
// CR (a slow link splits the pair): it still belongs to that Enter.
TEST(KeyDecoderTest, TheRestOfCrLfOrCrNulComesAtAnyTime) {
  for (const char second : {'\n', '\0'}) {
    KeyDecoder d(50);
    std::vector<KeyEvent> out;
    d.Feed('\r', 0, out);
    d.Expire(kLater, out);
    d.Feed(static_cast<std::uint8_t>(second), kLater, out);
    d.Expire(2 * kLater, out);
    EXPECT_EQ(Describe(out), Describe({K(13)})) << int(second);
  }
}

// Arbitrary bytes: no crash (the sanitizers watch), every open sequence settles once its
// time is up, and the same keys come out however the bytes are split.
TEST(KeyDecoderTest, RandomBytesSettleAndDoNotDependOnHowTheyArrive) {
  std::mt19937 rng(20240611);
  const std::string alphabet =
      "\x1b\x1b\x1b[[OO;;0123456789~^$ABCDHFPQRSabcdz\r\n\x03\x7f\xc3\xa9\xe2\x80\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) {
      bytes += rng() % 8 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    KeyDecoder d(50);
    std::vector<KeyEvent> whole;
    d.Feed(bytes, 0, whole);
    d.Expire(kLater, whole);
    ASSERT_FALSE(d.Deadline().has_value()) << Printable(bytes);
    ASSERT_EQ(Describe(whole), Describe(FeedByByte(bytes))) << Printable(bytes);
  }
}

// The same with a cursor-style answer awaited, over bytes that make answers and Alt+P.
TEST(KeyDecoderTest, RandomBytesWithAnAnswerAwaitedSettleTheSameWayHoweverSplit) {
  std::mt19937 rng(515);
  const std::string alphabet = "\x1b\x1b\x1bPPP01$$rr  qq\\\x07[O4A~xa\r";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) bytes += alphabet[rng() % alphabet.size()];
    KeyDecoder d(50);
    d.ExpectCursorStyleAnswer();
    std::vector<KeyEvent> whole;
    d.Feed(bytes, 0, whole);
    d.Expire(kLater, whole);
    ASSERT_FALSE(d.Deadline().has_value()) << Printable(bytes);
    ASSERT_EQ(Describe(whole), Describe(FeedByByte(bytes, 50, true))) << Printable(bytes);
  }
}

// A complete CSI or SS3 sequence with random parameters is one key (or, for the paste
// markers, none): none of its bytes leaks out as a character.
TEST(KeyDecoderTest, RandomCompleteSequencesNeverLeakCharacters) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const bool csi = rng() % 2 == 0;
    std::string bytes = csi ? "\x1b[" : "\x1bO";
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(0x30 + rng() % 16);  // parameters
    char final_byte = static_cast<char>(0x40 + rng() % 63);
    if (bytes.size() == 2 && final_byte == '[') final_byte = '~';  // that opens a Linux key
    bytes += final_byte;
    const std::vector<KeyEvent> out = FeedWhole(bytes);
    const bool paste = bytes == "\x1b[200~" || bytes == "\x1b[201~";
    ASSERT_EQ(out.size(), paste ? 0u : 1u) << Printable(bytes) << " gave " << Describe(out);
    if (csi && !paste) {
      EXPECT_EQ(out[0].key.code, 0) << Printable(bytes) << " gave " << Describe(out);
    }
    // Whatever came before, the next key is read cleanly.
    std::vector<KeyEvent> next = FeedWhole(bytes + "\x1b[A");
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back(), X(72)) << Printable(bytes);
  }
}

}  // namespace
}  // namespace duskmire
