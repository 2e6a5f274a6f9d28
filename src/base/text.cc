/*
 * Edits a Text in place; bytes past the length are left stale, since the length alone says where
 * the text ends.
 */
#include "base/text.h"

#include <algorithm>
#include <cstring>

namespace duskmire {

void Text::Assign(std::string_view s) {
  // Only the length is reset, so `s` may view this very text: its characters still stand for the
  // append to move.
  length_ = 0;
  *this += s;
}

Text& Text::operator+=(std::string_view s) {
  std::size_t n = std::min(s.size(), kCapacity - length_);
  std::memmove(chars_.data() + length_, s.data(), n);
  length_ = static_cast<std::uint8_t>(length_ + n);
  return *this;
}

void Text::Insert(std::size_t pos, char c) {
  if (length_ == kCapacity || pos > length_) return;
  std::memmove(chars_.data() + pos + 1, chars_.data() + pos, length_ - pos);
  chars_[pos] = c;
  ++length_;
}

void Text::Erase(std::size_t pos) {
  if (pos >= length_) return;
  std::memmove(chars_.data() + pos, chars_.data() + pos + 1, length_ - pos - 1);
  --length_;
}

}  // namespace duskmire
