/*
 * Runs a libvterm terminal in memory: Feed pushes bytes in, and the reading methods ask libvterm
 * for cells, cursor and pen. Cursor properties and scrolled lines arrive the other way, through
 * OnProp and OnPush, which store them in members. Callers count from 1 with the column first,
 * while libvterm counts from 0 with the row first, so At and Cursor convert.
 */
#include "support/vterm_screen.h"

namespace duskmire::testing {

VtermScreen::VtermScreen(int cols, int rows)
    : vt_(vterm_new(rows, cols)), cols_(cols), rows_(rows) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer rather than a copy. One table serves all instances,
  // since `this` is passed separately as the user pointer.
  static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &VtermScreen::OnProp;
    c.sb_pushline = &VtermScreen::OnPush;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // The reset comes after the callbacks are set, so the initial cursor properties it announces
  // reach OnProp.
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  // Frees the screen and state layers too, as they belong to vt_.
  vterm_free(vt_);
}

void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtermScreen::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
}

VTermScreenCell VtermScreen::At(int col, int row) const {
  VTermScreenCell cell{};
  // The top left cell, column 1 and row 1, is VTermPos{0, 0}.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell;
}

char32_t VtermScreen::Char(int col, int row) const {
  const VTermScreenCell c = At(col, row);
  // Gives the first code point only; combining marks in the same cell are left out.
  return c.chars[0] == 0 ? U' ' : c.chars[0];
}

std::u32string VtermScreen::Text(int col, int row, int n) const {
  std::u32string s;
  for (int i = 0; i < n; ++i) s += Char(col + i, row);
  return s;
}

std::pair<int, int> VtermScreen::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col + 1, pos.row + 1};
}

VtermScreen::Pen VtermScreen::CurrentPen() const {
  // The pen lives in the state layer; cells show only the attributes of what was already drawn.
  VTermState* st = vterm_obtain_state(vt_);
  VTermValue v;
  Pen pen;
  vterm_state_get_penattr(st, VTERM_ATTR_FOREGROUND, &v);
  pen.fg = v.color;
  vterm_state_get_penattr(st, VTERM_ATTR_BACKGROUND, &v);
  pen.bg = v.color;
  vterm_state_get_penattr(st, VTERM_ATTR_BOLD, &v);
  pen.bold = v.boolean;
  vterm_state_get_penattr(st, VTERM_ATTR_BLINK, &v);
  pen.blink = v.boolean;
  vterm_state_get_penattr(st, VTERM_ATTR_REVERSE, &v);
  pen.reverse = v.boolean;
  return pen;
}

// `val` is a union, so the property decides which member may be read: boolean for visibility and
// blinking, number for the shape.
int VtermScreen::OnProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
  if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink_ = val->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = val->number;
  return 1;
}

int VtermScreen::OnPush(int, const VTermScreenCell*, void* user) {
  ++static_cast<VtermScreen*>(user)->scrolled_lines_;
  return 1;
}

int PaletteIndex(const VTermColor& c) {
  // Tested first because a default colour also carries an indexed or RGB type, and would otherwise
  // be reported as that.
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

unsigned RgbOf(const VTermColor& c) {
  // Each byte goes to its own place: red 0x12, green 0x34 and blue 0x56 give 0x123456.
  return VTERM_COLOR_IS_RGB(&c)
             ? (unsigned{c.rgb.red} << 16) | (unsigned{c.rgb.green} << 8) | c.rgb.blue
             : 0xFFFFFFFFu;
}

}  // namespace duskmire::testing
