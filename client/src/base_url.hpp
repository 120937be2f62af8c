#pragma once
// The rules a service base URL must meet before any request is built on it.

#include <optional>
#include <string>
#include <string_view>

namespace zarne_client::detail {

// The base to put request paths behind (the text as given, every trailing "/" removed), or none when the
// text breaks a rule: not an absolute URL, a scheme other than https (http only for localhost, 127.0.0.1
// and [::1]), user information, a query or fragment (even empty), or a path other than "/". Any port passes.
// Parses with curl: only after libcurl() has succeeded.
std::optional<std::string> accepted_base(std::string_view server);

}  // namespace zarne_client::detail
