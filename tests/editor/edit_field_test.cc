// The field editor on the console model: what each key does to the text, the cursor, the
// cells of the field and the speaker, typed as a person types (one stroke per wait).
#include "editor/edit_field.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "console/console.h"
#include "support/screen_check.h"
#include "support/scripted_device.h"
#include "support/typing_device.h"

namespace duskmire {
namespace {

using testing::CheckSpan;
using testing::TypingDevice;

// The field's column and row are two types: swapped, or given as bare numbers, they do not
// compile.
using EditFieldCall = decltype(&EditField);
// This positive check gives the two refusals below their meaning: without it, a change to any
// other parameter would make every call ill-formed, and the negated asserts would pass for the
// wrong reason.
static_assert(std::is_invocable_v<EditFieldCall, Console&, const EditSettings&, Text&, Text,
                                  std::uint8_t, ScreenColumn, ScreenRow>);
static_assert(!std::is_invocable_v<EditFieldCall, Console&, const EditSettings&, Text&, Text,
                                   std::uint8_t, ScreenRow, ScreenColumn>);
static_assert(!std::is_invocable_v<EditFieldCall, Console&, const EditSettings&, Text&, Text,
                                   std::uint8_t, int, int>);

// Cursor positions in the case tables count from this column, so a five-cell field covers columns
// 10 to 14 and the first cell that must stay untouched is column 15.
constexpr int kCol = 10;
constexpr int kRow = 7;
// This has to differ from both field colours of every test that uses Attrs. The field colours are
// compared first, so an equal value would make untouched cells read as written ones.
constexpr std::uint8_t kBackground = 0x07;

// One call of EditField at (kCol, kRow) on a screen whose row kRow is all '.' in 07h, so
// any cell the editor writes beyond the field shows.
struct FieldRun {
  // The device is declared before the console because members are initialised in declaration order
  // and the console is built on the device.
  TypingDevice device;
  Console con{device};
  // Tests change these after construction and before Run, so the field opens with them in force.
  EditSettings settings;
  // Filled with a text no case expects, so that a case ending with an empty result shows that the
  // destination was really assigned.
  Text dest = "left over";

  FieldRun() {
    con.TextAttr = kBackground;
    con.ClearScreen();
    // The cells are set directly in the screen model, with no console output, so drawing the dots
    // moves neither the cursor nor TextAttr.
    for (int col = 1; col <= kColumns; ++col) con.screen().at(col, kRow) = Cell{'.', kBackground};
  }

  // The keys are queued before the call because EditField keeps reading until a key ends it. The
  // script therefore needs a closing key, unless a Burst queued earlier already holds one.
  // `max_len` is narrowed to eight bits, so 255 is the largest usable value.
  void Run(const Text& init, int max_len, std::string_view keys) {
    device.Keys(keys);
    EditField(con, settings, dest, init, static_cast<std::uint8_t>(max_len), ScreenColumn(kCol),
              ScreenRow(kRow));
  }

  // Characters of the `width` cells from the field's first one.
  std::string Shown(const Screen& s, std::size_t width) const {
    std::string out;
    // Starting at column 10, a width of up to 71 stays within the 80 columns. Callers usually ask
    // for one cell more than the field has, to see the dot behind it.
    for (std::size_t i = 0; i < width; ++i)
      out += static_cast<char>(s.at(kCol + static_cast<int>(i), kRow).ch);
    return out;
  }
  // Their attributes: i EditInitColor, e EditColor, '.' the background, '?' anything else.
  std::string Attrs(const Screen& s, std::size_t width) const {
    std::string out;
    for (std::size_t i = 0; i < width; ++i) {
      // The tests are made in order, so the two field colours must also differ from each other:
      // with equal values every written cell would come out as 'i' and no 'e' could appear.
      std::uint8_t a = s.at(kCol + static_cast<int>(i), kRow).attr;
      out += a == settings.EditInitColor ? 'i'
             : a == settings.EditColor   ? 'e'
             : a == kBackground          ? '.'
                                         : '?';
    }
    return out;
  }
  std::string Shown(std::size_t width) const { return Shown(con.screen(), width); }
  std::string Attrs(std::size_t width) const { return Attrs(con.screen(), width); }
};

// What holds whenever EditField returns.
void ExpectClosed(FieldRun& run, const std::string& what) {
  // TextAttr is not put back to the caller's 07h: the field's own colour stays in force after the
  // return, and callers have to expect that.
  EXPECT_EQ(run.con.TextAttr, run.settings.EditColor) << what;
  EXPECT_EQ(run.con.screen().cursor_shape, CursorUnderline) << what;
  EXPECT_FALSE(run.con.KeyWaiting()) << what;
  EXPECT_EQ(run.device.keys_left(), 0u) << what << ": returned before the last key";
}

// Both rounds type the same keys and must show the same screens. Only the closing key differs, and
// with it the text returned.
TEST(EditFieldTest, TypingReplacesTheTextThenHomeAndInsOverwriteIt) {
  for (const char* last : {"<Enter>", "<Esc>"}) {
    SCOPED_TRACE(last);
    TypingDevice device;
    Console con(device);
    // An attribute unlike either field colour, so the blank at column 33 proves that the field
    // stopped after five cells.
    con.TextAttr = 0x02;
    con.ClearScreen();
    EditSettings settings;  // start-up values
    device.Keys("x<Home><Ins>y");
    device.Keys(last);
    Text dest;
    EditField(con, settings, dest, "ABC", 5, ScreenColumn(28), ScreenRow(3));

    const auto& looks = device.looks();
    // One look is kept per wait: on opening, after x, after Home, after Ins and after y. The
    // closing key is taken at the fifth wait, so looks[n] shows the effect of the nth key.
    ASSERT_EQ(looks.size(), 5u);
    // Opened: five white-on-blue cells, ABC in light blue on light grey over the first three.
    const Screen& opened = looks[0].screen;
    EXPECT_EQ(CheckSpan(opened, {28, 3, "ABC", 0x79}), "");
    EXPECT_EQ(CheckSpan(opened, {31, 3, "  ", 0x1F}), "");
    EXPECT_EQ(CheckSpan(opened, {33, 3, " ", 0x02}), "");  // the field ends at column 32
    // The cursor opens behind the initial text: column 28 plus three characters.
    EXPECT_EQ(opened.cursor_col, 31);
    EXPECT_EQ(opened.cursor_row, 3);
    EXPECT_EQ(opened.cursor_shape, CursorUnderline);
    // x discards ABC.
    EXPECT_EQ(CheckSpan(looks[1].screen, {28, 3, "x    ", 0x1F}), "");
    EXPECT_EQ(looks[1].screen.cursor_col, 29);
    // Home, then Ins: block cursor on the x.
    EXPECT_EQ(looks[2].screen.cursor_col, 28);
    EXPECT_EQ(looks[3].screen.cursor_shape, CursorBlock);
    EXPECT_EQ(looks[3].screen.cursor_col, 28);
    // y overwrites it.
    EXPECT_EQ(CheckSpan(looks[4].screen, {28, 3, "y    ", 0x1F}), "");
    EXPECT_EQ(looks[4].screen.cursor_col, 29);
    EXPECT_EQ(looks[4].screen.cursor_shape, CursorBlock);

    // Esc returns ABC although the screen still shows the y, so the result cannot be judged from
    // the cells.
    EXPECT_EQ(dest.view(), std::string_view(last) == "<Enter>" ? "y" : "ABC");
    EXPECT_EQ(CheckSpan(con.screen(), {28, 3, "y    ", 0x1F}), "");  // Esc redraws nothing
    EXPECT_EQ(con.screen().cursor_shape, CursorUnderline);
    EXPECT_EQ(con.TextAttr, 0x1F);
    EXPECT_EQ(device.CountTones(), 0);
  }
}

// `shown` and `attrs` must be equally long, since both are compared over the width of `shown`. For
// a five-cell field they hold six characters or more: "ABC  ." is three letters, two fill cells
// and the dot that must survive.
struct KeyCase {
  const char* what;
  const char* init;
  int max_len;
  const char* keys;
  const char* dest;   // on return
  const char* shown;  // cells from the field's first column on return
  const char* attrs;  // their colours: i EditInitColor, e EditColor, '.' not written
  int pos;            // cursor column on return, less the field's column
  int beeps;
  bool overwrite;  // block cursor while waiting for the last key
};

// Each case gets a fresh FieldRun, so no mode, text or tone count carries over to the next.
// `adjust` may be null, which leaves the start-up settings.
void RunKeyCases(const KeyCase* cases, std::size_t n, void (*adjust)(EditSettings&)) {
  for (std::size_t k = 0; k < n; ++k) {
    const KeyCase& c = cases[k];
    const std::string what = std::string(c.what) + " [" + c.keys + "]";
    FieldRun run;
    if (adjust) adjust(run.settings);
    run.Run(c.init, c.max_len, c.keys);
    const std::size_t width = std::string_view(c.shown).size();
    EXPECT_EQ(run.dest.view(), c.dest) << what;
    EXPECT_EQ(run.Shown(width), c.shown) << what;
    EXPECT_EQ(run.Attrs(width), c.attrs) << what;
    EXPECT_EQ(run.con.screen().cursor_col - kCol, c.pos) << what;
    EXPECT_EQ(run.con.screen().cursor_row, kRow) << what;
    EXPECT_EQ(run.device.CountTones(), c.beeps) << what;
    // An assertion rather than an expectation, because back() on an empty list is undefined. It
    // returns from this helper, so the remaining cases of the table are skipped too.
    ASSERT_FALSE(run.device.looks().empty()) << what;
    // The mode has to be read from the last wait: on return the cursor is an underline in either
    // mode, as ExpectClosed checks.
    EXPECT_EQ(run.device.looks().back().screen.cursor_shape,
              c.overwrite ? CursorBlock : CursorUnderline)
        << what;
    ExpectClosed(run, what);
  }
}

// The first key decides what becomes of the initial text. An accepted character replaces it, an
// editing key keeps it and redraws it in EditColor, and a refused key leaves the choice open, so
// "<Tab>z" still gives "z".
TEST(EditFieldTest, StatesModesAndEditingKeys) {
  // Texts longer than the field leave traces. Typing z over ABCDEFG blanks only five cells, so F
  // and G stay in the initial colour: "z    FG.". With two Lefts and a Backspace the cursor goes
  // from 7 to 5 and E is removed; FG moves left but the seventh cell is not blanked, hence
  // "ABCDFGG.". For the lower-case second codes, ABCD loses B after Home and Right, End and Left
  // put the cursor on D, and z overwrites it: "ACz".
  static const KeyCase cases[] = {
      // Leaving the field at once.
      {"Enter first keeps the initial text in its colour", "ABC", 5, "<Enter>", "ABC", "ABC  .",
       "iiiee.", 3, 0, false},
      {"Esc first", "ABC", 5, "<Esc>", "ABC", "ABC  .", "iiiee.", 3, 0, false},
      // The first typed character replaces the initial text, however long.
      {"typing over a full field", "HELLO", 5, "z<Enter>", "z", "z    .", "eeeee.", 1, 0, false},
      {"typing over a text longer than the field", "ABCDEFG", 5, "z<Enter>", "z", "z    FG.",
       "eeeeeii.", 1, 0, false},
      {"a refused key leaves the field untouched", "ABC", 5, "<Tab><Enter>", "ABC", "ABC  .",
       "iiiee.", 3, 1, false},
      {"after a refused key typing still replaces", "ABC", 5, "<Tab>z<Enter>", "z", "z    .",
       "eeeee.", 1, 1, false},
      // Extended keys and Backspace keep the initial text and edit it.
      {"Backspace first drops the last character", "ABC", 5, "<BS><Enter>", "AB", "AB   .",
       "eeeee.", 2, 0, false},
      {"Backspace on an empty text beeps", "", 5, "<BS><Enter>", "", "     .", "eeeee.", 0, 1,
       false},
      {"Right first redraws, then beeps at the end", "ABC", 5, "<Right><Enter>", "ABC", "ABC  .",
       "eeeee.", 3, 1, false},
      {"Left first", "ABC", 5, "<Left><Enter>", "ABC", "ABC  .", "eeeee.", 2, 0, false},
      {"End first", "ABC", 5, "<End><Enter>", "ABC", "ABC  .", "eeeee.", 3, 0, false},
      {"Home first, then typing inserts", "ABC", 5, "<Home>z<Enter>", "zABC", "zABC .", "eeeee.", 1,
       0, false},
      {"Up first redraws, then beeps", "ABC", 5, "<Up><Enter>", "ABC", "ABC  .", "eeeee.", 3, 1,
       false},
      {"Ins first: overwrite mode", "ABC", 5, "<Ins><Enter>", "ABC", "ABC  .", "eeeee.", 3, 0,
       true},
      {"Ins twice: insert mode again", "ABC", 5, "<Ins><Ins><Home>z<Enter>", "zABC", "zABC .",
       "eeeee.", 1, 0, false},
      // Insert mode.
      {"insert in the middle moves the tail", "ACD", 5, "<Left><Left>B<Enter>", "ABCD", "ABCD .",
       "eeeee.", 2, 0, false},
      {"insert into a full text is dropped silently", "ABCDE", 5, "<Home>z<End>y<Enter>", "ABCDE",
       "ABCDE.", "eeeee.", 5, 0, false},
      {"a full text still takes Del and Backspace", "ABCDE", 5, "<Home><Del><End><BS><Enter>",
       "BCD", "BCD  .", "eeeee.", 3, 0, false},
      // Overwrite mode.
      {"overwrite inside a full text", "ABCDE", 5, "<Ins><Home>zy<Enter>", "zyCDE", "zyCDE.",
       "eeeee.", 2, 0, true},
      {"overwrite behind a full text is dropped", "ABCDE", 5, "<Ins>z<Enter>", "ABCDE", "ABCDE.",
       "eeeee.", 5, 0, true},
      {"overwrite at the end of a shorter text appends", "AB", 5, "<Ins>cd<Enter>", "ABcd",
       "ABcd .", "eeeee.", 4, 0, true},
      {"overwrite appends up to the field's end", "AB", 5, "<Ins>cdefg<Enter>", "ABcde", "ABcde.",
       "eeeee.", 5, 0, true},
      {"overwrite in the middle", "ABC", 5, "<Home><Ins>z<Enter>", "zBC", "zBC  .", "eeeee.", 1, 0,
       true},
      // Movement and deletion at the edges.
      {"Right at the end beeps, Del there is silent", "ABC", 5, "<End><Right><Del><Enter>", "ABC",
       "ABC  .", "eeeee.", 3, 1, false},
      {"Left at the start beeps", "ABC", 5, "<Home><Left><Enter>", "ABC", "ABC  .", "eeeee.", 0, 1,
       false},
      {"Backspace at the start beeps", "ABC", 5, "<Home><BS><Enter>", "ABC", "ABC  .", "eeeee.", 0,
       1, false},
      {"Del inside blanks the freed cell", "ABCD", 5, "<Home><Right><Del><Enter>", "ACD", "ACD  .",
       "eeeee.", 1, 0, false},
      {"Right and Left inside", "ABCD", 5, "<Home><Right><Right><Left>z<Enter>", "AzBCD", "AzBCD.",
       "eeeee.", 2, 0, false},
      // Ctrl-Y and Esc.
      {"Ctrl-Y empties the text and the field", "ABC", 5, "<Left><^Y><Enter>", "", "     .",
       "eeeee.", 0, 0, false},
      {"Ctrl-Y blanks the field's cells only", "ABCDEFG", 5, "<^Y><Enter>", "", "     FG.",
       "eeeeeii.", 0, 0, false},
      {"Esc after edits gives back the initial text", "ABC", 5, "<^Y>xy<Esc>", "ABC", "xy   .",
       "eeeee.", 2, 0, false},
      // The second code of an extended key.
      {"second code 13 ends after its beep, text kept", "ABC", 5, "<Left>z<x13>", "ABzC", "ABzC .",
       "eeeee.", 3, 1, false},
      {"second code 27 ends too and restores nothing", "ABC", 5, "<Home>z<x27>", "zABC", "zABC .",
       "eeeee.", 1, 1, false},
      {"lower-case second codes: Home Right Del End Left Ins", "ABCD", 5,
       "<x103><x109><x115><x111><x107><x114>z<Enter>", "ACz", "ACz  .", "eeeee.", 3, 0, true},
      // A text longer than the field.
      {"Backspace inside blanks no cell beyond the field", "ABCDEFG", 5, "<Left><Left><BS><Enter>",
       "ABCDFG", "ABCDFGG.", "eeeeeee.", 4, 0, false},
      {"Backspace at its end blanks the removed cell", "ABCDEFG", 5, "<BS><Enter>", "ABCDEF",
       "ABCDEF .", "eeeeeee.", 6, 0, false},
      {"Del blanks the cell behind the tail", "ABCDEFG", 5, "<Home><Del><Enter>", "BCDEFG",
       "BCDEFG .", "eeeeeee.", 0, 0, false},
      {"once touched it takes no typing in either mode", "ABCDEFG", 5, "<End>z<Ins><Home>y<Enter>",
       "ABCDEFG", "ABCDEFG.", "eeeeeee.", 0, 0, true},
      // The field's edges on the screen.
      {"one-cell field", "A", 1, "<BS>b<Enter>", "b", "b.", "e.", 1, 0, false},
  };
  RunKeyCases(cases, std::size(cases), nullptr);
}

// The result holds the real characters while the cells hold only X. For "abcd", two Lefts and a
// Backspace remove b: "acd" is returned, and the redrawn tail must show X as well, not the letters
// c and d.
TEST(EditFieldTest, MaskedFieldShowsOnlyTheMaskCharacter) {
  static const KeyCase cases[] = {
      {"the initial text too", "abc", 5, "<Enter>", "abc", "XXX  .", "iiiee.", 3, 0, false},
      {"inserting", "abc", 5, "<Left>Z<Enter>", "abZc", "XXXX .", "eeeee.", 3, 0, false},
      {"Backspace redraws the masked tail", "abcd", 5, "<Left><Left><BS><Enter>", "acd", "XXX  .",
       "eeeee.", 1, 0, false},
      {"Del redraws the masked tail", "abcd", 5, "<Home><Del><Enter>", "bcd", "XXX  .", "eeeee.", 0,
       0, false},
      {"overwriting", "abc", 5, "<Home><Ins>Q<Enter>", "Qbc", "XXX  .", "eeeee.", 1, 0, true},
      {"typing over the initial text", "abc", 5, "pq<Enter>", "pq", "XX   .", "eeeee.", 2, 0,
       false},
  };
  // The lambda captures nothing, which is what lets it convert to the plain function pointer that
  // RunKeyCases takes.
  RunKeyCases(cases, std::size(cases), [](EditSettings& s) { s.EditMasked = true; });
}

TEST(EditFieldTest, UpcaseChangesOnlyTypedLatinLetters) {
  // The brace is the code right after z, so it catches a range that reaches one too far; 82h
  // checks that letters outside a-z are left alone.
  static const KeyCase cases[] = {
      {"a-z become A-Z, the rest stays", "", 6, "ab\x82z1{<Enter>", "AB\x82Z1{", "AB\x82Z1{.",
       "eeeeee.", 6, 0, false},
      {"the initial text is not changed", "abc", 5, "<End>d<Enter>", "abcD", "abcD .", "eeeee.", 4,
       0, false},
  };
  RunKeyCases(cases, std::size(cases), [](EditSettings& s) { s.EditUpcase = true; });

  // The counterpart with the option off: it would fail if letters were raised regardless of the
  // setting.
  static const KeyCase plain[] = {
      {"without EditUpcase letters stay as typed", "", 5, "aZ<Enter>", "aZ", "aZ   .", "eeeee.", 2,
       0, false},
  };
  RunKeyCases(plain, std::size(plain), nullptr);
}

// The fill character must appear wherever a cell is empty or freed, not only on opening. Del on
// ABC leaves "BC___", and Ctrl-Y leaves five underscores with the dot behind them intact.
TEST(EditFieldTest, ColoursAndFillComeFromTheSettings) {
  static const KeyCase cases[] = {
      {"opened", "ABC", 5, "<Enter>", "ABC", "ABC__.", "iiiee.", 3, 0, false},
      {"Del", "ABC", 5, "<Home><Del><Enter>", "BC", "BC___.", "eeeee.", 0, 0, false},
      {"Backspace", "ABC", 5, "<Left><BS><Enter>", "AC", "AC___.", "eeeee.", 1, 0, false},
      {"Ctrl-Y", "ABC", 5, "<^Y><Enter>", "", "_____.", "eeeee.", 0, 0, false},
  };
  RunKeyCases(cases, std::size(cases), [](EditSettings& s) {
    s.EditFillChar = '_';
    s.EditColor = 0x2E;
    s.EditInitColor = 0x4F;
  });
}

// Every code but the five editing keys, typed in turn into an empty field of 255 cells:
// the accepted ones are stored in order, each refused one beeps.
TEST(EditFieldTest, FiltersAcceptExactlyTheirCharacters) {
  // Both ends are included. The counter is an int, so codes above 7Fh are counted properly and
  // become a char only when stored.
  auto range = [](int lo, int hi) {
    std::string s;
    for (int c = lo; c <= hi; ++c) s += static_cast<char>(c);
    return s;
  };
  const std::string file_name =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890~!@#$%^&()-_{}.";
  struct Case {
    std::uint8_t filter;
    std::string accepted;
  };
  // The order within `accepted` does not matter, as the expected text is rebuilt in code order
  // below: the digits are listed as 1234567890 but must come back as 0123456789.
  const Case cases[] = {
      {FilterPrintable, range(0x20, 0x7E)}, {FilterPrintableHigh, range(0x20, 0xFE)},
      {FilterFileName, file_name},          {FilterFileMask, file_name + "?*"},
      {FilterPath, file_name + "?*:\\"},    {FilterNumeric, "1234567890.-+()"},
      {FilterDigits, "1234567890"},         {7, ""},  // no such filter: nothing can be typed
  };
  std::string script;
  int typed = 0;
  for (int c = 1; c <= 255; ++c) {
    // Backspace, Enter, Ctrl-Y and Esc act on the field instead of being filtered. Code 0, the
    // fifth, opens an extended key and is left out by starting at 1. That leaves 251 typed codes.
    if (c == 8 || c == 13 || c == 25 || c == 27) continue;
    script += "<#" + std::to_string(c) + ">";
    ++typed;
  }
  script += "<Enter>";
  for (const Case& c : cases) {
    SCOPED_TRACE("filter " + std::to_string(c.filter));
    std::string expected;
    for (int code = 1; code <= 255; ++code) {
      // The code is converted to char before the search, so that codes above 7Fh match the stored
      // characters whether char is signed or not.
      if (c.accepted.find(static_cast<char>(code)) != std::string::npos) {
        expected += static_cast<char>(code);
      }
    }
    FieldRun run;
    run.settings.EditFilter = c.filter;
    // The field must hold everything accepted, because a character typed into a full text is
    // dropped without a beep and would upset both checks. The largest set, 20h to FEh, has 223
    // characters.
    run.Run("", 255, script);
    EXPECT_EQ(run.dest.str(), expected);
    // Every typed code is either stored or answered by one beep. For FilterDigits that is 251 less
    // 10, or 241 beeps; for the unknown filter 7 it is all 251.
    EXPECT_EQ(run.device.CountTones(), typed - static_cast<int>(expected.size()));
    ExpectClosed(run, "filter " + std::to_string(c.filter));
  }
}

// The boundaries people meet, one code at a time.
TEST(EditFieldTest, FilterBoundaries) {
  struct Case {
    std::uint8_t filter;
    const char* accepted;
    const char* refused;
  };
  static const Case cases[] = {
      {FilterPrintable, " ~aZ", "\x7F\x80\x82\xFE\xFF\t\x1F"},
      {FilterPrintableHigh, " \x7F\x82\xFE", "\xFF\t\x1F\x01"},  // 82h: e acute
      {FilterFileName, "aZ0~_.{}", " \"'`+,/;<=>[]|?*:\\"},
      {FilterFileMask, "?*", ":\\ "},
      {FilterPath, ":\\?*", " /;"},
      {FilterNumeric, "09.-+()", "a $,"},
      {FilterDigits, "09", "-.+ "},
  };
  for (const Case& c : cases) {
    for (int accept = 1; accept >= 0; --accept) {
      // The strings end at their zero byte, so code 0 cannot be listed here. Each character gets a
      // field of its own, which ties a wrong beep or text to one code.
      for (const char* p = accept ? c.accepted : c.refused; *p; ++p) {
        // Without the cast, 82h would print as -126 where char is signed, and the key name would
        // be wrong.
        const std::string key = "<#" + std::to_string(static_cast<std::uint8_t>(*p)) + ">";
        const std::string what = "filter " + std::to_string(c.filter) + " code " + key;
        FieldRun run;
        run.settings.EditFilter = c.filter;
        run.Run("", 5, key + "<Enter>");
        EXPECT_EQ(run.dest.str(), accept ? std::string(1, *p) : "") << what;
        EXPECT_EQ(run.device.CountTones(), accept ? 0 : 1) << what;
      }
    }
  }
}

TEST(EditFieldTest, EditingKeysPassEveryFilter) {
  // The loop relies on the filter constants being consecutive, with FilterPrintable the lowest and
  // FilterDigits the highest. A filter numbered outside them would not be covered.
  for (std::uint8_t filter = FilterPrintable; filter <= FilterDigits; ++filter) {
    FieldRun run;
    run.settings.EditFilter = filter;
    // Left puts the cursor between 1 and 2, Backspace removes the 1, Ctrl-Y the rest, and Esc
    // returns "12" while the cells stay blank. A filter that saw any of these keys would beep.
    run.Run("12", 5, "<Left><BS><^Y><Esc>");
    EXPECT_EQ(run.dest.view(), "12") << "filter " << int{filter};
    EXPECT_EQ(run.device.CountTones(), 0) << "filter " << int{filter};
    EXPECT_EQ(run.Shown(5), "     ") << "filter " << int{filter};
  }
}

TEST(EditFieldTest, KeysTypedAheadOfTheField) {
  {
    SCOPED_TRACE("typed before the field opens: discarded");
    FieldRun run;
    // Were this key not thrown away on opening, it would count as the first typed character and
    // replace ABC with q.
    run.device.Waiting("q");
    run.Run("ABC", 5, "<Enter>");
    EXPECT_EQ(run.dest.view(), "ABC");
    EXPECT_EQ(run.Attrs(5), "iiiee");
    ExpectClosed(run, "before");
  }
  {
    SCOPED_TRACE("plain keys typed together: each one is handled");
    FieldRun run;
    // All four keys arrive at one wait. x replaces ABC, and y and z must still be read one by one,
    // so dropping waiting keys after a plain key would lose them.
    run.device.Burst("xyz<Enter>");
    run.Run("ABC", 5, "");
    EXPECT_EQ(run.dest.view(), "xyz");
    EXPECT_EQ(run.Shown(6), "xyz  .");
  }
  {
    SCOPED_TRACE("after an extended key the waiting keys are dropped");
    FieldRun run;
    // Had c and d been handled, the text would be AcdB. Enter is given separately to Run, because
    // in the same burst it would be dropped with them and the field would never close.
    run.device.Burst("<Left>cd");
    run.Run("AB", 5, "<Enter>");
    EXPECT_EQ(run.dest.view(), "AB");
    EXPECT_EQ(run.con.screen().cursor_col, kCol + 1);
    ExpectClosed(run, "extended");
  }
  {
    SCOPED_TRACE("keys behind Enter are dropped on closing");
    FieldRun run;
    // Keys left behind would be read by whatever asks for a key next. ExpectClosed checks that
    // none is waiting.
    run.device.Burst("x<Enter>yz<Left>");
    run.Run("AB", 5, "");
    EXPECT_EQ(run.dest.view(), "x");
    ExpectClosed(run, "closing");
  }
}

TEST(EditFieldTest, DestinationAndInitialTextMayBeOneVariable) {
  for (const char* last : {"<Enter>", "<Esc>"}) {
    FieldRun run;
    Text value = "ABC";
    run.device.Keys(std::string("<BS>x") + last);
    // With one variable in both roles, Esc can return ABC only if the initial text outlives the
    // edits, so writing to the destination before the field closes would risk losing it.
    EditField(run.con, run.settings, value, value, 5, ScreenColumn(kCol), ScreenRow(kRow));
    EXPECT_EQ(value.view(), std::string_view(last) == "<Enter>" ? "ABx" : "ABC") << last;
  }
}

TEST(BeepTest, ToneAt300HzFor30Milliseconds) {
  using Event = ScriptedDevice::Event;
  ScriptedDevice device;
  Console con(device);
  Beep(con);
  // The whole event list is compared, so the order counts as well: the tone must be on during the
  // sleep and off afterwards, with nothing before or after.
  const std::vector<Event> want = {{Event::kToneOn, 300}, {Event::kSleep, 30}, {Event::kToneOff}};
  EXPECT_EQ(device.events(), want);
}

TEST(BeepTest, RefusedKeySoundsTheBeepAndNothingElse) {
  using Event = ScriptedDevice::Event;
  FieldRun run;
  run.Run("AB", 5, "<Tab><Enter>");
  // The same three events as a direct Beep, and only once: the initial text, the redraws and the
  // closing Enter must add no tone or delay.
  const std::vector<Event> want = {{Event::kToneOn, 300}, {Event::kSleep, 30}, {Event::kToneOff}};
  EXPECT_EQ(run.device.events(), want);
  EXPECT_EQ(run.Attrs(6), "iieee.");  // still untouched
}

}  // namespace
}  // namespace duskmire
