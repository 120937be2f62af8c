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

  JsonError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind() const { return kind_; }
  // The reader's text followed by " at line {} column {}".
  const std::string& message() const { return message_; }

 private:
  Kind kind_;
  std::string message_;
};

}  // namespace zarne_core
