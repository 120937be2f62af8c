#pragma once
// How a capture failure is carried up: an innermost error (the X server's or the encoder's own text,
// or one of the capture's plain messages) with fixed context texts added on the way up.
#include <string>
#include <string_view>
#include <vector>

namespace kelozarne::screenshot {

struct Error {
  // Outermost context first, the innermost error's own text last.
  std::vector<std::string> chain;
};

Error capture_error(std::string text);
Error encoding_error(std::string text);
Error message(std::string text);

// Wraps the error in one more, outermost, context text.
Error with_context(Error error, std::string_view context);

// Every element of the chain, outermost first, joined by ": ".
std::string chain_text(const Error& error);

}  // namespace kelozarne::screenshot
