#include "screenshot/error.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace kelozarne::screenshot {

Error capture_error(std::string text) {
  return Error{{std::move(text)}};
}

Error encoding_error(std::string text) {
  return Error{{std::move(text)}};
}

Error message(std::string text) {
  return Error{{std::move(text)}};
}

Error with_context(Error error, std::string_view context) {
  error.chain.emplace(error.chain.begin(), context);
  return error;
}

std::string chain_text(const Error& error) {
  return fmt::format("{}", fmt::join(error.chain, ": "));
}

}  // namespace kelozarne::screenshot
