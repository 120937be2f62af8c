#pragma once
// Stored: the credential-store form of a session. Only the refresh token is kept, written as
// {"refresh_token":"…"} and read by the same rules as the service's records.

#include <string>
#include <string_view>

#include "zarne_core/record_rules.hpp"

namespace kelozarne::backend {

struct Stored {
  std::string refresh_token;
};

}  // namespace kelozarne::backend

template <>
struct zarne_core::Record<kelozarne::backend::Stored> {
  static constexpr std::string_view name = "Stored";
  static constexpr FieldRule fields[] = {
      field<&kelozarne::backend::Stored::refresh_token>("refresh_token"),
  };
};
