// UTF-8 and UTF-16 as the command line carries them (AppendUtf8 is in cp437.h, with the
// table it serves).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace duskmire {

// Decodes the character that starts at `at` and moves `at` past it. Strict: an overlong
// form, a surrogate, a code point above 10FFFFh, a stray continuation byte or a sequence cut
// short is no character; then nothing is returned and `at` moves past the bytes that belong
// to the broken sequence (at least one). Pre: at < utf8.size().
std::optional<char32_t> DecodeUtf8(std::string_view utf8, std::size_t& at);

// UTF-16 (the Windows command line) as UTF-8. A surrogate without its partner becomes
// U+FFFD, which code page 437 has not, so it can never pass for another character.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace duskmire
