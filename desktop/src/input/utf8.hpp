#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Walking UTF-8 text one character (Unicode scalar value) at a time.
namespace kelozarne::input::utf8 {

struct Char {
  std::int32_t code_point = 0;
  std::size_t size = 0;  // bytes
  // UTF-16 code units: 2 for a character of U+10000 and above.
  std::size_t utf16_size() const { return code_point >= 0x10000 ? 2 : 1; }
};

// The character starting at byte `at` (< text.size()). A byte that starts no valid sequence counts as
// one character of its own, U+FFFD, so every walk advances.
Char decode(std::string_view text, std::size_t at);

// The byte offset of the first character at or after UTF-16 index `units`; the text's length when
// `units` reaches the text's UTF-16 length.
std::size_t offset_from_utf16(std::string_view text, std::uint64_t units);

// UTF-16 code units of the characters that start before byte `offset`.
std::uint64_t utf16_before(std::string_view text, std::uint64_t offset);

// The start of the character that holds byte `offset`; the text's length from the end on.
std::size_t char_start(std::string_view text, std::uint64_t offset);

// Number of characters that start before byte `offset`.
std::uint64_t chars_before(std::string_view text, std::uint64_t offset);

}  // namespace kelozarne::input::utf8
