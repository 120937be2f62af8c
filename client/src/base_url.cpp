#include "base_url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace zarne_client::detail {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed URL; none when the URL lacks it.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) {
    return std::nullopt;
  }
  std::string value(text);
  curl_free(text);
  return value;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return text;
}

// What the URL standard drops before parsing: leading and trailing controls and spaces, and every tab and
// line break inside.
std::string without_ignored(std::string_view text) {
  const auto ignored_edge = [](unsigned char c) { return c <= 0x20; };
  while (!text.empty() && ignored_edge(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && ignored_edge(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  std::string out;
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> accepted_base(std::string_view server) {
  std::string text = without_ignored(server);
  // A "?" or "#" anywhere starts a query or fragment; curl hides an empty fragment, so look at the text. A
  // NUL would end the text curl sees before the text the requests are built on.
  if (text.find_first_of(std::string_view("?#\0", 3)) != std::string::npos) {
    return std::nullopt;
  }
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto scheme = part(url.get(), CURLUPART_SCHEME);
  const auto host = part(url.get(), CURLUPART_HOST);
  // The URL standard has no zone identifier in an IPv6 address; curl takes one and leaves it out of the host.
  if (!scheme || !host || part(url.get(), CURLUPART_ZONEID)) {
    return std::nullopt;
  }
  const std::string h = lower(*host);
  const bool this_computer = h == "localhost" || h == "127.0.0.1" || h == "[::1]";
  const std::string s = lower(*scheme);
  if (s != "https" && !(s == "http" && this_computer)) {
    return std::nullopt;
  }
  // Any user information is refused, even an empty one: curl would turn it into a Basic credential.
  if (part(url.get(), CURLUPART_USER) || part(url.get(), CURLUPART_PASSWORD)) {
    return std::nullopt;
  }
  if (part(url.get(), CURLUPART_PATH) != "/") {
    return std::nullopt;
  }
  while (!text.empty() && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

}  // namespace zarne_client::detail
