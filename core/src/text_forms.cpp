/*
 * Implements the number and string forms that the reader's fault messages use, and a
 * form-urlencoder that appends to a caller's buffer. Each function works on its argument alone,
 * with no shared state.
 */
#include "text_forms.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace zarne_core::detail {

std::string float_text(double value) {
  // NaN and the infinities have no digits to lay out, so they get fixed words.
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  std::string shortest = fmt::format("{}", value);  // the fewest digits that read back as the same double
  const std::size_t e = shortest.find('e');
  if (e == std::string::npos) {
    // With no exponent only a missing point is added, so 100 becomes 100.0.
    return shortest.find('.') == std::string::npos ? shortest + ".0" : shortest;
  }
  // Otherwise the digits are placed by hand: for 1.5e-07 the digits are 15, whole is 1 and point
  // is 1 - 7 = -6, giving 0.00000015; for 1e+20 point is 21, giving 1, twenty zeros and .0.
  const int exponent = std::stoi(shortest.substr(e + 1));
  std::string digits = shortest.substr(0, e);
  const bool negative = digits.front() == '-';
  if (negative) {
    digits.erase(0, 1);
  }
  const std::size_t dot = digits.find('.');
  const long whole = long(dot == std::string::npos ? digits.size() : dot);
  if (dot != std::string::npos) {
    digits.erase(dot, 1);
  }
  const long point = whole + exponent;
  std::string out = negative ? "-" : "";
  if (point <= 0) {
    out += "0." + std::string(std::size_t(-point), '0') + digits;
  } else if (point >= long(digits.size())) {
    out += digits + std::string(std::size_t(point) - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
  }
  return out;
}

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Appends without clearing out: "a b/c" adds "a+b%2Fc", and the two UTF-8 bytes of é add "%C3%A9".
void form_encode(std::string_view text, std::string& out) {
  constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || c == '*' || c == '-' || c == '.' || c == '_';
    if (kept) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    }
  }
}

}  // namespace zarne_core::detail
