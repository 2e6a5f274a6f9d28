/*
 * Writes a screen as text, reads it back field by field in the same order, and counts where two
 * screens differ.
 */
#include "shot.h"

#include <string>

namespace bench {

void DumpShot(std::ostream& out, const Shot& s) {
  out << "screen " << s.row << ' ' << s.col << ' ' << s.visible << ' ' << s.shape << ' ' << s.blink
      << '\n';
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& x = s.cells[r][c];
      // The character goes out as its number, so a default cell reads 32,-1,-1,0,0,0 and holds no
      // space to split it.
      out << (c ? " " : "") << x.ch << ',' << x.fg << ',' << x.bg << ',' << x.blink << ','
          << x.reverse << ',' << x.bold;
    }
    out << '\n';
  }
}

bool ReadShot(std::istream& in, Shot& s) {
  std::string word;
  if (!(in >> word) || word != "screen") return false;
  in >> s.row >> s.col >> s.visible >> s.shape >> s.blink;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      Cell& x = s.cells[r][c];
      char comma;
      int blink, reverse, bold;
      in >> x.ch >> comma >> x.fg >> comma >> x.bg >> comma >> blink >> comma >> reverse >> comma >>
          bold;
      x.blink = blink, x.reverse = reverse, x.bold = bold;
    }
  }
  // A failed read makes the later ones fail too, so one test covers all; s may be partly
  // overwritten.
  return static_cast<bool>(in);
}

int Differences(const Shot& a, const Shot& b) {
  int n = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) n += !Same(a.cells[r][c], b.cells[r][c]);
  }
  // Cursor visibility, shape and blink are not compared.
  return n + (a.row != b.row || a.col != b.col);
}

}  // namespace bench
