/*
 * Exercises SecretServiceStore against the session's real Secret Service over D-Bus, and checks
 * its items with the secret-tool command so that what it stores matches what other tools find. The
 * first test takes one item through a missing read, a write, an overwrite, a remove and a second
 * remove. The second test runs sign-in, resume and sign-out against a local service double and
 * follows the stored token through each step. The third points the bus address at a path that does
 * not exist, inside a child process, and expects the described failure to carry the store prefix
 * and a cause.
 */
#include "backend/secret_service_store.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "backend/bundle.hpp"
#include "backend/describe.hpp"
#include "backend/session.hpp"
#include "backend/spawn.hpp"
#include "zarne_testing/service_double.hpp"

namespace kelozarne::backend {
namespace {

// Returns the command's standard output; if popen fails the result is an empty string, the same as
// a lookup that finds nothing. The unique_ptr closes the pipe with pclose on every path out.
std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::array<char, 256> buffer{};
  // fgets reads at most 255 characters per pass and stops after a newline, so longer or multi-line
  // output is appended piece by piece in order.
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
    out += buffer.data();
  }
  return out;
}

TEST(SecretServiceStore, WritesReadsBackAndDeletesAnItemOtherToolsFind) {
  auto store = std::make_shared<SecretServiceStore>();
  const std::string account = "https://time.example.com";
  auto item = store->open(std::string(BUNDLE_ID), account);
  ASSERT_TRUE(item);

  auto nothing = item->read();
  ASSERT_FALSE(nothing);
  // A missing item is an error with no_item set, not an empty value.
  EXPECT_TRUE(nothing.error().no_item());

  const std::string secret = R"({"refresh_token":"r-1"})";
  ASSERT_TRUE(item->write(secret));
  EXPECT_EQ(item->read(), secret);
  // secret-tool finds the item by its service and account attributes, so the store must label the
  // item with exactly those two names.
  EXPECT_EQ(run("secret-tool lookup service " + std::string(BUNDLE_ID) + " account " + account), secret);

  // Writing again replaces the secret rather than adding a second item.
  ASSERT_TRUE(item->write(R"({"refresh_token":"r-2"})"));
  EXPECT_EQ(item->read(), R"({"refresh_token":"r-2"})");
  // Another account is another item.
  auto other = store->open(std::string(BUNDLE_ID), "http://localhost:8080");
  // Same service, different account: no item yet.
  EXPECT_TRUE(other->read().error().no_item());

  ASSERT_TRUE(item->remove());
  EXPECT_TRUE(item->read().error().no_item());
  // A second remove fails with no_item, so a caller can tell an item already gone from a store
  // that refused.
  auto again = item->remove();
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().no_item());
}

// The whole road on the real store: sign-in saves the token, resume finds and rotates it, sign-out
// deletes it, each store call made from the blocking pool.
TEST(SecretServiceStore, KeepsTheSessionFromSignInToSignOut) {
  zarne_testing::ServiceDouble service;
  // A sign-in answer in which only the refresh token varies, with expiry times far in the future.
  const auto auth = [](const std::string& refresh) {
    return zarne_testing::Reply{200,
                                R"({"user":{"id":"u1","email":"a@example.com","name":"A"},"session_id":"s",)"
                                R"("access_token":"a","access_expires_at":9000000000000,"refresh_token":")" +
                                    refresh + R"(","session_expires_at":9000000000000})",
                                {},
                                {}};
  };
  service.on("POST", "/api/auth/mobile/login", auth("r-login"));
  service.on("POST", "/api/auth/mobile/refresh", auth("r-rotated"));
  service.on("POST", "/api/auth/logout", zarne_testing::Reply{204, "", {}, {}});
  const std::string lookup =
      "secret-tool lookup service " + std::string(BUNDLE_ID) + " account " + service.url();

  ASSERT_TRUE(spawn(Session::sign_in(service.url(), "a@example.com", "pw")).wait());
  EXPECT_EQ(run(lookup), R"({"refresh_token":"r-login"})");

  // Resume renews with the stored token, so the refresh route's rotated token replaces the one
  // saved at sign-in.
  auto resumed = spawn(Session::resume(service.url())).wait();
  ASSERT_TRUE(resumed && resumed->has_value());
  EXPECT_EQ(run(lookup), R"({"refresh_token":"r-rotated"})");

  ASSERT_TRUE(spawn((*resumed)->sign_out()).wait());
  // After sign-out the lookup finds nothing and prints nothing.
  EXPECT_EQ(run(lookup), "");
}

TEST(SecretServiceStore, WithoutASecretServiceTheFailureCarriesThePlatformsCause) {
  // The threadsafe style starts the child by re-running the test binary instead of forking a
  // process that may already have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A child process, so the bus this one may already have connected to stays out of the way.
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelozarne-bus", 1);
        auto store = std::make_shared<SecretServiceStore>();
        auto read = store->open(std::string(BUNDLE_ID), "https://time.example.com")->read();
        const bool failed = !read && !read.error().no_item() && !read.error().cause.empty();
        if (failed) {
          // The same context the session adds when a read fails, so the expected line checks that
          // describe drops it behind the store prefix.
          const auto line = describe(ErrorChain(read.error()).context("read the system credential store"));
          std::fprintf(stderr, "%s\n", line.c_str());
        }
        std::exit(failed ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^Couldn't use this computer's password storage\\. .+");
}

}  // namespace
}  // namespace kelozarne::backend
