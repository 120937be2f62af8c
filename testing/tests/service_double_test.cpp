/*
 * Exercises a local HTTP double that answers scripted routes. Each test scripts replies by method
 * and path with `on`, then calls it over loopback with cpp-httplib. The tests check that scripted
 * replies are used in order, that unknown routes get a fixed 404, and that raw requests are
 * recorded. They also cover computed replies, shutdown during a delayed reply, and HTTPS with a
 * generated certificate.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "zarne_testing/service_double.hpp"

namespace zarne_testing {
namespace {

using namespace std::chrono_literals;

httplib::Client client_for(const ServiceDouble& service) {
  httplib::Client client("127.0.0.1", service.port());
  // The 5 s read timeout makes a reply that never comes fail the test instead of hanging it.
  client.set_read_timeout(5s);
  return client;
}

TEST(ServiceDouble, AnswersScriptedRepliesInOrderAndRepeatsTheLast) {
  ServiceDouble service;
  // The third POST also gets 500: once the script runs out, its last reply repeats. The first
  // reply names no Content-Type, yet application/json is expected, so the double supplies that
  // default.
  service.on("POST", "/api/x", {Reply{201, R"({"a":1})", {}, {}}, Reply{500, "boom", {{"Content-Type", "text/plain"}}, {}}});
  auto client = client_for(service);

  auto first = client.Post("/api/x", "", "application/json");
  auto second = client.Post("/api/x", "", "application/json");
  auto third = client.Post("/api/x", "", "application/json");
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->status, 201);
  EXPECT_EQ(first->body, R"({"a":1})");
  EXPECT_EQ(first->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(second->status, 500);
  EXPECT_EQ(second->get_header_value("Content-Type"), "text/plain");
  EXPECT_EQ(third->status, 500);
}

TEST(ServiceDouble, UnscriptedRouteIsNotFoundAndMethodsAreSeparateRoutes) {
  ServiceDouble service;
  service.on("GET", "/api/companies", Reply{200, "[]", {}, {}});
  auto client = client_for(service);
  // Only GET is scripted, so a POST to the same path falls through to the not-found answer.
  auto post = client.Post("/api/companies", "", "application/json");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 404);
  EXPECT_EQ(post->body, R"({"code":"not_found","message":"no scripted answer"})");
}

TEST(ServiceDouble, RecordsTheRawRequest) {
  ServiceDouble service;
  service.on("POST", "/api/companies/a%2Fb/activity", Reply{204, "", {}, {}});
  auto client = client_for(service);
  httplib::Headers headers{{"Authorization", "Bearer t0k"}};
  // The encoded slash and the query stay undecoded in the record, as the checks on path and query
  // show.
  auto res = client.Post("/api/companies/a%2Fb/activity?from=1&to=a%20b", headers, "null", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 204);

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/companies/a%2Fb/activity");
  EXPECT_EQ(r.query, "from=1&to=a%20b");
  EXPECT_EQ(r.body, "null");
  // Header lookup ignores case.
  EXPECT_EQ(r.header("authorization"), "Bearer t0k");
  EXPECT_EQ(r.header("CONTENT-TYPE"), "application/json");
  EXPECT_FALSE(r.header("remote_addr").has_value());
  EXPECT_LE(r.received, r.answered);
}

TEST(ServiceDouble, ComputedAnswersSeeTheRequest) {
  ServiceDouble service;
  service.on("GET", "/echo", [](const Recorded& r) { return Reply{200, r.query, {{"Content-Type", "text/plain"}}, {}}; });
  auto client = client_for(service);
  auto res = client.Get("/echo?q=1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "q=1");
}

TEST(ServiceDouble, StoppingCutsADelayedAnswerShort) {
  const auto started = std::chrono::steady_clock::now();
  std::future<void> pending;
  {
    ServiceDouble service;
    // The 60 s delay is far longer than the 30 s limit checked below.
    service.on("GET", "/slow", Reply{200, "{}", {}, 60s});
    pending = std::async(std::launch::async, [port = service.port()] {
      httplib::Client client("127.0.0.1", port);
      // The 90 s read timeout outlasts the delay, so only the double's shutdown can end this call
      // early.
      client.set_read_timeout(90s);
      (void)client.Get("/slow");
    });
    // Waiting for the request makes the double close with a reply actually pending.
    ASSERT_TRUE(service.wait_for_requests(1, 5s));
  }
  pending.get();
  // Finishing under 30 s shows the destructor did not wait out the delay.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST(ServiceDouble, ServesHttpsWithASelfSignedCertificate) {
  // The process id keeps concurrent runs from sharing a certificate directory.
  const auto dir = std::filesystem::temp_directory_path() / ("zarne-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ServiceDouble service(make_self_signed(dir.string()));
  service.on("GET", "/ok", Reply{200, "{}", {}, {}});
  EXPECT_TRUE(service.url().starts_with("https://127.0.0.1:"));

  httplib::SSLClient client("127.0.0.1", service.port());
  // The client trusts only the cert.pem written by make_self_signed, so the handshake proves that
  // certificate is served.
  client.set_ca_cert_path((dir / "cert.pem").c_str());
  client.enable_server_certificate_verification(true);
  auto res = client.Get("/ok");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zarne_testing
