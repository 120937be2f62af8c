// A base URL the client accepts yields request URLs that curl, which sends them, parses to the scheme,
// host and port of the base itself, with the request's path intact.
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zarne_client/client.hpp"

namespace {

// Lets unique_ptr free the curl handle on every return path of parse.
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text)
    return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

// The defaulted == compares all eight parts, including whether each is present.
struct Parsed {
  std::optional<std::string> scheme, host, port, path, user, password, query, fragment;
  bool operator==(const Parsed&) const = default;
};

// nullopt when curl rejects the text as a whole URL.
std::optional<Parsed> parse(const std::string& text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  return Parsed{part(url.get(), CURLUPART_SCHEME),
                part(url.get(), CURLUPART_HOST),
                part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT),
                part(url.get(), CURLUPART_PATH),
                part(url.get(), CURLUPART_USER),
                part(url.get(), CURLUPART_PASSWORD),
                part(url.get(), CURLUPART_QUERY),
                part(url.get(), CURLUPART_FRAGMENT)};
}

// ASCII-only and locale-free, since the scheme and host are compared without case.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Prints the fuzz input and the URL that broke the property, then aborts so the fuzzer keeps the
// input.
[[noreturn]] void fail(const char* what, const std::string& server, const std::string& url) {
  std::fprintf(stderr, "%s\n  base URL: \"%s\"\n  request:  \"%s\"\n", what, server.c_str(), url.c_str());
  std::abort();
}

}  // namespace

// Every input byte becomes the candidate base. A base the client rejects ends the run with nothing
// to check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string server(reinterpret_cast<const char*>(data), size);
  const auto client = zarne_client::Client::create(server, std::nullopt);
  if (!client)
    return 0;
  const std::string& base = client->base();
  // The added "/" gives a base with no path the path "/", which the check below requires exactly.
  const auto origin = parse(base + "/");
  if (!origin)
    fail("curl cannot parse the accepted base", server, base + "/");
  const std::string scheme = lower(origin->scheme.value_or(""));
  const std::string host = lower(origin->host.value_or(""));
  // Plain http passes only for a loopback host. curl reports an IPv6 host with its brackets, hence
  // "[::1]".
  if (scheme != "https" &&
      !(scheme == "http" && (host == "localhost" || host == "127.0.0.1" || host == "[::1]")))
    fail("the base's scheme is neither https nor http on this computer", server, base);
  // Anything after the host, such as "/api", "?x" or "user@", makes the path differ from "/" or
  // fills a part, and fails.
  if (origin->user || origin->password || origin->query || origin->fragment || origin->path != "/")
    fail("the base carries more than scheme, host and port", server, base);

  // Paths as the operations build them: fixed ones, one with an escaped identifier, one with a query.
  constexpr std::string_view paths[] = {"/api/auth/mobile/login", "/api/companies",
                                        "/api/companies/c%2F1%3F/activity/screenshots"};
  for (std::string_view path : paths) {
    const std::string url = base + std::string(path);
    const auto request = parse(url);
    if (!request)
      fail("curl cannot parse a request URL", server, url);
    // Compares the parsed parts, so a base whose text would let a path change the origin is
    // caught.
    if (request->scheme != origin->scheme || request->host != origin->host || request->port != origin->port)
      fail("a request goes to another scheme, host or port than the base", server, url);
    // The path must come back byte for byte: %2F must not split a segment and %3F must not start a
    // query.
    if (request->path != path || request->user || request->password || request->query || request->fragment)
      fail("a request's path does not arrive intact", server, url);
  }
  // A run that reaches here kept every property.
  return 0;
}
