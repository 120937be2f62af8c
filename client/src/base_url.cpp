#include "base_url.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "libcurl.hpp"

namespace zarne_client::detail {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl().url_cleanup(url); }
};

// One part of a parsed URL; none when the URL lacks it.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl().url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) {
    return std::nullopt;
  }
  std::string value(text);
  curl().free(text);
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

// The URL standard's IPv4 number: decimal, "0x" hexadecimal or "0" octal; none when it is no number. Values
// beyond 32 bits are capped, since they are refused all the same.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  unsigned radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                           : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                  : 16;
    if (digit >= radix) {
      return std::nullopt;
    }
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 33);
  }
  return value;
}

// A domain the URL standard refuses although curl lets it through: one with a code point no domain may
// hold, or one whose last label is a number while the whole is no IPv4 address ("example.1", "1.2.3.256").
bool refused_domain(std::string_view host) {
  constexpr std::string_view forbidden = " #%/:<>?@[\\]^|";
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || forbidden.find(c) != std::string_view::npos) {
      return true;
    }
  }
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    labels.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) {
      break;
    }
    start = dot + 1;
  }
  if (labels.size() > 1 && labels.back().empty()) {
    labels.pop_back();
  }
  const std::string_view last = labels.back();
  const bool ends_in_number =
      !last.empty() && (last.find_first_not_of("0123456789") == std::string_view::npos || ipv4_number(last));
  if (!ends_in_number) {
    return false;
  }
  if (labels.size() > 4) {
    return true;
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto number = ipv4_number(labels[i]);
    const std::uint64_t limit = i + 1 < labels.size() ? 256 : std::uint64_t{1} << (8 * (5 - labels.size()));
    if (!number || *number >= limit) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> accepted_base(std::string_view server) {
  std::string text = without_ignored(server);
  // A "?" or "#" anywhere starts a query or fragment; curl hides an empty fragment, so look at the text. A
  // NUL would end the text curl sees before the text the requests are built on.
  if (text.find_first_of(std::string_view("?#\0", 3)) != std::string::npos) {
    return std::nullopt;
  }
  std::unique_ptr<CURLU, UrlDeleter> url(curl().url());
  if (!url || curl().url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto scheme = part(url.get(), CURLUPART_SCHEME);
  const auto host = part(url.get(), CURLUPART_HOST);
  // The URL standard has no zone identifier in an IPv6 address; curl takes one and leaves it out of the host.
  if (!scheme || !host || part(url.get(), CURLUPART_ZONEID)) {
    return std::nullopt;
  }
  const std::string h = lower(*host);
  if (!h.starts_with('[') && refused_domain(h)) {
    return std::nullopt;
  }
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
