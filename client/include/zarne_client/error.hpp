#pragma once
// The one error of the service client: the service refused (Api), the exchange failed (Http), or the base
// URL breaks the rules (InvalidServer). A plain value, copied freely; no text of it ever holds a token or a
// password.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace zarne_client {

class Error {
 public:
  // An answer outside 200-299; code and message come from its ApiError body, or are "http_error" and
  // "Server returned HTTP {status}" when the body is no ApiError.
  struct Api {
    std::uint16_t status = 0;
    std::string code;
    std::string message;
    bool operator==(const Api&) const = default;
  };

  // A failure of the HTTP layer: building the request, the exchange itself (connect, TLS, proxy, the
  // deadline, reading the body), or decoding a success answer's body into its record.
  struct Http {
    enum class Kind { build, request, timeout, decode };
    Kind kind = Kind::request;
    std::string text;  // the layer's own text, the wrapped error
    bool operator==(const Http&) const = default;
  };

  struct InvalidServer {
    bool operator==(const InvalidServer&) const = default;
  };

  using Variant = std::variant<Api, Http, InvalidServer>;

  Error(Api api) : value_(std::move(api)) {}
  Error(Http http) : value_(std::move(http)) {}
  Error(InvalidServer invalid) : value_(invalid) {}

  const Variant& variant() const { return value_; }
  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value_);
  }
  // The variant's contents, or nullptr for another variant.
  template <class V>
  const V* get() const {
    return std::get_if<V>(&value_);
  }
  // The HTTP status of an Api error; none for the others.
  std::optional<std::uint16_t> status() const;

  // "{code}: {message}", "HTTP request failed: {text}" or
  // "Server URL must be HTTPS (HTTP is permitted only on localhost)".
  std::string text() const;
  // The structure form: Api { status: 401, code: "x", message: "y" }, Http("..."), InvalidServer.
  std::string debug() const;
  // The wrapped error's text (Http only).
  std::optional<std::string> source() const;

  bool operator==(const Error&) const = default;

 private:
  Variant value_;
};

// For test output: the debug form.
std::ostream& operator<<(std::ostream& out, const Error& error);

}  // namespace zarne_client
