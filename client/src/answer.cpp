#include "answer.hpp"

#include <fmt/format.h>

#include "zarne_core/records.hpp"

namespace zarne_client::detail {

std::optional<Error> check(const Answer& answer) {
  if (std::uint16_t(answer.status - 200) <= 99) {
    return std::nullopt;
  }
  if (auto body = zarne_core::from_json<zarne_core::ApiError>(answer.body)) {
    return Error::Api{answer.status, std::move(body->code), std::move(body->message)};
  }
  return Error::Api{answer.status, "http_error", fmt::format("Server returned HTTP {}", answer.status)};
}

Error decode_error(const zarne_core::JsonError& error) {
  return Error::Http{Error::Http::Kind::decode,
                     fmt::format("error decoding response body: {}", error.withheld_message())};
}

}  // namespace zarne_client::detail
