#pragma once

#include <cstdint>
#include <string_view>

namespace kelozarne::backend {

// Whether a Unicode scalar value has the White_Space property.
bool is_white_space(std::int32_t c);

// `text` (UTF-8) without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace kelozarne::backend
