#pragma once
// The application's bundle identifier: the credential-store service of the stored session and the main
// window's application id. One value, so the two can never drift apart.

#include <string_view>

namespace kelozarne {

inline constexpr std::string_view BUNDLE_ID = "com.kelozarne.desktop";

}  // namespace kelozarne
