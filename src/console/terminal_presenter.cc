/*
 * Turns screens into terminal bytes, sending only what differs from the last frame. Frame compares
 * each cell with shown_, and MoveTo and SetAttr add a sequence only when the cursor or colours
 * they remember do not already fit. That memory is updated as bytes are appended, so the output
 * has to reach the terminal whole and in order. When something else has changed the terminal,
 * Invalidate drops the memory and the next Frame clears and repaints.
 */
#include "console/terminal_presenter.h"

#include <algorithm>
#include <cstring>

#include "console/terminal_cp437.h"

namespace duskmire {
namespace {

// DOS colour n is ANSI colour kAnsi[n mod 8].
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text-mode palette; colour 6 is brown (AA5500), not dark yellow.
constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// `base` is 38 for the foreground or 48 for the background; brown AA5500 as foreground becomes
// "38;2;170;85;0".
void AppendRgb(std::string& out, int base, std::uint32_t rgb) {
  AppendNumber(out, base);
  out += ";2;";
  AppendNumber(out, static_cast<int>((rgb >> 16) & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>(rgb & 0xFF));
}

}  // namespace

TerminalTraits TerminalTraits::FromEnvironment(const char* term, const char* colorterm) {
  TerminalTraits t;
  // TERM is tested first, so a Linux console keeps its eight colours even when COLORTERM says
  // truecolor. Either pointer may be null.
  if (term && (std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0)) {
    t.colours = ColourMode::kLinux8;
    t.linux_cursor = true;
  } else if (colorterm &&
             (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    t.colours = ColourMode::kTrueColour;
  }
  return t;
}

CursorLook LookOf(std::uint16_t bios_shape) {
  const int first = (bios_shape >> 8) & 0xFF;
  const int last = bios_shape & 0xFF;
  if (first & 0x20) return CursorLook::kHidden;
  const int start = first & 0x1F, end = last & 0x1F;
  if (end < start || end - start + 1 >= 4) return CursorLook::kBlock;
  return CursorLook::kUnderline;
}

TerminalPresenter::TerminalPresenter(TerminalTraits traits) : traits_(traits) {}

void TerminalPresenter::Resize(int cols, int rows) {
  // At least one column and one row remain, so Frame never clamps the cursor to 0.
  cols_ = std::max(cols, 1);
  rows_ = std::max(rows, 1);
  Invalidate();
}

void TerminalPresenter::Invalidate() {
  valid_ = false;
  attr_known_ = false;
  cursor_known_ = false;
  look_known_ = false;
}

std::string TerminalPresenter::StartSequence() {
  return "\x1b[?7l";
}

std::string TerminalPresenter::RestoreSequence() const {
  std::string s = "\x1b[0m\x1b[?7h";
  s += traits_.linux_cursor ? "\x1b[?0c" : "\x1b[0 q";
  s += "\x1b[?25h";
  return s;
}

void TerminalPresenter::MoveTo(int col, int row, std::string& out) {
  if (cursor_known_ && cursor_col_ == col && cursor_row_ == row) return;
  out += "\x1b[";
  // Column 1 of row 1 is the default of this sequence, so its numbers can be left out.
  if (col != 1 || row != 1) {
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, col);
  }
  out += 'H';
  cursor_known_ = true;
  cursor_col_ = col;
  cursor_row_ = row;
}

// Going from 07h to 1Fh sends "97;44" in kAnsi16 and "1;44" in kLinux8, where the low three colour
// bits stay 7. Foreground, background and blink cover all eight bits, so a changed attribute
// always adds a part; an empty list would be a reset.
void TerminalPresenter::SetAttr(std::uint8_t attr, std::string& out) {
  if (attr_known_ && attr_ == attr) return;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  const bool blink = attr & 0x80;
  // After a reset the terminal has its own default colours, which match no PC attribute:
  // start from "0" and send every part that differs from that default.
  const bool fresh = !attr_known_;
  const int old_fg = attr_ & 0x0F, old_bg = (attr_ >> 4) & 0x07;
  const bool old_blink = attr_ & 0x80;
  std::string parts;
  auto add = [&parts](const std::string& p) {
    if (!parts.empty()) parts += ';';
    parts += p;
  };
  if (fresh) add("0");
  switch (traits_.colours) {
    case ColourMode::kAnsi16:
      if (fresh || fg != old_fg) add(std::to_string((fg >= 8 ? 90 : 30) + kAnsi[fg & 7]));
      if (fresh || bg != old_bg) add(std::to_string(40 + kAnsi[bg]));
      break;
    case ColourMode::kLinux8:
      // Here bright colours are made with bold: 1 turns it on and 22 off. After the "0" of a fresh
      // start bold is already off, so only a bright colour needs a code.
      if (fresh ? fg >= 8 : (fg >= 8) != (old_fg >= 8)) add(fg >= 8 ? "1" : "22");
      if (fresh || (fg & 7) != (old_fg & 7)) add(std::to_string(30 + kAnsi[fg & 7]));
      if (fresh || bg != old_bg) add(std::to_string(40 + kAnsi[bg]));
      break;
    case ColourMode::kTrueColour: {
      std::string p;
      if (fresh || fg != old_fg) {
        AppendRgb(p, 38, kVga[fg]);
        add(p);
        p.clear();
      }
      if (fresh || bg != old_bg) {
        AppendRgb(p, 48, kVga[bg]);
        add(p);
      }
      break;
    }
  }
  if (fresh ? blink : blink != old_blink) add(blink ? "5" : "25");
  out += "\x1b[";
  out += parts;
  out += 'm';
  attr_known_ = true;
  attr_ = attr;
}

void TerminalPresenter::Frame(const Screen& screen, std::string& out) {
  const int cols = std::min(cols_, kColumns);
  const int rows = std::min(rows_, kRows);
  const bool full = !valid_;
  if (full) {
    // The colours are reset before the clear, because many terminals erase with the background in
    // force. The sequence also leaves the cursor at column 1, row 1, as recorded below.
    out += "\x1b[0m\x1b[H\x1b[2J";
    attr_known_ = false;
    cursor_known_ = true;
    cursor_col_ = cursor_row_ = 1;
  }
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const Cell& cell = screen.at(col, row);
      if (!full && shown_.at(col, row) == cell) continue;
      // A short run of unchanged cells in the colours in force is cheaper to send again
      // than a cursor move.
      if (cursor_known_ && cursor_row_ == row && col > cursor_col_ && col - cursor_col_ <= 4 &&
          attr_known_) {
        bool same = true;
        // The skipped cells equal what is shown, so sending them again changes nothing, provided
        // they all have the attribute in force. With the cursor at column 10 and a change at 13,
        // cells 10 to 12 are sent and MoveTo then has nothing to do.
        for (int c = cursor_col_; c < col; ++c) same = same && screen.at(c, row).attr == attr_;
        if (same) {
          for (int c = cursor_col_; c < col; ++c)
            AppendUtf8(out, Cp437ToUnicode(screen.at(c, row).ch));
          cursor_col_ = col;
        }
      }
      MoveTo(col, row, out);
      SetAttr(cell.attr, out);
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
      // With autowrap off the terminal keeps the cursor in its last column; do not count on
      // where exactly it is.
      if (col == cols_) {
        cursor_known_ = false;
      } else {
        ++cursor_col_;
      }
    }
  }
  // Cells outside the window are stored too, though they were not sent. Resize invalidates, so a
  // larger window repaints them and does not take them as shown.
  shown_ = screen;
  valid_ = true;

  // A cursor outside the window is put at its nearest edge.
  MoveTo(std::min(screen.cursor_col, cols), std::min(screen.cursor_row, rows), out);
  const CursorLook look = LookOf(screen.cursor_shape);
  if (!look_known_ || look != look_) {
    if (look == CursorLook::kHidden) {
      out += "\x1b[?25l";
    } else {
      if (traits_.linux_cursor) {
        out += look == CursorLook::kBlock ? "\x1b[?6c" : "\x1b[?2c";
      } else {
        out += look == CursorLook::kBlock ? "\x1b[1 q" : "\x1b[3 q";
      }
      // A visible cursor that only changes shape needs no show sequence; a hidden or unknown one
      // does.
      if (!look_known_ || look_ == CursorLook::kHidden) out += "\x1b[?25h";
    }
    look_known_ = true;
    look_ = look;
  }
}

}  // namespace duskmire
