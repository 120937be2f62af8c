/*
 * Checks every Error accessor against fixed cases. The accessors are text, debug form, status and
 * source, plus is<> and get<>. The cases are one Api, one Http and one invalid-server error, and
 * an Api error whose message holds control bytes.
 */
#include "zarne_client/error.hpp"

#include <gtest/gtest.h>

namespace zarne_client {
namespace {

TEST(ClientError, TextDebugFormStatusAndSource) {
  struct Case {
    Error error;
    std::string text;
    std::string debug;
    std::optional<std::uint16_t> status;
    std::optional<std::string> source;
  };
  // The last case states its lengths, 17 and 23 (6 more for "boom: "), so the embedded NUL is
  // kept. Its text holds the bytes raw while its debug form escapes each one.
  const Case cases[] = {
      {Error::Api{409, "conflict", "Already \"on\" the clock"}, "conflict: Already \"on\" the clock",
       R"(Api { status: 409, code: "conflict", message: "Already \"on\" the clock" })", 409, std::nullopt},
      {Error::Http{Error::Http::Kind::timeout, "operation timed out"},
       "HTTP request failed: operation timed out", R"(Http("operation timed out"))", std::nullopt,
       "operation timed out"},
      {Error::InvalidServer{}, "Server URL must be HTTPS (HTTP is permitted only on localhost)",
       "InvalidServer", std::nullopt, std::nullopt},
      {Error::Api{500, "boom", std::string("one\ntwo\r\tthree\0\x1b\x7f", 17)},
       std::string("boom: one\ntwo\r\tthree\0\x1b\x7f", 23),
       R"(Api { status: 500, code: "boom", message: "one\ntwo\r\tthree\0\u{1b}\u{7f}" })", 500, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(c.error.status(), c.status);
    EXPECT_EQ(c.error.source(), c.source);
  }
  // get<> returns a pointer to the held kind, or null when the error is of another kind.
  EXPECT_TRUE(cases[0].error.is<Error::Api>());
  EXPECT_EQ(cases[1].error.get<Error::Http>()->kind, Error::Http::Kind::timeout);
  EXPECT_EQ(cases[2].error.get<Error::Api>(), nullptr);
}

}  // namespace
}  // namespace zarne_client
