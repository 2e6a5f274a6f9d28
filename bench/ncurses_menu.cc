// ncurses_menu: the peer for the bytes a key costs. It shows, one after another, the screens
// that pty_drive saw the setup program show (a dump: cells, colours, cursor), drawing each the
// way an ncurses program redraws its menu after every key: erase, write every cell, place the
// cursor, refresh, and let ncurses send only what changed. So both programs show identical
// cells and only their way of bringing them to the terminal differs. It runs as a plain
// ncurses program does: keypad on, the terminal's default colours unknown to ncurses (pair 0
// is white on black), and the last screen followed at once by endwin(), whose bytes belong to
// the last key as the program's restoring of the terminal belongs to its Q.
//
//   ncurses_menu [--default-colours] DUMP   each key shows the next screen
//     --default-colours   call use_default_colors(), as programs that want the terminal's
//                         own colours do
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shot.h"

namespace {

using bench::kCols;
using bench::kRows;
using bench::Shot;

bool default_colours = false;

// One colour pair per foreground / background combination, made when first needed. Without
// use_default_colors() ncurses knows no default colour: white on black stands for it.
short PairFor(int fg, int bg) {
  if (!default_colours) {
    if (fg < 0) fg = COLOR_WHITE;
    if (bg < 0) bg = COLOR_BLACK;
  }
  static std::map<std::pair<int, int>, short> pairs;
  auto [it, fresh] = pairs.try_emplace({fg, bg}, static_cast<short>(pairs.size() + 1));
  if (fresh) init_pair(it->second, static_cast<short>(fg), static_cast<short>(bg));
  return it->second;
}

void Draw(const Shot& s) {
  erase();
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const bench::Cell& x = s.cells[r][c];
      // setcchar takes the colour pair as its own argument, not from the attributes.
      short pair = PairFor(x.fg, x.bg);
      attr_t attrs = A_NORMAL;
      if (x.blink) attrs |= A_BLINK;
      if (x.reverse) attrs |= A_REVERSE;
      if (x.bold) attrs |= A_BOLD;
      wchar_t text[2] = {static_cast<wchar_t>(x.ch), 0};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      // The last cell of the screen is written with insertion, so nothing scrolls.
      if (r == kRows - 1 && c == kCols - 1) {
        move(r, c);
        ins_wch(&cc);
      } else {
        mvadd_wch(r, c, &cc);
      }
    }
  }
  // A block cursor is ncurses's "very visible" one.
  curs_set(s.visible ? (s.shape == 1 ? 2 : 1) : 0);
  move(s.row, s.col);
  refresh();
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--default-colours") == 0) default_colours = true, ++arg;
  if (arg + 1 != argc) {
    std::fprintf(stderr, "usage: ncurses_menu [--default-colours] DUMP\n");
    return 2;
  }
  std::ifstream in(argv[arg]);
  std::vector<Shot> shots;
  for (Shot s; bench::ReadShot(in, s);) shots.push_back(s);
  if (shots.empty()) {
    std::fprintf(stderr, "ncurses_menu: no screens in %s\n", argv[arg]);
    return 2;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  start_color();
  if (default_colours) use_default_colors();
  for (std::size_t i = 0; i < shots.size(); ++i) {
    Draw(shots[i]);
    if (i + 1 < shots.size()) getch();
  }
  endwin();
  return 0;
}
