// Turns the 80x25 screen model into the bytes that make a terminal show it, sending only
// what differs from what the terminal already shows. Pure: it writes nothing itself.
//
// Everything it ever emits, and why so little (the fewer sequences, the more terminals):
//   CSI ?7l / CSI ?7h        autowrap off while running (the last cell of row 25 must not
//                            scroll the terminal), back on at the end
//   CSI m / CSI 0m           reset the colours: at the end / before a repaint inside GNU
//                            screen
//   CSI 0;...m               the colours from a reset (after a start or a stop)
//   CSI ...m                 only the attributes that change: 30-37 / 90-97 foreground,
//                            40-47 background, 5 / 25 blink; on the Linux console 1 / 22 for
//                            a bright foreground; with 24-bit colour 38;2;r;g;b and
//                            48;2;r;g;b with the VGA palette
//   CSI 2J                   clear, in the commonest blank attribute, so those cells need no
//                            bytes: on a repaint (start, resize, continue after a stop), and
//                            where a frame changes so much that clearing first is shorter
//                            (only when the terminal is no larger than the screen)
//   CSI K                    erase to the end of the line, in the background of the pen;
//                            only when the terminal is no wider than the screen
//   CSI n X                  erase n cells from the cursor (which stays), in the pen's
//                            background: a run of blanks, or cells written over afterwards
//   CSI n M / CSI n L        the rows from the cursor's on moved up / down by n (delete /
//                            insert n lines), where that makes the most rows right (help
//                            page 2 moves up 11 rows; a status text below the menu goes)
//   CSI 1;Nr, CSI r          around those, a scroll region of the screen's rows when the
//                            terminal has more
//   CSI r;cH, CSI rH, CSI ;cH, CSI H
//                            cursor position, without the 1s that are the defaults
//   CSI cG, CR, BS           cursor moves inside the row, where the presenter knows the row
//                            (BS only where it knows the column too: not after a character
//                            in the terminal's last column)
//   CSI 3 SP q / CSI 1 SP q  blinking underline / blinking block cursor (DECSCUSR)
//   CSI ?2c / CSI ?6c        the same on the Linux console, which prints DECSCUSR as text
//   CSI 0 SP q, CSI ?0c      the terminal's own cursor shape, at the end; CSI N SP q when
//                            the terminal has told its shape N
//   DCS $ q SP q ST          asks for the terminal's cursor shape (DECRQSS), once at the
//                            start, not on the Linux console, which knows no DCS strings
//   CSI ?25l / CSI ?25h      hide / show the cursor
//   CSI ?1036s CSI ?1036h    xterm's meta-sends-escape saved and switched on while running
//   CSI ?1036r               (so that Alt+a is ESC a, not á), put back at the end; not on
//                            the Linux console
// Each changed row is drawn by the fewest bytes these allow (a search over writing, stepping
// over and erasing cells, from the left: row_search.h), and a frame takes the shortest of
// drawing over what is shown, moving rows first and clearing first.
// Clearing and erasing count on the terminal blanking in the current
// background (bce), as xterm, VTE, tmux, PuTTY, macOS Terminal and the Linux console do. Some
// of them blank in the default foreground or without blink; a blank shows neither, so a blank
// is taken to look like any other of its background. Lines are deleted rather than
// scrolled with CSI n S, which the Linux console lacks. Inside GNU screen, which blanks in
// its default colours unless told otherwise, nothing is erased or scrolled and a
// repaint clears in the default colours and then draws every cell.
// Characters go out as UTF-8 (code page 437 through Cp437ToUnicode).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/cursor_shape.h"
#include "console/screen.h"
#include "platform/posix/row_search.h"

namespace duskmire {

enum class ColourMode : std::uint8_t {
  kAnsi16,      // 16 colours: bright foregrounds as 90-97
  kLinux8,      // the Linux console: 8 colours, bold for a bright foreground
  kTrueColour,  // 24-bit colours with the VGA palette (brown stays brown)
};

struct TerminalTraits {
  ColourMode colours = ColourMode::kAnsi16;
  bool linux_cursor = false;  // cursor shapes as CSI ?Nc instead of DECSCUSR
  // The terminal erases (CSI K, CSI 2J, deleted lines) in the current background. When it
  // does not, every blank is written as a space and a repaint draws every cell.
  bool erases_in_colour = true;

  // From TERM and COLORTERM (either may be null). TERM=linux (or linux-*) is the Linux
  // console; otherwise COLORTERM "truecolor" or "24bit" selects 24-bit colour, except inside
  // GNU screen. `sty`, set inside a GNU screen window, means a terminal that erases in its
  // default colours (screen does so unless "defbce on" is set in its configuration) and shows
  // 16 colours whatever COLORTERM says (screen passes COLORTERM on but drops 24-bit colours).
  static TerminalTraits FromEnvironment(const char* term, const char* colorterm,
                                        const char* sty = nullptr);
};

class TerminalPresenter {
 public:
  explicit TerminalPresenter(TerminalTraits traits);

  // The terminal's size in cells. Only the part of the model that fits is shown; the cursor
  // is kept inside. Forces a repaint.
  void Resize(int cols, int rows);
  // The terminal may no longer show what was sent (it was resized, or another program used
  // it while this one was stopped): the next Frame repaints everything.
  void Invalidate();

  // Appends to `out` what brings the terminal from what it shows to `screen`; nothing when
  // they already agree. The first Frame repaints everything.
  void Frame(const Screen& screen, std::string& out);

  // Sent once when the program takes the terminal over, and again after a stop.
  static std::string StartSequence();
  // Gives the terminal back: colours reset, autowrap on, xterm's meta-sends-escape mode as
  // it was, the terminal's own cursor shape, cursor visible. The cursor stays where it is.
  // `cursor_style` is the DECSCUSR shape the terminal reported at the start (0, its default, when
  // it did not); the Linux console always gets its default.
  std::string RestoreSequence(int cursor_style = 0) const;
  // Switches xterm's meta-sends-escape mode on (DECSET 1036): Alt with a letter or digit then
  // sends ESC and the key, which is the PC's Alt key, rather than a character with bit 8 set
  // (á for Alt+a). Sent with StartSequence. Empty on the Linux console; other terminals
  // ignore it.
  std::string AltSendsEscapeSequence() const;
  // Saves the modes AltSendsEscapeSequence changes (XTSAVE), for RestoreSequence to put back
  // (XTRESTORE). Sent before the start sequence whenever the terminal is taken over, but not
  // while it is still ours. Empty on the Linux console.
  std::string SaveModesSequence() const;
  // Asks the terminal for its cursor shape; its answer comes in with the keys. Empty where
  // the question would show as text.
  std::string CursorStyleQuery() const;

 private:
  // What the terminal is believed to hold besides its cells.
  struct Pen {
    // The terminal's colours as a PC attribute; unknown after a reset or before the first
    // cell.
    bool attr_known = false;
    std::uint8_t attr = 0;
    // The terminal's cursor. Its column is unknown after a character in the terminal's last
    // column; its row and column after a scroll inside a region.
    bool row_known = false;
    bool col_known = false;
    int col = 1;
    int row = 1;
  };

  // The shortest of CSI r;cH (and its forms without a 1), CSI cG, CR and BS that takes the
  // cursor from where it is believed to be to `col`, `row`; empty when it is there.
  std::string MoveBytes(int col, int row) const;
  int MoveCost(int col, int row) const;  // MoveBytes(col, row).size()
  void MoveTo(int col, int row, std::string& out);
  // The SGR that changes the colours from attribute `from` (-1: not known) to `attr`, and
  // its length (both from the one list of its parameters).
  void AppendSgr(int from, std::uint8_t attr, std::string& out) const;
  int SgrCost(int from, int attr) const;
  void SetAttr(std::uint8_t attr, std::string& out);
  // Brings the visible rows from shown_ to `screen` and puts the cursor in its place.
  void Draw(const Screen& screen, std::string& out);
  void DrawRow(const Screen& screen, int row, std::string& out);
  // A frame over what the terminal shows: the shortest of drawing over it, moving rows first
  // and clearing first. Kept out of line: its copies of the screen would otherwise deepen the
  // stack of every first frame.
  [[gnu::noinline]] void DrawChanges(const Screen& screen, std::string& out);
  // Moves the visible rows from `top` on up by `n` (deleting n lines at `top`) or down
  // (inserting n there); the rows that come in are blank in `blank_attr` (shown_ follows).
  void Shift(int top, int n, bool up, std::uint8_t blank_attr, std::string& out);
  int VisibleColumns() const;
  int VisibleRows() const;

  TerminalTraits traits_;
  int cols_ = kColumns;
  int rows_ = kRows;
  // Invariant: while valid_, shown_ holds what the terminal shows in the visible part of
  // the model (columns 1..min(cols_, 80), rows 1..min(rows_, 25)), each blank as a space
  // (00h and FFh show as one too).
  bool valid_ = false;
  Screen shown_;
  Pen pen_;
  bool look_known_ = false;
  CursorLook look_ = CursorLook::kUnderline;
  RowSearch search_;
};

}  // namespace duskmire
