/*
 * Drives Session against a ServiceDouble that answers the HTTP routes and a MemoryStore that holds
 * the refresh token. The clock is read from an atomic that tests move forward by hand. The fixture
 * builds sessions from a canned sign-in answer, and each test then checks the recorded requests,
 * their order and headers, and the stored secret. The tests cover when call renews the access
 * token and saves the rotated refresh token, and which failures pass on with or without context.
 * They also cover how concurrent calls on copies queue behind one lock, how resume treats the
 * stored item, and how sign-in and sign-out save and delete it.
 */
#include "backend/session.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/bundle.hpp"
#include "backend/describe.hpp"
#include "backend/device_name.hpp"
#include "backend/memory_store.hpp"
#include "backend/spawn.hpp"
#include "zarne_testing/service_double.hpp"

namespace kelozarne::backend {
namespace {

using namespace std::chrono_literals;
using zarne_client::Client;
using zarne_testing::Reply;
using zarne_testing::ServiceDouble;

// The fixed clock reading in milliseconds; every expiry in these tests is an offset from it.
constexpr std::int64_t NOW = 1'750'000'000'000;
const std::string REFRESH = "/api/auth/mobile/refresh";
const std::string LOGIN = "/api/auth/mobile/login";
const std::string LOGOUT = "/api/auth/logout";
const std::string COMPANIES = "/api/companies";

// Used for both sign-in and refresh answers; the session itself expires one day (86,400,000 ms)
// after the access token.
std::string auth_body(const std::string& access, const std::string& refresh, std::int64_t expires_at) {
  return R"({"user":{"id":"u1","email":"ana@example.com","name":"Ana"},"session_id":"s1","access_token":")" +
         access + R"(","access_expires_at":)" + std::to_string(expires_at) + R"(,"refresh_token":")" +
         refresh + R"(","session_expires_at":)" + std::to_string(expires_at + 86'400'000) + "}";
}

// The JSON the session keeps in the store and also sends as the refresh request's body, so one
// helper serves both comparisons.
std::string stored(const std::string& refresh) {
  return R"({"refresh_token":")" + refresh + R"("})";
}

std::string api_error(const std::string& code, const std::string& message) {
  return R"({"code":")" + code + R"(","message":")" + message + R"("})";
}

// nullptr unless the chain was built from a client error.
const zarne_client::Error* client_error(const ErrorChain& error) {
  return error.downcast<zarne_client::Error>();
}

class SessionTest : public testing::Test {
 protected:
  ServiceDouble service;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  // Atomic because the platform's clock lambda may read it on job threads while a test moves it
  // forward.
  std::atomic<std::int64_t> now{NOW};
  // Declared after store and now so that both already exist when platform is built from them;
  // members are initialised in declaration order.
  Platform platform{store, [this] { return now.load(); }};

  // Items are keyed by the bundle id and the double's URL, so each test's double has its own item.
  std::optional<std::string> secret() const { return store->secret(std::string(BUNDLE_ID), service.url()); }
  void put_secret(const std::string& text) { store->put(std::string(BUNDLE_ID), service.url(), text); }

  // A session made from a sign-in answer whose access token expires at `expires_at`.
  Session session_expiring_at(std::int64_t expires_at) {
    // from_auth saves the answer's refresh token, so every session made here starts with refresh-0
    // stored and access-0 in hand.
    auto made = spawn([this, expires_at]() -> Job<Session> {
                  auto auth = zarne_core::from_json<zarne_core::mobile::MobileAuth>(
                      auth_body("access-0", "refresh-0", expires_at));
                  co_return co_await Session::from_auth(service.url(), std::move(*auth), platform);
                }).wait();
    EXPECT_TRUE(made);
    return std::move(*made);
  }
  // ... whose access token has `left_ms` to live.
  Session session_with(std::int64_t left_ms) { return session_expiring_at(NOW + left_ms); }

  // Runs one companies request through call and blocks until its job ends.
  std::expected<std::vector<zarne_core::Company>, ErrorChain> companies(Session session) {
    return spawn(session.call([](Client& client) { return client.companies(); })).wait();
  }

  // Request paths in the order the double received them.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : service.requests()) {
      out.push_back(r.path);
    }
    return out;
  }
};

// --- Session::call ------------------------------------------------------------------------------------

TEST_F(SessionTest, CallRenewsOnlyWhenLessThanAMinuteIsLeft) {
  service.on("POST", REFRESH, Reply{200, auth_body("access-1", "refresh-1", NOW + 3'600'000), {}, {}});
  service.on("GET", COMPANIES, Reply{200, R"([{"id":"c1","name":"Acme","role":"worker"}])", {}, {}});
  struct Case {
    std::int64_t expires_at;
    bool renews;
  };
  // The earliest expiry the service can send is long past, not a time left too large to renew.
  for (const Case c : {Case{NOW + 60'000, false}, Case{NOW + 59'999, true}, Case{NOW - 5'000, true},
                       Case{std::numeric_limits<std::int64_t>::min(), true}}) {
    // The cutoff is 60,000 ms. With exactly 60,000 left the call goes out with access-0. With
    // 59,999 left it first refreshes, sending refresh-0 with no authorization header, then uses
    // access-1 and saves refresh-1.
    auto session = session_expiring_at(c.expires_at);
    const auto before = service.requests().size();

    auto result = companies(session);
    ASSERT_TRUE(result) << c.expires_at;
    EXPECT_EQ(result->size(), 1u);
    const auto all = service.requests();
    // Only this case's requests, since the double keeps those of every earlier case.
    const std::vector<zarne_testing::Recorded> requests(all.begin() + static_cast<std::ptrdiff_t>(before),
                                                        all.end());
    if (c.renews) {
      ASSERT_EQ(requests.size(), 2u) << c.expires_at;
      EXPECT_EQ(requests[0].path, REFRESH);
      EXPECT_EQ(requests[0].body, stored("refresh-0"));
      EXPECT_EQ(requests[0].header("authorization"), std::nullopt);
      EXPECT_EQ(requests[1].path, COMPANIES);
      EXPECT_EQ(requests[1].header("authorization"), "Bearer access-1");
      EXPECT_EQ(secret(), stored("refresh-1"));
    } else {
      ASSERT_EQ(requests.size(), 1u) << c.expires_at;
      EXPECT_EQ(requests[0].path, COMPANIES);
      EXPECT_EQ(requests[0].header("authorization"), "Bearer access-0");
      EXPECT_EQ(secret(), stored("refresh-0"));
    }
  }
}

TEST_F(SessionTest, ARenewalWhoseSaveFailsKeepsTheOldTokensAndFailsTheCall) {
  // The double serves these replies in turn, so the second renewal receives access-2 and
  // refresh-2.
  service.on("POST", REFRESH,
             std::vector<Reply>{Reply{200, auth_body("access-1", "refresh-1", NOW + 3'600'000), {}, {}},
                                Reply{200, auth_body("access-2", "refresh-2", NOW + 3'600'000), {}, {}}});
  service.on("GET", COMPANIES, Reply{200, "[]", {}, {}});
  auto session = session_with(0);

  // The first renewal succeeds at the service, but saving refresh-1 fails.
  store->fail(MemoryStore::Operation::Write, "the keyring is locked");
  auto failed = companies(session);
  ASSERT_FALSE(failed);
  // No context is added, and describe words the store's own error.
  EXPECT_TRUE(failed.error().contexts().empty());
  EXPECT_EQ(describe(failed.error()), "Couldn't use this computer's password storage. the keyring is locked");
  // The companies request is never sent once the save has failed.
  EXPECT_EQ(paths(), (std::vector<std::string>{REFRESH}));
  EXPECT_EQ(secret(), stored("refresh-0"));

  // The tokens did not move on, so the next call renews again with the old refresh token.
  store->heal(MemoryStore::Operation::Write);
  ASSERT_TRUE(companies(session));
  const auto requests = service.requests();
  ASSERT_EQ(paths(), (std::vector<std::string>{REFRESH, REFRESH, COMPANIES}));
  EXPECT_EQ(requests[1].body, stored("refresh-0"));
  EXPECT_EQ(requests[2].header("authorization"), "Bearer access-2");
  EXPECT_EQ(secret(), stored("refresh-2"));
}

TEST_F(SessionTest, AFailedRenewalPassesTheClientErrorOnWithoutContext) {
  service.on("POST", REFRESH, Reply{401, api_error("unauthorized", "Session expired"), {}, {}});
  // Expired one millisecond ago, so the call must renew first.
  auto session = session_with(-1);

  auto failed = companies(session);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().contexts().empty());
  ASSERT_NE(client_error(failed.error()), nullptr);
  // The service's 401 reaches the caller as the client error itself.
  EXPECT_EQ(client_error(failed.error())->status(), 401);
  EXPECT_EQ(paths(), (std::vector<std::string>{REFRESH}));
  EXPECT_EQ(secret(), stored("refresh-0"));  // an ended session leaves the item alone
}

TEST_F(SessionTest, ConcurrentCallsRunOneAfterAnotherInArrivalOrder) {
  service.on("POST", REFRESH, Reply{200, auth_body("access-1", "refresh-1", NOW + 3'600'000), {}, {}});
  constexpr int CALLS = 5;
  for (int i = 0; i < CALLS; ++i) {
    // Call 0 is answered after 200 ms and the rest after 15 ms, which leaves the later calls time
    // to queue behind it.
    service.on("GET", "/api/companies/c" + std::to_string(i) + "/tracking",
               Reply{200, R"({"activity":true,"screenshots":false})", {}, i == 0 ? 200ms : 15ms});
  }
  // Expired: the first call renews, the others must not. The first request is slow, so the other calls
  // are all queued before it ends.
  auto session = session_with(0);

  std::vector<JobHandle<zarne_core::TrackingSettings>> calls;
  for (int i = 0; i < CALLS; ++i) {
    Session copy = session;  // one copy per job, sharing the tokens and their lock
    calls.push_back(
        spawn(copy.call([i](Client& client) { return client.tracking("c" + std::to_string(i)); })));
    // Fix the arrival order: the next call starts only once this one holds or waits for the lock.
    if (i > 0) {
      // Polls for up to 5 s until queued_calls reaches i, the number of calls spawned after the
      // first.
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      while (session.queued_calls() < static_cast<std::size_t>(i) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
      }
      ASSERT_EQ(session.queued_calls(), static_cast<std::size_t>(i));
    } else {
      // The first call's renewal has reached the service, so it already holds the lock when the
      // next call is spawned.
      ASSERT_TRUE(service.wait_for_requests(1, 5s));
    }
  }
  for (auto& call : calls) {
    ASSERT_TRUE(call.wait());
  }

  const auto requests = service.requests();
  // One renewal plus one request per call: only the first call renewed.
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(CALLS + 1));
  EXPECT_EQ(requests[0].path, REFRESH);
  for (int i = 0; i < CALLS; ++i) {
    const auto& r = requests[i + 1];
    EXPECT_EQ(r.path, "/api/companies/c" + std::to_string(i) + "/tracking");
    EXPECT_EQ(r.header("authorization"), "Bearer access-1");
    // Each request arrives only after the one before it was answered, the renewal counting as
    // request 0.
    EXPECT_GE(r.received, requests[i].answered) << "call " << i << " overlapped the one before";
  }
}

// --- Session::resume ----------------------------------------------------------------------------------

std::expected<std::optional<Session>, ErrorChain> resume(const std::string& server,
                                                         const Platform& platform) {
  // The outer expected fails on an error; the inner optional is empty when no session could be
  // resumed.
  return spawn(Session::resume(server, platform)).wait();
}

TEST_F(SessionTest, ResumeWithNothingStoredMakesNoRequestEvenForABadAddress) {
  // No item exists under this address, so resume ends before the address is ever checked.
  auto none = resume("ftp://time.example.com", platform);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  auto also_none = resume(service.url(), platform);
  ASSERT_TRUE(also_none);
  EXPECT_FALSE(also_none->has_value());
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(SessionTest, ResumeRenewsTheStoredTokenAndSavesTheRotatedOne) {
  put_secret(stored("refresh-0"));
  service.on("POST", REFRESH, Reply{200, auth_body("access-1", "refresh-1", NOW + 3'600'000), {}, {}});
  auto resumed = resume(service.url(), platform);
  ASSERT_TRUE(resumed);
  ASSERT_TRUE(resumed->has_value());
  EXPECT_EQ((*resumed)->user().email, "ana@example.com");
  EXPECT_EQ((*resumed)->server(), service.url());
  EXPECT_EQ(service.requests().at(0).body, stored("refresh-0"));
  EXPECT_EQ(secret(), stored("refresh-1"));
}

TEST_F(SessionTest, ResumeRefusedWith401DeletesTheItemOtherFailuresKeepIt) {
  struct Case {
    int status;
    bool kept;
  };
  // Only 401 ends the stored session: the item is deleted and resume reports no session. 403 and
  // 500 fail with the service's message and keep the item.
  for (const Case c : {Case{401, false}, Case{403, true}, Case{500, true}}) {
    // Stored again in each round because a 401 round deletes it.
    put_secret(stored("refresh-0"));
    service.on("POST", REFRESH,
               Reply{c.status, api_error("nope", "Refused " + std::to_string(c.status)), {}, {}});
    auto resumed = resume(service.url(), platform);
    if (c.kept) {
      ASSERT_FALSE(resumed) << c.status;
      ASSERT_NE(client_error(resumed.error()), nullptr);
      EXPECT_EQ(client_error(resumed.error())->status(), c.status);
      EXPECT_EQ(describe(resumed.error()), "Refused " + std::to_string(c.status));
      EXPECT_EQ(secret(), stored("refresh-0")) << c.status;
    } else {
      ASSERT_TRUE(resumed) << c.status;
      EXPECT_FALSE(resumed->has_value());
      EXPECT_EQ(secret(), std::nullopt);
    }
  }
}

TEST_F(SessionTest, ResumeFailuresBeforeAnyRequest) {
  // A stored item with a bad address: the client's own refusal.
  store->put(std::string(BUNDLE_ID), "http://time.example.com", stored("refresh-0"));
  auto bad_address = resume("http://time.example.com", platform);
  ASSERT_FALSE(bad_address);
  EXPECT_EQ(describe(bad_address.error()), "The server address must use HTTPS (HTTP only on this computer).");

  // A secret that is no JSON: the reader's error alone.
  put_secret("not json");
  auto not_json = resume(service.url(), platform);
  ASSERT_FALSE(not_json);
  ASSERT_NE(not_json.error().downcast<zarne_core::JsonError>(), nullptr);
  EXPECT_TRUE(not_json.error().contexts().empty());
  // describe shows the JSON reader's message and nothing more.
  EXPECT_EQ(describe(not_json.error()), not_json.error().downcast<zarne_core::JsonError>()->message());

  // A secret that is JSON of the wrong shape: the reader's error never quotes the token it holds.
  put_secret(R"("refresh-secret-1")");
  auto wrong_shape = resume(service.url(), platform);
  ASSERT_FALSE(wrong_shape);
  EXPECT_EQ(describe(wrong_shape.error()).find("refresh-secret-1"), std::string::npos)
      << describe(wrong_shape.error());
  EXPECT_NE(describe(wrong_shape.error()).find("expected struct Stored"), std::string::npos)
      << describe(wrong_shape.error());

  // The store refusing to open or to read the item.
  store->fail(MemoryStore::Operation::Open, "no such collection");
  auto unopened = resume(service.url(), platform);
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error().contexts(), (std::vector<std::string>{"open the system credential store"}));
  EXPECT_EQ(describe(unopened.error()), "Couldn't use this computer's password storage. no such collection");
  store->heal(MemoryStore::Operation::Open);
  store->fail(MemoryStore::Operation::Read, "the keyring is locked");
  auto refused = resume(service.url(), platform);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().contexts(), (std::vector<std::string>{"read the system credential store"}));
  EXPECT_EQ(describe(refused.error()),
            "Couldn't use this computer's password storage. the keyring is locked");
  // None of these failures reached the service.
  EXPECT_TRUE(service.requests().empty());
}

// --- sign-in and sign-out -----------------------------------------------------------------------------

TEST_F(SessionTest, SignInSavesTheSessionBeforeItExists) {
  service.on("POST", LOGIN, Reply{200, auth_body("access-1", "refresh-1", NOW + 3'600'000), {}, {}});
  // The login answer arrives but cannot be saved, so sign-in fails and no session exists.
  store->fail(MemoryStore::Operation::Write, "no space");
  auto refused = spawn(Session::sign_in(service.url(), "ana@example.com", "pw \"1\"", platform)).wait();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().contexts(),
            (std::vector<std::string>{"save the session to the system credential store"}));
  EXPECT_EQ(secret(), std::nullopt);

  store->heal(MemoryStore::Operation::Write);
  auto session = spawn(Session::sign_in(service.url(), "ana@example.com", "pw \"1\"", platform)).wait();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->user().name, "Ana");
  EXPECT_EQ(secret(), stored("refresh-1"));
  // Index 1 is the second login; the first was answered, but its save failed.
  const auto login = service.requests().at(1);
  // The quotes in the password arrive escaped in the JSON body, and the device name sent is
  // device_name() as read with no path given.
  EXPECT_EQ(login.body, R"({"email":"ana@example.com","password":"pw \"1\"","device_name":")" +
                            device_name() + R"(","platform":"macos"})");
}

TEST_F(SessionTest, SignOutDeletesTheItemWhateverTheLogoutSays) {
  // A 500 with a plain-text body from logout.
  service.on("POST", LOGOUT, Reply{500, "down", {{"Content-Type", "text/plain"}}, {}});
  auto session = session_with(3'600'000);
  // Sign-out succeeds despite the 500, having sent access-0 because an hour remains.
  ASSERT_TRUE(spawn(session.sign_out()).wait());
  EXPECT_EQ(secret(), std::nullopt);
  EXPECT_EQ(service.requests().at(0).header("authorization"), "Bearer access-0");

  // Nothing left to delete is fine too; another refusal is the store's error alone.
  auto nothing_stored = session_with(3'600'000);
  // The item is already gone before sign-out, and deleting nothing still succeeds.
  store->remove(std::string(BUNDLE_ID), service.url());
  ASSERT_TRUE(spawn(nothing_stored.sign_out()).wait());
  auto refused = session_with(3'600'000);
  // A refused delete fails sign-out with the store's error and no context.
  store->fail(MemoryStore::Operation::Remove, "permission denied");
  auto failed = spawn(refused.sign_out()).wait();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().contexts().empty());
  EXPECT_NE(failed.error().downcast<CredentialStoreError>(), nullptr);
}

TEST_F(SessionTest, NoCopyRenewsSavesOrSendsAfterSignOut) {
  service.on("POST", REFRESH, Reply{200, auth_body("access-1", "refresh-1", NOW + 3'600'000), {}, {}});
  service.on("POST", LOGOUT, Reply{204, "", {}, {}});
  service.on("GET", COMPANIES, Reply{200, "[]", {}, {}});
  // Close enough to expiry that any call would renew first.
  auto session = session_with(30'000);
  // A copy shares the tokens with the session, so signing out one ends both.
  const Session copy = session;
  ASSERT_TRUE(spawn(session.sign_out()).wait());
  // Thirty seconds left is under the minute, so sign-out renews first and then logs out with
  // access-1.
  EXPECT_EQ(paths(), (std::vector<std::string>{REFRESH, LOGOUT}));
  EXPECT_EQ(service.requests().at(1).header("authorization"), "Bearer access-1");
  EXPECT_EQ(secret(), std::nullopt);

  // An hour later the copy would need to renew, yet it sends nothing and fails with SessionEnded.
  now += 3'600'000;
  auto late = companies(copy);
  ASSERT_FALSE(late);
  EXPECT_NE(late.error().downcast<SessionEnded>(), nullptr);
  EXPECT_EQ(late.error().text(), "the session has been signed out");
  EXPECT_EQ(service.requests().size(), 2u);
  EXPECT_EQ(secret(), std::nullopt);
}

TEST_F(SessionTest, ARenewalDuringSignOutNeverTouchesTheItemOfALaterSignIn) {
  // The token is expired, so the logout renews first; while that renewal is on its way the worker
  // signs in again and the new session saves its item.
  service.on("POST", REFRESH, [this](const zarne_testing::Recorded&) {
    // A later sign-in saves its own item while this renewal is still on its way.
    put_secret(stored("refresh-of-the-next-sign-in"));
    return Reply{200, auth_body("access-1", "refresh-1", NOW + 3'600'000), {}, {}};
  });
  service.on("POST", LOGOUT, Reply{204, "", {}, {}});
  auto session = session_with(0);
  ASSERT_TRUE(spawn(session.sign_out()).wait());
  EXPECT_EQ(paths(), (std::vector<std::string>{REFRESH, LOGOUT}));
  EXPECT_EQ(service.requests().at(1).header("authorization"), "Bearer access-1");
  // The renewal's refresh-1 was not saved over the newer item, and sign-out did not delete that
  // item.
  EXPECT_EQ(secret(), stored("refresh-of-the-next-sign-in"));
}

TEST_F(SessionTest, SignOutLeavesTheItemOfASessionSignedInSince) {
  service.on("POST", LOGOUT, Reply{204, "", {}, {}});
  auto session = session_with(3'600'000);
  // A newer item replaces refresh-0 before sign-out, and sign-out leaves that item in place.
  put_secret(stored("refresh-of-the-next-sign-in"));
  ASSERT_TRUE(spawn(session.sign_out()).wait());
  EXPECT_EQ(secret(), stored("refresh-of-the-next-sign-in"));
}

}  // namespace
}  // namespace kelozarne::backend
