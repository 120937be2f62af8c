#pragma once
// The small text forms the reader's messages and the query writer need.

#include <string>
#include <string_view>

namespace zarne_core::detail {

// A double as the reader's messages show it: every digit written out, never an exponent, and ".0" when
// there is no fraction ("100.0", "18446744073709552000.0", "0.001").
std::string float_text(double value);

// A string between double quotes with quotes, backslashes and control characters escaped.
std::string quoted_text(std::string_view text);

// application/x-www-form-urlencoded: ASCII letters, digits and "*-._" stay, space is "+", every other byte
// is "%" and two upper-case hexadecimal digits.
void form_encode(std::string_view text, std::string& out);

}  // namespace zarne_core::detail
