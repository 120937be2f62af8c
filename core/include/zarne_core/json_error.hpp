#pragma once
// The one error of the record readers: what went wrong, where in the body, and of which kind.

#include <string>
#include <utility>

namespace zarne_core {

class JsonError {
 public:
  enum class Kind {
    syntax,  // the bytes are not one JSON value (includes trailing characters)
    eof,     // the body ended inside a value
    data,    // well-formed JSON of the wrong shape for the record
  };

  JsonError(Kind kind, std::string message, std::string withheld)
      : kind_(kind), message_(std::move(message)), withheld_(std::move(withheld)) {}

  Kind kind() const { return kind_; }
  // The reader's text followed by " at line {} column {}".
  const std::string& message() const { return message_; }
  // The same text with every string value taken from the body left out ("string (withheld)"), for
  // errors that may be shown or printed while the body can hold a secret (a token, for one).
  const std::string& withheld_message() const { return withheld_; }

 private:
  Kind kind_;
  std::string message_;
  std::string withheld_;
};

}  // namespace zarne_core
