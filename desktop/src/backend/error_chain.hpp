#pragma once
// ErrorChain: the application's one error value. It keeps the innermost error with its concrete kind,
// so callers can test it (a client error's status, a credential-store failure), and the context
// messages added on the way up, outermost first.
//
// Context messages are fixed texts naming what was being done ("read the system credential store",
// "capture a screen"). No secret (password, token) ever goes into any part of a chain.

#include <concepts>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zarne_client/error.hpp"
#include "zarne_core/json_error.hpp"

namespace kelozarne::backend {

// --- Innermost kinds of our own ---------------------------------------------------------------

// A failure of the system credential store. `cause` is the platform's own text (empty for NoItem).
struct CredentialStoreError {
  enum class Kind { NoItem, Failure };
  Kind kind = Kind::Failure;
  std::string cause;

  bool no_item() const { return kind == Kind::NoItem; }
};

// A failure of the screen-capture platform, in its own words.
struct CaptureError {
  std::string text;
};

// A failure of the image encoder, in its own words.
struct EncodingError {
  std::string text;
};

// A call made through a session after it was signed out: nothing was sent.
struct SessionEnded {};

// A one-message error: a failed job, or a failure that has no richer kind.
struct PlainMessage {
  std::string text;
};

// A zarne_client::Error enters as it is, without context, so callers read its variant and status back.
using Innermost = std::variant<zarne_client::Error, CredentialStoreError, zarne_core::JsonError, CaptureError,
                               EncodingError, SessionEnded, PlainMessage>;

// --- The chain ----------------------------------------------------------------------------------

class ErrorChain {
 public:
  // Any innermost kind converts implicitly, without context, so `return std::unexpected(err)` and
  // `ErrorChain e = client_error;` both work.
  template <class E>
  requires std::constructible_from<Innermost, E&&> &&
      (!std::same_as<std::remove_cvref_t<E>, ErrorChain>)ErrorChain(E&& innermost)
      : innermost_(std::forward<E>(innermost)) {}

  static ErrorChain message(std::string text) { return ErrorChain(PlainMessage{std::move(text)}); }

  // Wraps the chain in a new outermost context message.
  ErrorChain&& context(std::string message) && {
    contexts_.insert(contexts_.begin(), std::move(message));
    return std::move(*this);
  }
  ErrorChain& context(std::string message) & {
    contexts_.insert(contexts_.begin(), std::move(message));
    return *this;
  }

  // Kind test: the innermost error when it is a K, else null. Context messages do not hide it.
  template <class K>
  const K* downcast() const {
    return std::get_if<K>(&innermost_);
  }
  const Innermost& innermost() const { return innermost_; }

  // Context messages, outermost first.
  const std::vector<std::string>& contexts() const { return contexts_; }

  // Every element of the chain, outermost first: the contexts, the innermost error's own text, then
  // its causes. The last element is the root cause.
  std::vector<std::string> elements() const;
  std::string root_cause() const;
  // The elements joined by ": ".
  std::string text() const;

 private:
  std::vector<std::string> contexts_;
  Innermost innermost_;
};

// Adds a context message to a failing result; a success passes through untouched.
template <class T, class E>
std::expected<T, ErrorChain> context(std::expected<T, E>&& result, std::string_view message) {
  if (result) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
  return std::unexpected(ErrorChain(std::move(result.error())).context(std::string(message)));
}

}  // namespace kelozarne::backend
