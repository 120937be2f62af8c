#pragma once

#include <string_view>

namespace kelozarne::backend {

// `text` (UTF-8) without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace kelozarne::backend
