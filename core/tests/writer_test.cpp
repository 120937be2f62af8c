#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zarne_core/mobile.hpp"
#include "zarne_core/records.hpp"

namespace zarne_core {
namespace {

using mobile::MobileLogin;
using mobile::MobilePlatform;
using mobile::MobileRefresh;

TEST(RecordWriter, WritesCompactJsonInDeclaredOrder) {
  EXPECT_EQ(
      to_json(MobileLogin{"a@b.c", "p\"w\\d", "Ann's Mac (desktop)", MobilePlatform::Macos}),
      R"j({"email":"a@b.c","password":"p\"w\\d","device_name":"Ann's Mac (desktop)","platform":"macos"})j");
  EXPECT_EQ(to_json(MobileRefresh{"r/t+="}), R"({"refresh_token":"r/t+="})");
  EXPECT_EQ(to_json(ClockIn{"0b7c1e1a-5f0e-4c39-9a3e-2f1f7f0f2d11"}),
            R"({"request_id":"0b7c1e1a-5f0e-4c39-9a3e-2f1f7f0f2d11"})");
  EXPECT_EQ(to_json(ActivityReport{-600000, -1, 600}),
            R"({"block_at":-600000,"active_seconds":-1,"tracked_seconds":600})");
  EXPECT_EQ(to_json(ActivityReport{INT64_MIN, INT32_MIN, INT32_MAX}),
            R"({"block_at":-9223372036854775808,"active_seconds":-2147483648,"tracked_seconds":2147483647})");
  EXPECT_EQ(to_json(RemoveTime{INT64_MAX, 0}), R"({"from":9223372036854775807,"to":0})");
}

TEST(RecordWriter, EscapesTextAsJsonRequires) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"\"\\/", R"("\"\\/")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json(ClockIn{c.text}), R"({"request_id":)" + c.json + "}") << c.text;
  }
}

TEST(RecordWriter, WritesEveryPlatformByItsWireText) {
  const std::pair<MobilePlatform, std::string> platforms[] = {{MobilePlatform::Ios, "ios"},
                                                              {MobilePlatform::Android, "android"},
                                                              {MobilePlatform::Macos, "macos"},
                                                              {MobilePlatform::Windows, "windows"},
                                                              {MobilePlatform::Linux, "linux"}};
  for (const auto& [platform, text] : platforms) {
    EXPECT_EQ(to_json(MobileLogin{"", "", "", platform}),
              R"({"email":"","password":"","device_name":"","platform":")" + text + R"("})");
  }
}

TEST(QueryWriter, FormEncodesPairsInDeclaredOrder) {
  struct Case {
    const char* user_id;  // nullptr: none
    std::string text;
  };
  const Case cases[] = {
      {nullptr, "from=1&to=2"},
      {"", "from=1&to=2&user_id="},
      {"a b&c", "from=1&to=2&user_id=a+b%26c"},
      {"*-._~+=/?#%", "from=1&to=2&user_id=*-._%7E%2B%3D%2F%3F%23%25"},
      {"\xc3\xa9\xf0\x9f\x98\x80", "from=1&to=2&user_id=%C3%A9%F0%9F%98%80"},
      {"AZaz09", "from=1&to=2&user_id=AZaz09"},
  };
  for (const auto& c : cases) {
    std::string query;
    append_query(query, WorkDayQuery{1, 2, c.user_id ? std::optional<std::string>(c.user_id) : std::nullopt});
    EXPECT_EQ(query, c.text);
  }
  std::string negative;
  append_query(negative, WorkDayQuery{-5, -1, std::nullopt});
  EXPECT_EQ(negative, "from=-5&to=-1");
  std::string query;
  append_query(query, UploadScreenshot{1700000000000, "4a0e-id"});
  EXPECT_EQ(query, "taken_at=1700000000000&request_id=4a0e-id");
  append_query(query, WorkDayQuery{3, 4, std::nullopt});
  EXPECT_EQ(query, "taken_at=1700000000000&request_id=4a0e-id&from=3&to=4");
}

// A record declared outside the library, the way another module declares its own.
struct Kept {
  std::string refresh_token;
  std::optional<std::int64_t> since;
};

}  // namespace
}  // namespace zarne_core

template <>
struct zarne_core::Record<zarne_core::Kept> {
  static constexpr std::string_view name = "Kept";
  static constexpr FieldRule fields[] = {field<&Kept::refresh_token>("refresh_token"),
                                         field<&Kept::since>("since")};
};

namespace zarne_core {
namespace {

TEST(RecordRules, ARecordDeclaredElsewhereReadsAndWrites) {
  EXPECT_EQ(to_json(Kept{"t", std::nullopt}), R"({"refresh_token":"t","since":null})");
  const auto read = from_json<Kept>(R"({"since":7,"refresh_token":"t"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->refresh_token, "t");
  EXPECT_EQ(read->since, 7);
  const auto refused = from_json<Kept>("5");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid type: integer `5`, expected struct Kept at line 1 column 1");
}

}  // namespace
}  // namespace zarne_core
