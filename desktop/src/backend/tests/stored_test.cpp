/*
 * Checks that Stored writes to JSON as a single refresh_token key with its quotes escaped. Reading
 * accepts extra fields and an array form. Missing, duplicate or wrong-typed input yields an error
 * text giving its position and never the secret's own string.
 */
#include "backend/stored.hpp"

#include <gtest/gtest.h>

#include "backend/describe.hpp"

namespace kelozarne::backend {
namespace {

TEST(Stored, WritesOneKeyAndReadsByTheRecordRules) {
  EXPECT_EQ(zarne_core::to_json(Stored{"r\"1"}), R"({"refresh_token":"r\"1"})");

  struct Case {
    const char* secret;
    const char* token_or_error;
  };
  const Case cases[] = {
      {R"({"refresh_token":"r1"})", "r1"},
      {R"({"session_id":"s","refresh_token":"r1","extra":{"a":[1]}})", "r1"},
      {R"(["r1"])", "r1"},
      {R"({})", "missing field `refresh_token` at line 1 column 2"},
      {R"({"refresh_token":"a","refresh_token":"b"})", "duplicate field `refresh_token` at line 1 column 36"},
      // The secret's own strings never reach the error text.
      {R"("r1")", "invalid type: string (withheld), expected struct Stored at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto read = zarne_core::from_json<Stored>(c.secret);
    // A failed read is wrapped in an ErrorChain so that the expected text is what describe makes
    // of it.
    const std::string got = read ? read->refresh_token : describe(ErrorChain(read.error()));
    EXPECT_EQ(got, c.token_or_error) << c.secret;
  }
}

}  // namespace
}  // namespace kelozarne::backend
