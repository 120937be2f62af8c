/*
 * Checks which server URLs Client::create accepts and the base each accepted one keeps. Each case
 * pairs an input with that base, or with an empty string meaning refusal with InvalidServer.
 */
#include <gtest/gtest.h>

#include <string>

#include "zarne_client/client.hpp"

namespace zarne_client {
namespace {

TEST(BaseUrl, AcceptsAndRefusesByTheRules) {
  struct Case {
    std::string server;
    std::string base;  // empty: refused with InvalidServer
  };
  // Accepted: https to any well-formed host or address, and http only to loopback names and
  // addresses. Surrounding whitespace is trimmed and a single trailing slash is dropped, while the
  // case of the scheme and host is kept. Refused: any path, query, fragment or user info, other
  // schemes, a port above 65535, zone identifiers, malformed IPv4 forms, and http to other hosts
  // including "localhost." with its dot. The last case gives its length, 25, so the NUL and
  // ".evil" stay in the string.
  const Case cases[] = {
      {"https://example.com", "https://example.com"},
      {"https://example.com/", "https://example.com"},
      {"https://example.com:8443", "https://example.com:8443"},
      {"https://example.com:0", "https://example.com:0"},
      {"https://EXAMPLE.com:443/", "https://EXAMPLE.com:443"},
      {"http://localhost", "http://localhost"},
      {"http://LocalHost:8080/", "http://LocalHost:8080"},
      {"HTTP://LOCALHOST:1", "HTTP://LOCALHOST:1"},
      {"http://127.0.0.1:3000", "http://127.0.0.1:3000"},
      {"http://127.1", "http://127.1"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
      {"http://[0:0::1]", "http://[0:0::1]"},
      {" https://example.com\n", "https://example.com"},
      {"https://10.0.0.1:8443", "https://10.0.0.1:8443"},
      {"https://0xA.1", "https://0xA.1"},
      {"https://example.com//", ""},
      {"https://example.com/api", ""},
      {"https://example.com/api/", ""},
      {"https://example.com?", ""},
      {"https://example.com/?a=1", ""},
      {"https://example.com#", ""},
      {"https://example.com/#top", ""},
      {"https://user@example.com", ""},
      {"https://:secret@example.com", ""},
      {"https://@example.com", ""},
      {"ftp://example.com", ""},
      {"file:///etc/passwd", ""},
      {"example.com", ""},
      {"not a url", ""},
      {"", ""},
      {"https://", ""},
      {"https://example.com:65536", ""},
      {"http://example.com", ""},
      {"http://0.0.0.0", ""},
      {"http://localhost.", ""},
      {"http://127.0.0.2", ""},
      {"http://[::2]", ""},
      {"http://[::1%25lo]", ""},
      {"https://[fe80::1%25eth0]:8443", ""},
      {"https://exa|mple.com", ""},
      {"https://exa%25mple.com", ""},
      {"https://example.1", ""},
      {"https://1.2.3.256", ""},
      {"https://1.2.3.4.5", ""},
      {"https://1.08", ""},
      {"http://localhost.example.com", ""},
      {std::string("https://example.com\0.evil", 25), ""},
  };
  for (const auto& c : cases) {
    // The token is fixed; only the server URL decides acceptance here.
    auto client = Client::create(c.server, "t0k");
    if (c.base.empty()) {
      ASSERT_FALSE(client) << c.server;
      EXPECT_TRUE(client.error().is<Error::InvalidServer>()) << c.server;
    } else {
      // Streaming the error prints its debug form, so a wrong refusal shows which kind it was.
      ASSERT_TRUE(client) << c.server << ": " << client.error();
      EXPECT_EQ(client->base(), c.base) << c.server;
    }
  }
}

}  // namespace
}  // namespace zarne_client
