#pragma once

#include <string>
#include <string_view>

namespace zarne_client::detail {

// An identifier from the service as one path segment: RFC 3986's unreserved characters, sub-delimiters,
// ":" and "@" stay; every other byte is percent-encoded, and so are the dots of "." and "..", so that no
// identifier can change which URL is requested.
std::string path_segment(std::string_view id);

}  // namespace zarne_client::detail
