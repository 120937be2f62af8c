/*
 * Renders an Error for people and for logs and reports the parts a caller may branch on. Api
 * errors carry a status, code and message, and Http errors carry a text. Any other error is
 * treated as the invalid-server case. text() gives the readable sentence. debug() gives a
 * single-line structure form that quoted() escapes. status() and source() expose the Api status
 * and the Http text.
 */
#include "zarne_client/error.hpp"

#include <fmt/format.h>

namespace zarne_client {
namespace {

// A text between double quotes, escaped so that the structure form stays on one line whatever the service
// put into a code or message.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\0') {
      out += "\\0";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\u{{{:x}}}", byte);
    } else {
      out += c;
    }
  }
  return out + '"';
}

}  // namespace

std::optional<std::uint16_t> Error::status() const {
  if (const auto* api = get<Api>()) {
    return api->status;
  }
  return std::nullopt;
}

std::string Error::text() const {
  if (const auto* api = get<Api>()) {
    // The code and message go in unescaped, so control bytes from the service reach the text as
    // they came; only debug() escapes them.
    return fmt::format("{}: {}", api->code, api->message);
  }
  if (const auto* http = get<Http>()) {
    return fmt::format("HTTP request failed: {}", http->text);
  }
  // Reached for every error that is neither Api nor Http.
  return "Server URL must be HTTPS (HTTP is permitted only on localhost)";
}

std::string Error::debug() const {
  if (const auto* api = get<Api>()) {
    // Both strings pass through quoted() so that a quote or line break inside them cannot break
    // the single-line form.
    return fmt::format("Api {{ status: {}, code: {}, message: {} }}", api->status, quoted(api->code),
                       quoted(api->message));
  }
  if (const auto* http = get<Http>()) {
    return fmt::format("Http({})", quoted(http->text));
  }
  return "InvalidServer";
}

std::optional<std::string> Error::source() const {
  if (const auto* http = get<Http>()) {
    // Only an Http error has an underlying cause; the Api and invalid-server cases report none.
    return http->text;
  }
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const Error& error) {
  return out << error.debug();
}

}  // namespace zarne_client
