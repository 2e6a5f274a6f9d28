// The field editor. Every screen change is a cursor move or a write through the console, and
// which ones each key makes, in which order, is part of the contract: it decides the cells a
// user sees after the key, the cells left alone beyond the field with a text longer than the
// field among them, and where the cursor stands.
#include "editor/edit_field.h"

#include <string_view>

#include "base/ascii.h"
#include "base/pc_keys.h"
#include "console/pause_prompt.h"

namespace duskmire {
namespace {

using pc::kBackspace;
using pc::kCtrlY;
using pc::kEnter;
using pc::kEsc;
using pc::kExtended;

// Second codes of extended keys, after upper-casing (so 103 'g' is Home too, and so on).
using pc::kScanDel;
using pc::kScanEnd;
using pc::kScanHome;
using pc::kScanIns;
using pc::kScanLeft;
using pc::kScanRight;

constexpr std::string_view kFileNameChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890~!@#$%^&()-_{}.";

bool InSet(std::string_view set, std::uint8_t code) {
  return set.find(static_cast<char>(code)) != std::string_view::npos;
}

bool IsEditingKey(std::uint8_t code) {
  return code == kExtended || code == kBackspace || code == kEnter || code == kCtrlY ||
         code == kEsc;
}

// An EditFilter outside 0..6 lets nothing be typed; the editing keys still work.
bool Accepted(std::uint8_t filter, std::uint8_t code) {
  if (IsEditingKey(code)) return true;
  switch (filter) {
    case FilterPrintable:
      return code >= 0x20 && code <= 0x7E;
    case FilterPrintableHigh:
      return code >= 0x20 && code <= 0xFE;
    case FilterFileName:
      return InSet(kFileNameChars, code);
    case FilterFileMask:
      return InSet(kFileNameChars, code) || code == '?' || code == '*';
    case FilterPath:
      return InSet(kFileNameChars, code) || InSet("?*:\\", code);
    case FilterNumeric:
      return InSet("1234567890.-+()", code);
    case FilterDigits:
      return InSet("1234567890", code);
    default:
      return false;
  }
}

// One call of EditField: the caller's text, the saved initial text and the cursor.
class FieldEditor {
 public:
  FieldEditor(Console& con, const EditSettings& settings, Text& dest, const Text& init,
              std::uint8_t max_len, ScreenColumn col, ScreenRow row)
      : con_(con),
        s_(settings),
        dest_(dest),
        init_(init),
        max_len_(max_len),
        col_(col),
        row_(row) {}

  void Run() {
    Open();
    std::uint8_t key;
    do {
      key = con_.ReadKey();
      if (s_.EditUpcase) key = UpperAscii(key);
      if (!Accepted(s_.EditFilter, key)) {
        Beep(con_);
        continue;
      }
      switch (key) {
        case kExtended:
          key = ExtendedKey();
          break;
        case kBackspace:
          Backspace();
          break;
        case kCtrlY:
          Clear();
          break;
        case kEsc:
          dest_ = init_;  // the field keeps showing the edited text
          break;
        case kEnter:
          break;
        default:
          Type(static_cast<char>(key));
          break;
      }
      // The loop ends on the last code read, so an extended key whose second code is 13 or
      // 27 ends the editing too (after its beep), keeping the text.
    } while (key != kEnter && key != kEsc);
    FlushKeys(con_);
    con_.SetCursorShape(CursorUnderline);
  }

 private:
  void Open() {
    con_.SetCursorShape(CursorUnderline);
    InsertMode = true;
    Untouched = true;
    dest_.clear();
    MoveTo(col_);
    con_.TextAttr = s_.EditColor;
    WriteFill(max_len_);
    MoveTo(col_);
    // Keys typed before the field appeared must not reach it.
    FlushKeys(con_);
    con_.TextAttr = s_.EditInitColor;
    dest_ = init_;
    WriteTail(0);  // all of it, also where it runs past the field
    CursorPos = dest_.size();
    con_.TextAttr = s_.EditColor;
  }

  char Shown(char c) const { return s_.EditMasked ? s_.EditMaskChar : c; }

  void WriteFill(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) con_.Write(s_.EditFillChar);
  }

  // Writes the text from `from` to its end at the cursor (masked where asked).
  void WriteTail(std::size_t from) {
    for (std::size_t i = from; i < dest_.size(); ++i) con_.Write(Shown(dest_[i]));
  }

  // Every cursor move of the editor stays on the field's row.
  void MoveTo(ScreenColumn col) { con_.MoveCursor(col, row_); }
  void MoveToPos() { MoveTo(col_ + CursorPos); }

  // The first extended key or acting Backspace keeps the initial text for editing: it is
  // drawn again in the editing colour, the cursor right after it.
  void Touch() {
    if (!Untouched) return;
    Untouched = false;
    MoveTo(col_);
    WriteTail(0);
  }

  // Returns the second code, which becomes the last code read.
  std::uint8_t ExtendedKey() {
    Touch();
    // Upper-cased whatever EditUpcase says: 103, 107, 109, 111, 114 and 115 act as Home,
    // Left, Right, End, Ins and Del.
    const std::uint8_t scan = UpperAscii(con_.ReadKey());
    switch (scan) {
      case kScanRight:
        if (CursorPos < dest_.size()) {
          ++CursorPos;
        } else {
          Beep(con_);
        }
        MoveToPos();
        break;
      case kScanLeft:
        if (CursorPos >= 1) {
          --CursorPos;
        } else {
          Beep(con_);
        }
        MoveToPos();
        break;
      case kScanHome:
        CursorPos = 0;
        MoveToPos();
        break;
      case kScanEnd:
        CursorPos = dest_.size();
        MoveToPos();
        break;
      case kScanIns:
        InsertMode = !InsertMode;
        con_.SetCursorShape(InsertMode ? CursorUnderline : CursorBlock);
        break;
      case kScanDel:
        if (CursorPos < dest_.size()) {  // silent at the end of the text
          dest_.Erase(CursorPos);
          MoveToPos();
          WriteTail(CursorPos);
          WriteFill(1);  // the cell the tail moved off
          MoveToPos();
        }
        break;
      default:
        Beep(con_);
        break;
    }
    // Keys typed ahead while an extended key was handled are dropped.
    FlushKeys(con_);
    return scan;
  }

  void Backspace() {
    if (CursorPos == 0) {
      Beep(con_);  // the initial text stays untouched
      return;
    }
    Touch();
    dest_.Erase(CursorPos - 1);
    con_.Write(BackspaceFill().view());
    --CursorPos;
    MoveToPos();
    WriteTail(CursorPos);
    // Only the field's own cells behind the text are blanked: with a text longer than the
    // field, the cell behind its new end keeps showing the character that stood last.
    if (dest_.size() < max_len_) WriteFill(max_len_ - dest_.size());
    MoveToPos();
  }

  // 8, the fill character, 8: blanks the removed character's cell and leaves the cursor on
  // it. The three are one console write: a Ctrl-Break is noticed before them, never between.
  Text BackspaceFill() const {
    Text t;
    t += '\b';
    t += s_.EditFillChar;
    t += '\b';
    return t;
  }

  void Clear() {
    dest_.clear();
    MoveTo(col_);
    WriteFill(max_len_);
    Untouched = false;
    MoveTo(col_);
    CursorPos = 0;
  }

  void Type(char c) {
    const std::size_t len = dest_.size();
    // A field of no cells takes nothing.
    if (max_len_ == 0) return;
    if (!Untouched && len > max_len_) return;
    if (!Untouched && len == max_len_ && InsertMode) return;
    if (Untouched) {
      // The first typed character replaces the initial text, however long it was.
      dest_.clear();
      CursorPos = 0;
      MoveTo(col_);
      WriteFill(max_len_);
      MoveTo(col_);
      Untouched = false;
    }
    if (InsertMode) {
      dest_.Insert(CursorPos, c);
      ++CursorPos;
      MoveTo(col_ + (CursorPos - 1));
      con_.Write(Shown(c));
      WriteTail(CursorPos);
      MoveToPos();
      return;
    }
    if (CursorPos >= max_len_) return;  // overwrite at the end of a full text
    if (CursorPos < dest_.size()) {
      dest_[CursorPos] = c;
    } else {
      dest_ += c;
    }
    ++CursorPos;
    con_.Write(Shown(c));  // in the cursor's cell, which leaves it right behind
  }

  Console& con_;
  const EditSettings& s_;
  Text& dest_;
  const Text& init_;
  const std::size_t max_len_;
  const ScreenColumn col_;
  const ScreenRow row_;
  // The state of the call, under the editor's own names (not suffixed like the members above).
  // Invariant: 0 <= CursorPos <= dest_.size(), the number of characters left of the cursor;
  // the screen cursor stands in column col_ + CursorPos after every key.
  std::size_t CursorPos = 0;
  // Insert (CursorUnderline) or overwrite (CursorBlock); insert when the field opens.
  bool InsertMode = true;
  // True while the initial text is shown unedited in EditInitColor.
  bool Untouched = true;
};

}  // namespace

void EditField(Console& con, const EditSettings& settings, Text& Dest, Text Init,
               std::uint8_t MaxLen, ScreenColumn Col, ScreenRow Row) {
  FieldEditor(con, settings, Dest, Init, MaxLen, Col, Row).Run();
}

bool FilterAdmits(std::uint8_t filter, std::uint8_t code) {
  return !IsEditingKey(code) && Accepted(filter, code);
}

void Beep(Console& con) {
  con.ToneOn(kBeepHz);
  con.Wait(kBeepMs);
  con.ToneOff();
}

}  // namespace duskmire
