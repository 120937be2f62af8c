#pragma once
// Turning an answer into a record or an Error.

#include <expected>
#include <optional>
#include <utility>

#include "exchange.hpp"
#include "zarne_client/error.hpp"
#include "zarne_core/json_error.hpp"

namespace zarne_client::detail {

// None for 200-299; otherwise Error::Api from the body's ApiError, or code "http_error" with
// "Server returned HTTP {status}" when the body is no ApiError.
std::optional<Error> check(const Answer& answer);

Error decode_error(const zarne_core::JsonError& error);

template <class T, class Read>
std::expected<T, Error> decode(const Answer& answer, Read read) {
  auto record = read(answer.body);
  if (!record) {
    return std::unexpected(decode_error(record.error()));
  }
  return std::move(*record);
}

}  // namespace zarne_client::detail
