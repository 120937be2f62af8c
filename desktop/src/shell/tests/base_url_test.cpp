#include "shell/base_url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelozarne::shell {
namespace {

TEST(BaseUrl, ChosenFromTheEnvironmentValueOrTheDefault) {
  const std::string fallback(DEFAULT_BASE_URL);
  struct Case {
    std::optional<std::string> value;
    std::string url;
  } cases[] = {
      {std::nullopt, fallback},
      {"", fallback},
      {" \t ", fallback},
      {"\u3000\u00a0\n", fallback},        // Unicode white space is blank too
      {"\xff\xfe", fallback},              // not UTF-8
      {"http://a\xed\xa0\x80", fallback},  // an encoded surrogate is not UTF-8 either
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {" http://host", " http://host"},  // used untrimmed once it is not blank
      {"http://host/api//", "http://host/api"},
      {"http://host/ ", "http://host/ "},  // the slash is not at the very end
      {"https://ünï.example/", "https://ünï.example"},
      {"///", ""},  // the client refuses it later, with a message in the window
  };
  for (const auto& c : cases) {
    auto value = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
    EXPECT_EQ(choose_base_url(value), c.url) << (c.value ? "\"" + *c.value + "\"" : "unset");
  }
}

}  // namespace
}  // namespace kelozarne::shell
