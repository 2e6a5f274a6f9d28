// Text: a length-prefixed string of at most 255 characters, the form of every text the program
// handles and of the text fields of DUSKMIRE.DAT.
//
// Characters are code-page-437 bytes held in `char`. Every way of building or growing a Text
// keeps at most 255 characters: a longer source is cut, joining stops at 255. Fields of a
// smaller capacity cut further when assigned (see TextField in shell/config_file.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace duskmire {

class Text {
 public:
  static constexpr std::size_t kCapacity = 255;

  constexpr Text() = default;
  // Keeps the first 255 characters of `s`.
  Text(std::string_view s) { Assign(s); }  // NOLINT: implicit, texts are built from literals
  Text(const char* s) : Text(std::string_view(s)) {}  // NOLINT

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // 0-based access; `i` must be below size().
  char operator[](std::size_t i) const { return chars_[i]; }
  char& operator[](std::size_t i) { return chars_[i]; }
  char back() const { return chars_[length_ - 1]; }
  std::string_view view() const { return {chars_.data(), length_}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT

  void Assign(std::string_view s);
  // Appends as much of `s` as fits in 255 characters.
  Text& operator+=(std::string_view s);
  Text& operator+=(char c) { return *this += std::string_view(&c, 1); }
  // Keeps the first `n` characters (no effect when the text is shorter).
  void Cut(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }
  // Inserts `c` before position `pos` (0..size()); nothing happens when the text is full.
  void Insert(std::size_t pos, char c);
  // Removes the character at `pos` (0..size()-1).
  void Erase(std::size_t pos);
  void clear() { length_ = 0; }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend Text operator+(Text a, std::string_view b) { return a += b; }

 private:
  std::uint8_t length_ = 0;
  std::array<char, kCapacity> chars_{};
};

}  // namespace duskmire
