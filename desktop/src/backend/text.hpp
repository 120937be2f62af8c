#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelozarne::backend {

// Whether a Unicode scalar value has the White_Space property.
bool is_white_space(std::int32_t c);

// `text` (UTF-8) without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

// `text` (UTF-8) as one line of at most `most` user-perceived characters: every run of line breaks and
// other control or separator characters becomes one space, white space at either end goes, and a longer
// text is cut, at a word when one ends near the limit, and ends with "…". Bytes that are no UTF-8 show
// as U+FFFD. `most` is at least 1.
std::string one_line(std::string_view text, std::size_t most);

}  // namespace kelozarne::backend
