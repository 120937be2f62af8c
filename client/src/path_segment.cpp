/*
 * Percent-encodes an identifier byte by byte, keeping ASCII letters, digits and the marks in
 * kept_marks. It encodes every byte of "." or "..", so the identifier stays one literal segment.
 */
#include "path_segment.hpp"

#include <string_view>

namespace zarne_client::detail {

std::string path_segment(std::string_view id) {
  constexpr std::string_view kept_marks = "-._~!$&'()*+,;=:@";
  constexpr char hex[] = "0123456789ABCDEF";
  // Only the whole identifier being one or two dots counts; "a..b" keeps its dots.
  const bool dots_only = id == "." || id == "..";
  std::string out;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') ||
                      (byte != 0 && kept_marks.find(c) != std::string_view::npos);
    if (kept && !dots_only) {
      out += c;
    } else {
      out += '%';
      // High nibble then low nibble in upper-case hex: '/' is 0x2F and becomes "%2F", and the
      // UTF-8 byte 0xC3 becomes "%C3".
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    }
  }
  return out;
}

}  // namespace zarne_client::detail
