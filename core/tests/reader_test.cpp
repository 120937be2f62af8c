#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarne_core/mobile.hpp"
#include "zarne_core/records.hpp"

namespace zarne_core {
namespace {

using mobile::MobileAuth;

// The reader's text without its position, or "ok".
template <class T>
std::string outcome(std::string_view body) {
  auto read = from_json<T>(body);
  if (read) {
    return "ok";
  }
  const std::string& message = read.error().message();
  return message.substr(0, message.rfind(" at line "));
}

template <class T>
void expect_reads(std::string_view body, const T& expected) {
  auto read = from_json<T>(body);
  ASSERT_TRUE(read) << body << ": " << read.error().message();
  EXPECT_TRUE(*read == expected) << body;
}

const TimeSession open_session{"s1", "c1", "u1", 1700000000000, std::nullopt};
const TimeSession closed_session{"s2", "c1", "u1", -5, 1700000600000};

TEST(RecordReader, ReadsEveryAnswerRecordInObjectAndArrayForm) {
  const User user{"u1", "a@b.c", "Ann", true};
  expect_reads<ApiError>(R"({"code":"bad","message":"No."})", ApiError{"bad", "No."});
  expect_reads<ApiError>(R"(["bad","No."])", ApiError{"bad", "No."});
  expect_reads<User>(R"({"id":"u1","email":"a@b.c","name":"Ann","email_verified":true})", user);
  expect_reads<User>(R"(["u1","a@b.c","Ann",true])", user);
  expect_reads<User>(R"(["u1","a@b.c","Ann"])", User{"u1", "a@b.c", "Ann", false});
  expect_reads<User>(R"({"name":"Ann","email":"a@b.c","id":"u1"})", User{"u1", "a@b.c", "Ann", false});

  const MobileAuth auth{user, "sid", "acc", 10, "ref", 20};
  expect_reads<MobileAuth>(R"({"user":{"id":"u1","email":"a@b.c","name":"Ann","email_verified":true},)"
                           R"("session_id":"sid","access_token":"acc","access_expires_at":10,)"
                           R"("refresh_token":"ref","session_expires_at":20})",
                           auth);
  expect_reads<MobileAuth>(R"([["u1","a@b.c","Ann",true],"sid","acc",10,"ref",20])", auth);

  expect_reads<Company>(R"({"id":"c1","name":"Acme","role":"manager"})",
                        Company{"c1", "Acme", Role::Manager});
  expect_reads<Company>(R"(["c1","Acme","owner"])", Company{"c1", "Acme", Role::Owner});
  expect_reads<Company>(R"(["c1","Acme",{"worker":null}])", Company{"c1", "Acme", Role::Worker});

  expect_reads<TimeSession>(R"({"id":"s1","company_id":"c1","user_id":"u1","started_at":1700000000000})",
                            open_session);
  expect_reads<TimeSession>(
      R"({"id":"s1","company_id":"c1","user_id":"u1","started_at":1700000000000,"ended_at":null})",
      open_session);
  expect_reads<TimeSession>(R"(["s2","c1","u1",-5,1700000600000])", closed_session);
  expect_reads<TimeSession>(R"(["s1","c1","u1",1700000000000,null])", open_session);

  const ActiveSession active{open_session, "Acme"};
  expect_reads<ActiveSession>(
      R"({"session":{"id":"s1","company_id":"c1","user_id":"u1","started_at":1700000000000},"company_name":"Acme"})",
      active);
  expect_reads<ActiveSession>(R"([["s1","c1","u1",1700000000000,null],"Acme"])", active);

  const WorkDay day{
      "c1", "u1", 0, 86400000, 5000, 4000, 1000, {{closed_session, 600005}}, {{1, 2, 1}, {3, 5, 2}}};
  expect_reads<WorkDay>(R"({"company_id":"c1","user_id":"u1","from":0,"to":86400000,"as_of":5000,)"
                        R"("worked_ms":4000,"break_ms":1000,)"
                        R"("sessions":[{"session":["s2","c1","u1",-5,1700000600000],"duration_ms":600005}],)"
                        R"("breaks":[{"start":1,"end":2,"duration_ms":1},[3,5,2]]})",
                        day);
  expect_reads<WorkDay>(
      R"(["c1","u1",0,86400000,5000,4000,1000,[[["s2","c1","u1",-5,1700000600000],600005]],)"
      R"([[1,2,1],{"duration_ms":2,"end":5,"start":3}]])",
      day);

  expect_reads<TrackingSettings>(R"({"activity":true,"screenshots":false,"idle_minutes":5})",
                                 TrackingSettings{true, false, 5});
  expect_reads<TrackingSettings>(R"({"activity":true,"screenshots":true})", TrackingSettings{true, true, {}});
  expect_reads<TrackingSettings>(R"([false,true,null])", TrackingSettings{false, true, {}});
  expect_reads<ScreenshotRef>(R"({"id":"shot","taken_at":42})", ScreenshotRef{"shot", 42});
  expect_reads<ScreenshotRef>(R"(["shot",42])", ScreenshotRef{"shot", 42});
}

TEST(RecordReader, ReadsWholeBodiesInEveryShape) {
  expect_reads<std::optional<ActiveSession>>(" \r\n\tnull\n", std::nullopt);
  expect_reads<std::optional<ActiveSession>>(R"([["s1","c1","u1",1700000000000,null],"Acme"])",
                                             ActiveSession{open_session, "Acme"});
  expect_reads<std::vector<Company>>("[]", {});
  expect_reads<std::vector<Company>>(
      R"([["b","B","worker"],["a","A","owner"],["c","C","manager"]])",
      {{"b", "B", Role::Worker}, {"a", "A", Role::Owner}, {"c", "C", Role::Manager}});
  // Escapes are resolved; unknown keys are skipped whatever they hold.
  expect_reads<ApiError>(
      R"({"x":{"code":[1,{"y":null}]},"code":"a\"b\\\u00e9\n","z":[[]],"message":"\ud83d\ude00"})",
      ApiError{"a\"b\\\xc3\xa9\n", "\xf0\x9f\x98\x80"});
}

struct Refusal {
  std::string (*read)(std::string_view);
  std::string_view body;
  std::string_view text;
};

TEST(RecordReader, RefusesWithTheExactText) {
  const Refusal cases[] = {
      // Keys: repeated, missing (the first in declared order), and in the array form.
      {outcome<ApiError>, R"({"code":"a","code":"a","message":"m"})", "duplicate field `code`"},
      {outcome<TimeSession>, R"({"ended_at":null,"ended_at":null})", "duplicate field `ended_at`"},
      {outcome<ApiError>, R"({"code":"a","message":"m","message":"m"})", "duplicate field `message`"},
      {outcome<WorkDay>, R"({"breaks":[]})", "missing field `company_id`"},
      {outcome<ActiveSession>, "{}", "missing field `session`"},
      {outcome<ActiveSession>, R"({"session":["s","c","u",1,null]})", "missing field `company_name`"},
      {outcome<MobileAuth>,
       R"({"user":["u","e","n"],"access_token":"a","access_expires_at":1,"refresh_token":"r","session_expires_at":2})",
       "missing field `session_id`"},
      {outcome<MobileAuth>,
       R"({"user":["u","e","n"],"session_id":"s","access_token":"a","access_expires_at":1,)"
       R"("refresh_token":"r"})",
       "missing field `session_expires_at`"},
      {outcome<TimeSession>, R"(["s","c","u",1])",
       "invalid length 4, expected struct TimeSession with 5 elements"},
      {outcome<User>, R"(["u","e"])", "invalid length 2, expected struct User with 4 elements"},
      {outcome<ScreenshotRef>, R"(["s"])", "invalid length 1, expected struct ScreenshotRef with 2 elements"},
      {outcome<ScreenshotRef>, R"(["s",1,2])", "trailing characters"},
      // Field values.
      {outcome<User>, R"({"id":"u","email":"e","name":"n","email_verified":null})",
       "invalid type: null, expected a boolean"},
      {outcome<User>, R"({"id":"u","email":"e","name":"n","email_verified":"true"})",
       R"(invalid type: string "true", expected a boolean)"},
      {outcome<ScreenshotRef>, R"({"id":5,"taken_at":1})", "invalid type: integer `5`, expected a string"},
      {outcome<ScreenshotRef>, R"({"id":{},"taken_at":1})", "invalid type: map, expected a string"},
      {outcome<ScreenshotRef>, R"({"id":"s","taken_at":"1"})", R"(invalid type: string "1", expected i64)"},
      {outcome<ScreenshotRef>, R"({"id":"s","taken_at":[]})", "invalid type: sequence, expected i64"},
      {outcome<WorkDay>, R"(["c","u",1,2,3,4,5,null,[]])", "invalid type: null, expected a sequence"},
      {outcome<std::vector<Company>>, "{}", "invalid type: map, expected a sequence"},
      {outcome<ActiveSession>, R"({"session":"s","company_name":"n"})",
       R"(invalid type: string "s", expected struct TimeSession)"},
      // Role.
      {outcome<Company>, R"(["c","n","Owner"])",
       "unknown variant `Owner`, expected one of `owner`, `manager`, `worker`"},
      {outcome<Company>, R"(["c","n",{"boss":null}])",
       "unknown variant `boss`, expected one of `owner`, `manager`, `worker`"},
      {outcome<Company>, R"(["c","n",{"owner":1}])", "invalid type: integer `1`, expected unit"},
      {outcome<Company>, R"(["c","n",null])", "expected value"},
      {outcome<Company>, R"(["c","n",1])", "expected value"},
      {outcome<Company>, R"(["c","n",{}])", "expected value"},
      // Whole bodies.
      {outcome<ApiError>, "", "EOF while parsing a value"},
      {outcome<ApiError>, " \n", "EOF while parsing a value"},
      {outcome<ApiError>, "\xEF\xBB\xBF{\"code\":\"a\",\"message\":\"m\"}", "expected value"},
      {outcome<ApiError>, R"({"code":"a","message":"m"} {})", "trailing characters"},
      {outcome<ApiError>, R"(["a","m"]])", "trailing characters"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(c.body), c.text) << c.body;
  }
}

TEST(RecordReader, EveryRecordNamesItselfInShapeFaults) {
  struct Named {
    std::string (*read)(std::string_view);
    std::string_view name;
    int length;
  };
  const Named records[] = {
      {outcome<ScreenshotRef>, "ScreenshotRef", 2},
      {outcome<User>, "User", 4},
      {outcome<WorkDay>, "WorkDay", 9},
      {outcome<DaySession>, "DaySession", 2},
      {outcome<DayBreak>, "DayBreak", 3},
      {outcome<ApiError>, "ApiError", 2},
      {outcome<Company>, "Company", 3},
      {outcome<TimeSession>, "TimeSession", 5},
      {outcome<ActiveSession>, "ActiveSession", 2},
      {outcome<TrackingSettings>, "TrackingSettings", 3},
      {outcome<MobileAuth>, "MobileAuth", 6},
  };
  for (const auto& r : records) {
    EXPECT_EQ(r.read("null"), "invalid type: null, expected struct " + std::string(r.name));
    EXPECT_EQ(r.read("true"), "invalid type: boolean `true`, expected struct " + std::string(r.name));
    EXPECT_EQ(r.read("-3"), "invalid type: integer `-3`, expected struct " + std::string(r.name));
    EXPECT_EQ(r.read(R"("x")"), R"(invalid type: string "x", expected struct )" + std::string(r.name));
    EXPECT_EQ(r.read("[]"), "invalid length 0, expected struct " + std::string(r.name) + " with " +
                                std::to_string(r.length) + " elements");
  }
  EXPECT_EQ(outcome<User>("[]"), "invalid length 0, expected struct User with 4 elements");
}

TEST(RecordReader, IntegerBoundaries) {
  struct Bound {
    std::string_view number;
    std::string_view as_i64;  // taken_at of a ScreenshotRef
    std::string_view as_i32;  // idle_minutes of TrackingSettings
  };
  const Bound cases[] = {
      {"0", "ok", "ok"},
      {"-0", "ok", "ok"},
      {"2147483647", "ok", "ok"},
      {"-2147483648", "ok", "ok"},
      {"2147483648", "ok", "invalid value: integer `2147483648`, expected i32"},
      {"-2147483649", "ok", "invalid value: integer `-2147483649`, expected i32"},
      {"9223372036854775807", "ok", "invalid value: integer `9223372036854775807`, expected i32"},
      {"-9223372036854775808", "ok", "invalid value: integer `-9223372036854775808`, expected i32"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64",
       "invalid value: integer `9223372036854775808`, expected i32"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected i64",
       "invalid value: integer `18446744073709551615`, expected i32"},
      {"18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected i64",
       "invalid type: floating point `18446744073709552000.0`, expected i32"},
      {"-9223372036854775809", "invalid type: floating point `-9223372036854776000.0`, expected i64",
       "invalid type: floating point `-9223372036854776000.0`, expected i32"},
      {"1.0", "invalid type: floating point `1.0`, expected i64",
       "invalid type: floating point `1.0`, expected i32"},
      {"-2.5", "invalid type: floating point `-2.5`, expected i64",
       "invalid type: floating point `-2.5`, expected i32"},
      {"1e2", "invalid type: floating point `100.0`, expected i64",
       "invalid type: floating point `100.0`, expected i32"},
      {"5E-3", "invalid type: floating point `0.005`, expected i64",
       "invalid type: floating point `0.005`, expected i32"},
      {"true", "invalid type: boolean `true`, expected i64", "invalid type: boolean `true`, expected i32"},
  };
  for (const auto& c : cases) {
    const std::string i64 = R"({"id":"s","taken_at":)" + std::string(c.number) + "}";
    const std::string i32 =
        R"({"activity":true,"screenshots":true,"idle_minutes":)" + std::string(c.number) + "}";
    EXPECT_EQ(outcome<ScreenshotRef>(i64), c.as_i64) << c.number;
    EXPECT_EQ(outcome<TrackingSettings>(i32), c.as_i32) << c.number;
  }
  expect_reads<ScreenshotRef>(R"(["s",-9223372036854775808])", ScreenshotRef{"s", INT64_MIN});
  expect_reads<ScreenshotRef>(R"(["s",9223372036854775807])", ScreenshotRef{"s", INT64_MAX});
  expect_reads<TrackingSettings>("[true,true,-2147483648]", TrackingSettings{true, true, INT32_MIN});
}

TEST(RecordReader, FaultsCarryTheirPositionAndKind) {
  const auto duplicate = from_json<ApiError>("{\n \"code\": \"a\",\n \"code\": \"b\"}");
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message(), "duplicate field `code` at line 3 column 7");
  EXPECT_EQ(duplicate.error().kind(), JsonError::Kind::data);

  const auto empty = from_json<ApiError>("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(empty.error().kind(), JsonError::Kind::eof);

  // A body that is no JSON is a syntax fault even when a record fault comes first.
  const auto broken = from_json<ApiError>(R"({"code":1,"message":"m",})");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), JsonError::Kind::syntax);
}

TEST(RecordReader, TextsCanLeaveOutTheValuesTheBodyHeld) {
  const auto text = [](auto result) {
    return result ? std::string("ok") : result.error().withheld_message();
  };
  EXPECT_EQ(text(from_json<MobileAuth>(R"({"user":["u","e","n"],"session_id":"s","access_token":"a",)"
                                       R"("access_expires_at":"secret-1"})")),
            "invalid type: string (withheld), expected i64 at line 1 column 88");
  EXPECT_EQ(text(from_json<MobileAuth>(R"("secret-2")")),
            "invalid type: string (withheld), expected struct MobileAuth at line 1 column 10");
  EXPECT_EQ(text(from_json<Company>(R"(["c","n","secret-3"])")),
            "unknown variant `(withheld)`, expected one of `owner`, `manager`, `worker` at line 1 column 19");
  EXPECT_EQ(text(from_json<ApiError>(R"({"code":"a","code":"secret-4"})")),
            "duplicate field `code` at line 1 column 18");
  // The reader's syntax texts never quote the body, in either form.
  const auto broken = from_json<MobileAuth>(R"({"access_token":"secret-5\x"})");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message().find("secret"), std::string::npos) << broken.error().message();
  EXPECT_EQ(broken.error().message(), broken.error().withheld_message());
}

}  // namespace
}  // namespace zarne_core
