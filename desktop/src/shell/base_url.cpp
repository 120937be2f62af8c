#include "shell/base_url.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>

#include "backend/text.hpp"

namespace kelozarne::shell {

namespace {

// Whether `text` is valid UTF-8 holding something other than white space.
bool usable(std::string_view text) {
  bool blank = true;
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    auto n = utf8proc_iterate(p, left, &c);
    if (n <= 0 || c < 0)
      return false;
    blank = blank && backend::is_white_space(c);
    p += n;
    left -= n;
  }
  return !blank;
}

}  // namespace

std::string choose_base_url(std::optional<std::string_view> zarne_server) {
  std::string url(zarne_server && usable(*zarne_server) ? *zarne_server : DEFAULT_BASE_URL);
  url.erase(url.find_last_not_of('/') + 1);
  return url;
}

std::string base_url_from_environment() {
  const char* value = std::getenv("ZARNE_SERVER");
  return choose_base_url(value ? std::optional<std::string_view>(value) : std::nullopt);
}

}  // namespace kelozarne::shell
