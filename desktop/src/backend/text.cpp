#include "backend/text.hpp"

#include <utf8proc.h>

namespace kelozarne::backend {

bool is_white_space(std::int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t first = text.size();
  std::size_t end = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t c = -1;
    auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                 static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    // A byte that starts no valid sequence is kept as text, one byte at a time.
    if (used <= 0) {
      used = 1;
      c = -1;
    }
    if (!is_white_space(c)) {
      first = std::min(first, at);
      end = at + static_cast<std::size_t>(used);
    }
    at += static_cast<std::size_t>(used);
  }
  return first < end ? text.substr(first, end - first) : std::string_view{};
}

}  // namespace kelozarne::backend
