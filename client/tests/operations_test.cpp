// Every operation against the service double over loopback: what goes on the wire and what comes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "run.hpp"
#include "zarne_client/client.hpp"
#include "zarne_testing/service_double.hpp"

namespace zarne_client {
namespace {

using namespace std::chrono_literals;
using namespace zarne_core;
using testing::run;
using zarne_testing::Reply;
using zarne_testing::ServiceDouble;

// auth_json and auth describe the same record, so a decode that drops or misplaces a field fails
// the comparison; session_json and session pair the same way.
constexpr std::string_view auth_json =
    R"({"user":{"id":"u1","email":"a@b.c","name":"Ann"},"session_id":"sid","access_token":"acc",)"
    R"("access_expires_at":10,"refresh_token":"ref2","session_expires_at":20})";
const mobile::MobileAuth auth{User{"u1", "a@b.c", "Ann", false}, "sid", "acc", 10, "ref2", 20};
constexpr std::string_view session_json = R"({"id":"s1","company_id":"c1","user_id":"u1","started_at":5})";
const TimeSession session{"s1", "c1", "u1", 5, std::nullopt};
// The length, 15, is given so the embedded NULs survive; the upload case checks these bytes leave
// unchanged as the request body.
const std::string jpeg_bytes("\xff\xd8\xff\xe0\0\x10JFIF\0\r\n\xff\xd9", 15);

// Reduces a result to "ok", "a different record" or the error's debug form, so a failing EXPECT_EQ
// prints what actually came back.
template <class T>
std::string outcome(const std::expected<T, Error>& result, const T& expected) {
  if (!result) {
    return result.error().debug();
  }
  return *result == expected ? "ok" : "a different record";
}

// For operations that return no record: only success or the error matters.
std::string outcome(const std::expected<void, Error>& result) {
  return result ? "ok" : result.error().debug();
}

// One operation's expected request and canned reply. with_token chooses whether the Client carries
// "t0k", and call runs the operation and returns "ok" when it matched.
struct OperationCase {
  std::string name;
  bool with_token;
  std::string method;
  std::string path;
  std::string query;
  std::string content_type;  // empty: no Content-Type
  std::string body;
  Reply reply;
  std::function<asio::awaitable<std::string>(Client)> call;
};

std::vector<OperationCase> operation_cases() {
  return {
      {"mobile_login", false, "POST", "/api/auth/mobile/login", "", "application/json",
       R"({"email":"a@b.c","password":"p\"w","device_name":"Box desktop","platform":"macos"})",
       Reply{200, std::string(auth_json), {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         // The quote in the password checks JSON escaping: the expected body holds it as p\"w.
         const mobile::MobileLogin login{"a@b.c", "p\"w", "Box desktop", mobile::MobilePlatform::Macos};
         co_return outcome(co_await c.mobile_login(login), auth);
       }},
      {"mobile_refresh", false, "POST", "/api/auth/mobile/refresh", "", "application/json",
       R"({"refresh_token":"ref1"})", Reply{200, std::string(auth_json), {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         co_return outcome(co_await c.mobile_refresh("ref1"), auth);
       }},
      {"logout", true, "POST", "/api/auth/logout", "", "", "", Reply{204, "", {}, {}},
       [](Client c) -> asio::awaitable<std::string> { co_return outcome(co_await c.logout()); }},
      {"companies", true, "GET", "/api/companies", "", "", "",
       Reply{
           200, R"([{"id":"c2","name":"B","role":"worker"},{"id":"c1","name":"A","role":"owner"}])", {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         const std::vector<Company> expected{{"c2", "B", Role::Worker}, {"c1", "A", Role::Owner}};
         co_return outcome(co_await c.companies(), expected);
       }},
      {"active_session none", true, "GET", "/api/me/active-session", "", "", "", Reply{200, "null", {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         co_return outcome(co_await c.active_session(), std::optional<ActiveSession>());
       }},
      {"active_session", true, "GET", "/api/me/active-session", "", "", "",
       Reply{200, R"({"session":)" + std::string(session_json) + R"(,"company_name":"A"})", {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         const std::optional<ActiveSession> expected(ActiveSession{session, "A"});
         co_return outcome(co_await c.active_session(), expected);
       }},
      {"work_day", true, "GET", "/api/companies/c1/day", "from=-1&to=86400000&user_id=a+b%26c", "", "",
       Reply{200,
             R"({"company_id":"c1","user_id":"u1","from":0,"to":1,"as_of":1,"worked_ms":2,"break_ms":3,)"
             R"("sessions":[],"breaks":[]})",
             {},
             {}},
       [](Client c) -> asio::awaitable<std::string> {
         // Encodes to from=-1&to=86400000&user_id=a+b%26c: the space becomes "+" and the "&"
         // becomes "%26", so the user id stays one parameter.
         const WorkDayQuery query{-1, 86400000, "a b&c"};
         const WorkDay expected{"c1", "u1", 0, 1, 1, 2, 3, {}, {}};
         co_return outcome(co_await c.work_day("c1", query), expected);
       }},
      {"tracking", true, "GET", "/api/companies/c1/tracking", "", "", "",
       Reply{200, R"({"activity":true,"screenshots":true,"idle_minutes":5})", {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         const TrackingSettings expected{true, true, 5};
         co_return outcome(co_await c.tracking("c1"), expected);
       }},
      {"clock_in", true, "POST", "/api/companies/c1/clock-in", "", "application/json",
       R"({"request_id":"r-1"})", Reply{201, std::string(session_json), {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         const ClockIn body{"r-1"};
         co_return outcome(co_await c.clock_in("c1", body), session);
       }},
      {"clock_out", true, "POST", "/api/companies/c1/sessions/s1/clock-out", "", "application/json", "null",
       Reply{200, std::string(session_json), {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         // With no body of its own, clock_out still sends JSON, and the expected body is "null".
         co_return outcome(co_await c.clock_out("c1", "s1"), session);
       }},
      {"report_activity", true, "POST", "/api/companies/c1/activity", "", "application/json",
       R"({"block_at":600000,"active_seconds":30,"tracked_seconds":60})",
       Reply{201, "anything at all", {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         // The reply body "anything at all" is not JSON, yet the result is "ok": this operation
         // looks only at the status.
         const ActivityReport report{600000, 30, 60};
         co_return outcome(co_await c.report_activity("c1", report));
       }},
      {"upload_screenshot", true, "POST", "/api/companies/c1/activity/screenshots",
       "taken_at=5&request_id=u-1", "application/octet-stream", jpeg_bytes,
       Reply{201, R"({"id":"shot","taken_at":5})", {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         const UploadScreenshot query{5, "u-1"};
         // The upload goes out as application/octet-stream with its metadata in the query,
         // taken_at=5&request_id=u-1.
         std::vector<std::uint8_t> jpeg(jpeg_bytes.begin(), jpeg_bytes.end());
         const ScreenshotRef expected{"shot", 5};
         co_return outcome(co_await c.upload_screenshot("c1", query, std::move(jpeg)), expected);
       }},
      {"remove_time", true, "POST", "/api/companies/c1/time/remove", "", "application/json",
       R"({"from":1,"to":2})", Reply{200, "{}", {}, {}},
       [](Client c) -> asio::awaitable<std::string> {
         const RemoveTime body{1, 2};
         co_return outcome(co_await c.remove_time("c1", body));
       }},
  };
}

// Each case gets a fresh double, so exactly one request is recorded. The trailing "/" on the URL
// exercises the base's slash being dropped before paths are joined.
TEST(Operations, SendExactlyTheirRequestAndReadTheirAnswer) {
  for (const auto& c : operation_cases()) {
    SCOPED_TRACE(c.name);
    ServiceDouble service;
    service.on(c.method, c.path, c.reply);
    auto client =
        Client::create(service.url() + "/", c.with_token ? std::optional<std::string>("t0k") : std::nullopt);
    ASSERT_TRUE(client);
    EXPECT_EQ(run(c.call(*client)), "ok");

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.query, c.query);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.header("authorization"),
              c.with_token ? std::optional<std::string>("Bearer t0k") : std::nullopt);
    // An absent Content-Type compares as the empty string, matching the cases that expect none.
    EXPECT_EQ(r.header("content-type").value_or(""), c.content_type);
    // Nothing of the program's own: no Accept, User-Agent, Expect or encoding headers.
    std::set<std::string> names;
    // Header names are collected as the double records them and compared with the lower-case
    // expected set.
    for (const auto& [name, value] : r.headers) {
      names.insert(name);
    }
    // Host is always present. Content-Length comes with every POST, the empty-bodied logout
    // included, and nothing else may appear.
    std::set<std::string> expected{"host"};
    if (c.method == "POST") {
      expected.insert("content-length");
    }
    if (!c.content_type.empty()) {
      expected.insert("content-type");
    }
    if (c.with_token) {
      expected.insert("authorization");
    }
    EXPECT_EQ(names, expected);
  }
}

// Each reply is served to a record operation (tracking) and to a status-only one (report_activity)
// to show how a status and body become a result for each.
TEST(Operations, StatusesBecomeRecordsOrErrors) {
  struct Case {
    Reply reply;
    std::string record_op;  // tracking
    std::string status_op;  // report_activity
  };
  // Lacks idle_minutes yet decodes "ok", so that field may be absent.
  const std::string settings = R"({"activity":false,"screenshots":false})";
  const auto api = [](int status, std::string code, std::string message) {
    return Error(Error::Api{std::uint16_t(status), std::move(code), std::move(message)}).debug();
  };
  // 204 and "{}" fail only the record decode. 3xx is never followed and becomes an http_error Api
  // error. A JSON refusal with both code and message yields them, extra fields ignored. One with
  // only a code, or a plain-text body, falls back to "Server returned HTTP n".
  const Case cases[] = {
      {{200, settings, {}, {}}, "ok", "ok"},
      {{201, settings, {}, {}}, "ok", "ok"},
      {{204, "", {}, {}}, "decode", "ok"},
      {{200, "{}", {}, {}}, "decode", "ok"},
      {{200, "<html>", {{"Content-Type", "text/html"}}, {}}, "decode", "ok"},
      {{302, "", {{"Location", "/api/companies"}}, {}},
       api(302, "http_error", "Server returned HTTP 302"),
       api(302, "http_error", "Server returned HTTP 302")},
      {{401, R"({"code":"unauthorized","message":"Session expired."})", {}, {}},
       api(401, "unauthorized", "Session expired."),
       api(401, "unauthorized", "Session expired.")},
      {{500, R"({"message":"m","code":"boom","extra":[1]})", {}, {}},
       api(500, "boom", "m"),
       api(500, "boom", "m")},
      {{500, "Internal Server Error", {{"Content-Type", "text/plain"}}, {}},
       api(500, "http_error", "Server returned HTTP 500"),
       api(500, "http_error", "Server returned HTTP 500")},
      {{409, R"({"code":"conflict"})", {}, {}},
       api(409, "http_error", "Server returned HTTP 409"),
       api(409, "http_error", "Server returned HTTP 409")},
      {{300, "", {}, {}},
       api(300, "http_error", "Server returned HTTP 300"),
       api(300, "http_error", "Server returned HTTP 300")},
  };
  // Any decode-kind Http error becomes "decode", so the cases need not match the decoder's
  // wording.
  const auto summary = [](const auto& result) -> std::string {
    if (result) {
      return "ok";
    }
    // The template keyword is needed because result's type depends on the lambda's auto parameter.
    const auto* http = result.error().template get<Error::Http>();
    return http && http->kind == Error::Http::Kind::decode ? "decode" : result.error().debug();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.status);
    ServiceDouble service;
    service.on("GET", "/api/companies/c1/tracking", c.reply);
    service.on("POST", "/api/companies/c1/activity", c.reply);
    auto client = Client::create(service.url(), "t0k");
    ASSERT_TRUE(client);
    EXPECT_EQ(summary(run(client->tracking("c1"))), c.record_op);
    EXPECT_EQ(summary(run(client->report_activity("c1", {0, 0, 0}))), c.status_op);
    // One request per operation; a followed redirect would have added a third.
    EXPECT_EQ(service.requests().size(), 2u) << "a redirect was followed";
  }
}

// The body is read up to max_body and no further: a longer success answer is an error that says so, and a
// longer refusal still counts by its status.
TEST(Operations, AnAnswerBodyIsReadUpToTheLimit) {
  // Pads with trailing spaces to an exact byte count; the JSON still decodes, so only the size
  // decides the outcome.
  const auto padded = [](std::string json, std::size_t size) {
    return json + std::string(size - json.size(), ' ');
  };
  const std::string long_message = R"({"code":"boom","message":")" + std::string(max_body, 'x') + R"("})";
  struct Case {
    Reply reply;
    std::string result;
  };
  // Exactly max_body bytes is read; one more byte is a request-kind error whose text gives
  // max_body >> 20, here 4. A refusal longer than max_body has its body dropped, so it falls back
  // to the generic http_error for its status.
  const Case cases[] = {
      {{200, padded("[]", max_body), {}, {}}, "ok"},
      {{200, padded("[]", max_body + 1), {}, {}},
       Error(Error::Http{Error::Http::Kind::request,
                         "the answer's body is larger than the 4 MiB the client reads"})
           .debug()},
      {{500, long_message, {}, {}}, Error(Error::Api{500, "http_error", "Server returned HTTP 500"}).debug()},
      {{401, long_message, {}, {}}, Error(Error::Api{401, "http_error", "Server returned HTTP 401"}).debug()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.status);
    ServiceDouble service;
    service.on("GET", "/api/companies", c.reply);
    auto client = Client::create(service.url(), "t0k");
    ASSERT_TRUE(client);
    // Cut, so that a failure does not print megabytes.
    EXPECT_EQ(outcome(run(client->companies()), std::vector<Company>{}).substr(0, 200), c.result);
  }
}

TEST(Operations, IdentifiersStayOnePathSegment) {
  // "%41" becomes "%2541", so already-encoded input is encoded again rather than passed through.
  // ".." and "." are encoded whole while "a..b" is not, and each UTF-8 byte of "ü" is encoded on
  // its own.
  const std::pair<std::string, std::string> ids[] = {
      {"c1", "c1"},     {"Az09-._~!$&'()*+,;=:@", "Az09-._~!$&'()*+,;=:@"},
      {"a/b", "a%2Fb"}, {"x?y#z%41", "x%3Fy%23z%2541"},
      {"..", "%2E%2E"}, {".", "%2E"},
      {"a..b", "a..b"}, {"s p\xc3\xbc\"<>", "s%20p%C3%BC%22%3C%3E"},
  };
  ServiceDouble service;
  auto client = Client::create(service.url(), "t0k");
  ASSERT_TRUE(client);
  for (const auto& [id, segment] : ids) {
    // The same id stands for company and session; the result is not checked, only the path the
    // double records.
    run(client->clock_out(id, id));
  }
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), std::size(ids));
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(requests[i].path,
              "/api/companies/" + ids[i].second + "/sessions/" + ids[i].second + "/clock-out");
    EXPECT_EQ(requests[i].query, "");
  }
}

TEST(Operations, ALineBreakInTheTokenNeverReachesTheWire) {
  ServiceDouble service;
  // The token's CR LF would start a new header line if sent.
  auto client = Client::create(service.url(), "t0k\r\nX-Injected: 1");
  ASSERT_TRUE(client);
  // Refused while the request is built, so the double records nothing and the error text does not
  // echo the token.
  const auto result = run(client->companies());
  ASSERT_FALSE(result);
  ASSERT_TRUE(result.error().is<Error::Http>());
  EXPECT_EQ(result.error().text().find("t0k"), std::string::npos);
  EXPECT_TRUE(service.requests().empty());
}

TEST(Operations, ABodyThatDoesNotDecodeKeepsItsStringsOutOfTheText) {
  ServiceDouble service;
  // A JSON string where an object is expected; column 14 is the end of its 14 bytes, and the error
  // text withholds the string itself.
  service.on("POST", "/api/auth/mobile/refresh", Reply{200, R"("secret-token")", {}, {}});
  auto client = Client::create(service.url(), std::nullopt);
  ASSERT_TRUE(client);
  const auto result = run(client->mobile_refresh("ref1"));
  ASSERT_FALSE(result);
  EXPECT_EQ(
      result.error().text(),
      "HTTP request failed: error decoding response body: invalid type: string (withheld), expected struct "
      "MobileAuth at line 1 column 14");
}

TEST(Operations, AnUnansweredRequestEndsAtTheDeadline) {
  ServiceDouble service;
  // The reply is held back 5 s while the client's deadline is 300 ms; the 4 s bound shows the
  // client did not wait out the delay.
  service.on("GET", "/api/companies", Reply{200, "[]", {}, 5s});
  auto client = Client::create(service.url(), "t0k", 300ms);
  ASSERT_TRUE(client);
  const auto started = std::chrono::steady_clock::now();
  const auto result = run(client->companies());
  ASSERT_FALSE(result);
  ASSERT_TRUE(result.error().is<Error::Http>());
  EXPECT_EQ(result.error().get<Error::Http>()->kind, Error::Http::Kind::timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

TEST(Operations, ARefusedConnectionIsAnHttpError) {
  std::string url;
  {
    // The double goes out of scope before the client connects, so the URL is left with no service
    // behind it.
    ServiceDouble gone;
    url = gone.url();
  }
  auto client = Client::create(url, std::nullopt);
  ASSERT_TRUE(client);
  // The failure must be request-kind, not timeout, and its text starts with the Http prefix.
  const auto result = run(client->logout());
  ASSERT_FALSE(result);
  ASSERT_TRUE(result.error().is<Error::Http>());
  EXPECT_EQ(result.error().get<Error::Http>()->kind, Error::Http::Kind::request);
  EXPECT_TRUE(result.error().text().starts_with("HTTP request failed: ")) << result.error().text();
}

TEST(Operations, AnExchangeNeverHoldsTheAwaitingThread) {
  ServiceDouble service;
  // The answer is held back 600 ms while a 50 ms timer runs on the same single-threaded context.
  service.on("GET", "/api/companies", Reply{200, "[]", {}, 600ms});
  auto client = Client::create(service.url(), "t0k");
  ASSERT_TRUE(client);

  asio::io_context io;  // one thread: a blocked exchange would hold the timer back
  std::chrono::steady_clock::time_point answered, ticked;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        const auto result = co_await client->companies();
        EXPECT_TRUE(result);
        answered = std::chrono::steady_clock::now();
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(io, 50ms);
        co_await timer.async_wait(asio::use_awaitable);
        ticked = std::chrono::steady_clock::now();
      },
      asio::detached);
  io.run();
  // The timer fired first, so the pending exchange left the only thread free to run other
  // handlers.
  EXPECT_LT(ticked, answered);
}

}  // namespace
}  // namespace zarne_client
