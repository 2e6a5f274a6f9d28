// ncurses_menu: the peer for the bytes a key costs. It shows, one after another, the screens
// that pty_drive saw the setup program show (a dump: cells, colours, cursor), drawing each the
// way an ncurses program redraws its menu after every key: erase, write every cell, place the
// cursor, refresh, and let ncurses send only what changed. So both programs show identical
// cells and only their way of bringing them to the terminal differs.
//
//   ncurses_menu DUMP     each key shows the next screen; a key after the last one ends it
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
  unsigned ch = ' ';
  int fg = -1, bg = -1;
  int blink = 0, reverse = 0, bold = 0;
};

struct Shot {
  Cell cells[kRows][kCols];
  int row = 0, col = 0, visible = 1, shape = 0, blink = 1;
};

bool ReadShot(std::istream& in, Shot& s) {
  std::string word;
  if (!(in >> word) || word != "screen") return false;
  in >> s.row >> s.col >> s.visible >> s.shape >> s.blink;
  for (auto& row : s.cells) {
    for (Cell& x : row) {
      char comma;
      in >> x.ch >> comma >> x.fg >> comma >> x.bg >> comma >> x.blink >> comma >> x.reverse >>
          comma >> x.bold;
    }
  }
  return static_cast<bool>(in);
}

// One colour pair per foreground / background combination, made when first needed.
short PairFor(int fg, int bg) {
  static std::map<std::pair<int, int>, short> pairs;
  auto [it, fresh] = pairs.try_emplace({fg, bg}, static_cast<short>(pairs.size() + 1));
  if (fresh) init_pair(it->second, static_cast<short>(fg), static_cast<short>(bg));
  return it->second;
}

void Draw(const Shot& s) {
  erase();
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& x = s.cells[r][c];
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: ncurses_menu DUMP\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<Shot> shots;
  for (Shot s; ReadShot(in, s);) shots.push_back(s);
  if (shots.empty()) {
    std::fprintf(stderr, "ncurses_menu: no screens in %s\n", argv[1]);
    return 2;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  initscr();
  raw();
  noecho();
  nonl();
  start_color();
  use_default_colors();
  for (const Shot& s : shots) {
    Draw(s);
    getch();
  }
  endwin();
  return 0;
}
