#include "input/utf8.hpp"

#include <utf8proc.h>

namespace kelozarne::input::utf8 {

Char decode(std::string_view text, std::size_t at) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                            static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
  if (n <= 0)
    return {0xFFFD, 1};
  return {cp, static_cast<std::size_t>(n)};
}

std::size_t offset_from_utf16(std::string_view text, std::uint64_t units) {
  std::uint64_t index = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (index >= units)
      return at;
    Char c = decode(text, at);
    index += c.utf16_size();
    at += c.size;
  }
  return text.size();
}

std::uint64_t utf16_before(std::string_view text, std::uint64_t offset) {
  std::uint64_t units = 0;
  for (std::size_t at = 0; at < text.size() && at < offset;) {
    Char c = decode(text, at);
    units += c.utf16_size();
    at += c.size;
  }
  return units;
}

std::size_t char_start(std::string_view text, std::uint64_t offset) {
  if (offset >= text.size())
    return text.size();
  std::size_t at = 0;
  for (std::size_t next = decode(text, 0).size; next <= offset; next += decode(text, next).size)
    at = next;
  return at;
}

std::uint64_t chars_before(std::string_view text, std::uint64_t offset) {
  std::uint64_t count = 0;
  for (std::size_t at = 0; at < text.size() && at < offset; at += decode(text, at).size)
    ++count;
  return count;
}

}  // namespace kelozarne::input::utf8
