#include "backend/error_chain.hpp"

#include <gtest/gtest.h>

#include "backend/describe.hpp"

namespace kelozarne::backend {
namespace {

TEST(ErrorChain, ContextsReadOutermostFirstAndDoNotHideTheInnermostKind) {
  ErrorChain error = CaptureError{"no such window"};
  error.context("capture a screen");
  std::move(error).context("take the screenshot");

  EXPECT_EQ(error.text(), "take the screenshot: capture a screen: no such window");
  EXPECT_EQ(error.root_cause(), "no such window");
  ASSERT_NE(error.downcast<CaptureError>(), nullptr);
  EXPECT_EQ(error.downcast<CaptureError>()->text, "no such window");
  EXPECT_EQ(error.downcast<EncodingError>(), nullptr);
  EXPECT_EQ(error.downcast<CredentialStoreError>(), nullptr);
}

TEST(ErrorChain, ClientErrorsKeepTheirVariantAndStatusAndShowTheirSourceInTheChain) {
  using zarne_client::Error;
  ErrorChain api = Error(Error::Api{401, "unauthorized", "Session expired"});
  ASSERT_NE(api.downcast<Error>(), nullptr);
  EXPECT_EQ(api.downcast<Error>()->status(), 401);
  EXPECT_EQ(api.text(), "unauthorized: Session expired");

  ErrorChain http = Error(Error::Http{Error::Http::Kind::request, "Couldn't connect to server"});
  std::move(http).context("upload");
  EXPECT_TRUE(http.downcast<Error>()->is<Error::Http>());
  EXPECT_EQ(http.text(),
            "upload: HTTP request failed: Couldn't connect to server: Couldn't connect to server");
  EXPECT_EQ(http.root_cause(), "Couldn't connect to server");
}

TEST(ErrorChain, ContextWrapsOnlyAFailingResult) {
  std::expected<int, EncodingError> ok = 7;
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
  EXPECT_NE(twice.error().downcast<EncodingError>(), nullptr);
}

struct DescribeCase {
  const char* name;
  ErrorChain error;
  std::string line;
};

TEST(Describe, FollowsTheFirstMatchingRule) {
  using zarne_client::Error;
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

}  // namespace
}  // namespace kelozarne::backend
