/*
 * Checks ErrorChain, describe, which turns a chain into one line for the user, and one_line, which
 * flattens and shortens text. Contexts stack with the outermost first in text(), root_cause gives
 * the innermost message, and downcast finds the typed error the chain was built from, under any
 * number of contexts. describe applies one rule per kind of error. Service messages are shown as
 * sent and transport failures as a connection hint. Credential-store failures get a fixed prefix
 * plus their cause only, and other errors show the whole chain. The last test shows describe
 * removing line breaks and cutting a very long service message after a whole word.
 */
#include "backend/error_chain.hpp"

#include <gtest/gtest.h>

#include "backend/describe.hpp"
#include "backend/text.hpp"

namespace kelozarne::backend {
namespace {

TEST(ErrorChain, ContextsReadOutermostFirstAndDoNotHideTheInnermostKind) {
  ErrorChain error = CaptureError{"no such window"};
  // Called here on an lvalue and below on an rvalue: both extend the same object, and the later
  // context reads first.
  error.context("capture a screen");
  std::move(error).context("take the screenshot");

  EXPECT_EQ(error.text(), "take the screenshot: capture a screen: no such window");
  EXPECT_EQ(error.root_cause(), "no such window");
  ASSERT_NE(error.downcast<CaptureError>(), nullptr);
  EXPECT_EQ(error.downcast<CaptureError>()->text, "no such window");
  // downcast yields nullptr for any type other than the one the chain was built from.
  EXPECT_EQ(error.downcast<EncodingError>(), nullptr);
  EXPECT_EQ(error.downcast<CredentialStoreError>(), nullptr);
}

TEST(ErrorChain, ClientErrorsKeepTheirVariantAndStatusAndShowTheirSourceInTheChain) {
  using zarne_client::Error;
  ErrorChain api = Error(Error::Api{401, "unauthorized", "Session expired"});
  ASSERT_NE(api.downcast<Error>(), nullptr);
  EXPECT_EQ(api.downcast<Error>()->status(), 401);
  // An Api error's text is its code and its message joined by a colon.
  EXPECT_EQ(api.text(), "unauthorized: Session expired");

  ErrorChain http = Error(Error::Http{Error::Http::Kind::request, "Couldn't connect to server"});
  std::move(http).context("upload");
  EXPECT_TRUE(http.downcast<Error>()->is<Error::Http>());
  // The request kind adds a fixed prefix and then its source, and the chain appends that source
  // again, so the cause shows twice; root_cause gives the source only once.
  EXPECT_EQ(http.text(),
            "upload: HTTP request failed: Couldn't connect to server: Couldn't connect to server");
  EXPECT_EQ(http.root_cause(), "Couldn't connect to server");
}

TEST(ErrorChain, ContextWrapsOnlyAFailingResult) {
  std::expected<int, EncodingError> ok = 7;
  // The free context function passes a value through unchanged with its type, and turns only an
  // error into an ErrorChain with the label on top.
  auto passed = context(std::move(ok), "encode the screenshot");
  ASSERT_TRUE(passed);
  EXPECT_EQ(*passed, 7);

  std::expected<void, EncodingError> failed = std::unexpected(EncodingError{"image too large"});
  auto wrapped = context(std::move(failed), "encode the screenshot");
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().text(), "encode the screenshot: image too large");

  // A chain that already has context gets one more on top.
  auto twice = context(std::move(wrapped), "screenshot");
  EXPECT_EQ(twice.error().text(), "screenshot: encode the screenshot: image too large");
  // The typed root survives both wraps.
  EXPECT_NE(twice.error().downcast<EncodingError>(), nullptr);
}

// One row of the describe table; the name only labels a failure.
struct DescribeCase {
  const char* name;
  ErrorChain error;
  std::string line;
};

TEST(Describe, FollowsTheFirstMatchingRule) {
  using zarne_client::Error;
  // The rows show that an Api error is shown by its message even under an outer context. A
  // credential-store Failure drops its contexts behind the fixed prefix. A capture error or a
  // plain message keeps its whole text.
  const DescribeCase cases[] = {
      {"service message as sent, under any context",
       ErrorChain(Error(Error::Api{403, "forbidden", "You are not a member of this company."}))
           .context("outer"),
       "You are not a member of this company."},
      {"answer without an error body",
       ErrorChain(Error(Error::Api{502, "http_error", "Server returned HTTP 502"})),
       "Server returned HTTP 502"},
      {"time-out", ErrorChain(Error(Error::Http{Error::Http::Kind::timeout, "Timeout was reached"})),
       "Can't reach KeloZarne. Check your connection and try again."},
      {"undecodable answer", ErrorChain(Error(Error::Http{Error::Http::Kind::decode, "missing field `id`"})),
       "Can't reach KeloZarne. Check your connection and try again."},
      {"bad address", ErrorChain(Error(Error::InvalidServer{})),
       "The server address must use HTTPS (HTTP only on this computer)."},
      {"store failure hides its contexts",
       ErrorChain(CredentialStoreError{CredentialStoreError::Kind::Failure, "the keyring is locked"})
           .context("read the system credential store"),
       "Couldn't use this computer's password storage. the keyring is locked"},
      {"store failure without context",
       ErrorChain(CredentialStoreError{CredentialStoreError::Kind::Failure, "Could not connect"}),
       "Couldn't use this computer's password storage. Could not connect"},
      {"capture error shows the whole chain",
       ErrorChain(CaptureError{"RandR is missing"}).context("list screens"),
       "list screens: RandR is missing"},
      {"plain message alone", ErrorChain::message("background job failed: boom"),
       "background job failed: boom"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(c.error), c.line) << c.name;
  }
}

TEST(OneLine, SeparatorsBecomeSpacesAndALongTextIsCutWithAnEllipsis) {
  struct Case {
    std::string text;
    std::size_t most;
    std::string line;
  };
  // most counts what a reader sees as characters, ellipsis included. "exactly ten!" has 12 against
  // a limit of 11, so it is cut back to the last word end: "exactly" plus the ellipsis, 8
  // characters. A single word longer than the limit is cut inside the word: 10 letters plus the
  // ellipsis make 11. Control characters, line and paragraph separators and NEL become spaces, the
  // ends are trimmed, inner runs of spaces stay, and a bad byte becomes U+FFFD.
  const Case cases[] = {
      {"First line\nSecond line", 40, "First line Second line"},
      {"a\r\nb\rc\n\n\td", 40, "a b c d"},
      {"a\u2028b\u2029c\u0085d\x01"
       "e\x7f"
       "f",
       40, "a b c d e f"},
      {"\n  both ends \t\n", 40, "both ends"},
      {"two  spaces stay", 40, "two  spaces stay"},
      {"bad \xff byte", 40, "bad \uFFFD byte"},
      {"", 40, ""},
      {"exactly ten", 11, "exactly ten"},
      {"exactly ten!", 11, "exactly…"},
      {"cut at the word boundary", 16, "cut at the word…"},
      {"cut at the  word", 14, "cut at the…"},
      {"Averyveryverylongwordwithoutspaces", 11, "Averyveryv…"},
      {"line\nbreak at the cut", 6, "line…"},
      // Characters are what a reader sees: an accent stays with its letter, a family emoji is one.
      {"e\u0301e\u0301e\u0301", 2, "e\u0301…"},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467!!", 2, "\U0001F468\u200D\U0001F469\u200D\U0001F467…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(one_line(c.text, c.most), c.line) << c.text;
  }
}

TEST(Describe, GivesOneLineOfAReadableLengthWhateverTheServiceSent) {
  using zarne_client::Error;
  std::string huge;
  // About 300,000 CRLF-ended lines, far beyond any line length, in the message of an Api error.
  for (int i = 0; i < 300'000; ++i) {
    huge += "Line " + std::to_string(i) + " of the answer\r\n";
  }
  const std::string line = describe(ErrorChain(Error(Error::Api{500, "boom", huge})));
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  std::string spaced;
  // Rebuilds the same text with spaces instead of CRLF, long enough to contain the cut line, so
  // the prefix check below can confirm where the cut fell.
  for (int i = 0; spaced.size() < 2 * line_length; ++i) {
    spaced += "Line " + std::to_string(i) + " of the answer ";
  }
  // The ellipsis marks the cut; it takes three bytes, which the prefix check below strips before
  // adding the space that must follow a whole word.
  ASSERT_TRUE(line.ends_with("…")) << line;
  // Cut after a whole word.
  EXPECT_TRUE(spaced.starts_with(line.substr(0, line.size() - 3) + " ")) << line;
  EXPECT_LE(line.size(), line_length + 2);  // ASCII and the three bytes of "…"

  // A plain message's own line breaks each become one space as well.
  EXPECT_EQ(describe(ErrorChain::message("save the session:\nthe store\nwent away")),
            "save the session: the store went away");
}

}  // namespace
}  // namespace kelozarne::backend
