/*
 * Declares a plain struct for each answer and request of the time-clock service, and below them
 * one Record specialisation per struct that gives its name and pairs each member with its JSON
 * key, plus a Variants list for Role. When the reader in reader.cpp fills one of these records, it
 * may come as an object read by key or as an array read in the listed order. A key's position in
 * the list is also its bit in the reader's duplicate-key check. Role's wire names are matched by
 * position, so their order follows the enumerators.
 */
#pragma once
// The records exchanged with the time-clock service. Answer records are only read, request records only
// written; each lists its wire form once (keys in declared order) in its Record specialisation.
//
// Instants ("ms") are signed milliseconds since the Unix epoch; identifiers are opaque text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarne_core/record_rules.hpp"

namespace zarne_core {

// ---- Answer records -------------------------------------------------------------------------------------

// The body of an error answer.
struct ApiError {
  std::string code;
  std::string message;
  bool operator==(const ApiError&) const = default;
};

struct User {
  std::string id;
  std::string email;
  std::string name;
  // Its rule below carries with_default, so in object form a missing email_verified key is
  // accepted and the member keeps false.
  bool email_verified = false;
  bool operator==(const User&) const = default;
};

// Read either as a bare string such as "manager" or as a one-key object such as {"manager": null};
// any other name fails with an unknown-variant message listing all three names.
enum class Role { Owner, Manager, Worker };

struct Company {
  std::string id;
  std::string name;
  // Worker is only the constructed value: the role rule has no with_default, so an object without
  // a role key fails with a missing-field fault.
  Role role = Role::Worker;
  bool operator==(const Company&) const = default;
};

// One stretch on the clock; ended_at is none while it is open.
struct TimeSession {
  std::string id;
  std::string company_id;
  std::string user_id;
  std::int64_t started_at = 0;
  // In object form the key may be absent or null, and null clears the member; in array form it
  // still needs its place, because only with_default fields may be left off the end.
  std::optional<std::int64_t> ended_at;
  bool operator==(const TimeSession&) const = default;
};

// The worker's open work session.
struct ActiveSession {
  // A nested record: the value under "session" is itself an object or array read as a TimeSession.
  TimeSession session;
  std::string company_name;
  bool operator==(const ActiveSession&) const = default;
};

struct DaySession {
  TimeSession session;
  std::int64_t duration_ms = 0;
  bool operator==(const DaySession&) const = default;
};

struct DayBreak {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t duration_ms = 0;
  bool operator==(const DayBreak&) const = default;
};

// One day's totals of a worker in a company.
struct WorkDay {
  std::string company_id;
  std::string user_id;
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::int64_t as_of = 0;
  std::int64_t worked_ms = 0;
  std::int64_t break_ms = 0;
  // Each element of the JSON array is appended and filled in turn; an object in place of the array
  // fails with "invalid type: map, expected a sequence".
  std::vector<DaySession> sessions;
  std::vector<DayBreak> breaks;
  bool operator==(const WorkDay&) const = default;
};

// A company's tracking settings; idle_minutes none means no idle detection.
struct TrackingSettings {
  bool activity = false;
  bool screenshots = false;
  // Read as i32, so a value outside that range, such as 3000000000, fails with an invalid-value
  // message instead of being cut down.
  std::optional<std::int32_t> idle_minutes;
  bool operator==(const TrackingSettings&) const = default;
};

// The answer of a screenshot upload.
struct ScreenshotRef {
  std::string id;
  std::int64_t taken_at = 0;
  bool operator==(const ScreenshotRef&) const = default;
};

// ---- Request records ------------------------------------------------------------------------------------

// The body of clock-in; request_id is a version-4 UUID kept until a clock in or out succeeds.
struct ClockIn {
  std::string request_id;
  bool operator==(const ClockIn&) const = default;
};

// One activity block's report; block_at is a whole multiple of 600,000.
struct ActivityReport {
  std::int64_t block_at = 0;
  // Both counts are i32 on the wire; a floating value such as 30.0 is refused, not rounded.
  std::int32_t active_seconds = 0;
  std::int32_t tracked_seconds = 0;
  bool operator==(const ActivityReport&) const = default;
};

// The body of idle-time removal.
struct RemoveTime {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool operator==(const RemoveTime&) const = default;
};

// The URL query of the day totals.
struct WorkDayQuery {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::optional<std::string> user_id;
  bool operator==(const WorkDayQuery&) const = default;
};

// The URL query of the screenshot upload.
struct UploadScreenshot {
  std::int64_t taken_at = 0;
  std::string request_id;
  bool operator==(const UploadScreenshot&) const = default;
};

}  // namespace zarne_core

// ---- Wire forms -----------------------------------------------------------------------------------------

template <>
struct zarne_core::Variants<zarne_core::Role> {
  // The reader passes on the index of the matched name, so reordering this list or Role's
  // enumerators changes what each name reads as.
  static constexpr std::string_view names[] = {"owner", "manager", "worker"};
};

// The name appears in the reader's messages, for example "invalid type: integer 5, expected struct
// ApiError" when a scalar stands where the record should be.
template <>
struct zarne_core::Record<zarne_core::ApiError> {
  static constexpr std::string_view name = "ApiError";
  static constexpr FieldRule fields[] = {
      field<&ApiError::code>("code"),
      field<&ApiError::message>("message"),
  };
};

template <>
struct zarne_core::Record<zarne_core::User> {
  static constexpr std::string_view name = "User";
  static constexpr FieldRule fields[] = {
      field<&User::id>("id"),
      field<&User::email>("email"),
      field<&User::name>("name"),
      field<&User::email_verified>("email_verified", with_default),
  };
};

template <>
struct zarne_core::Record<zarne_core::Company> {
  static constexpr std::string_view name = "Company";
  static constexpr FieldRule fields[] = {
      field<&Company::id>("id"),
      field<&Company::name>("name"),
      field<&Company::role>("role"),
  };
};

template <>
struct zarne_core::Record<zarne_core::TimeSession> {
  static constexpr std::string_view name = "TimeSession";
  // Five keys, so the array form needs five elements: a four-element array fails with "invalid
  // length 4, expected struct TimeSession with 5 elements", because ended_at has no with_default.
  static constexpr FieldRule fields[] = {
      field<&TimeSession::id>("id"),
      field<&TimeSession::company_id>("company_id"),
      field<&TimeSession::user_id>("user_id"),
      field<&TimeSession::started_at>("started_at"),
      field<&TimeSession::ended_at>("ended_at"),
  };
};

template <>
struct zarne_core::Record<zarne_core::ActiveSession> {
  static constexpr std::string_view name = "ActiveSession";
  static constexpr FieldRule fields[] = {
      field<&ActiveSession::session>("session"),
      field<&ActiveSession::company_name>("company_name"),
  };
};

template <>
struct zarne_core::Record<zarne_core::DaySession> {
  static constexpr std::string_view name = "DaySession";
  static constexpr FieldRule fields[] = {
      field<&DaySession::session>("session"),
      field<&DaySession::duration_ms>("duration_ms"),
  };
};

template <>
struct zarne_core::Record<zarne_core::DayBreak> {
  static constexpr std::string_view name = "DayBreak";
  // In array form [0, 60000] fails with "invalid length 2, expected struct DayBreak with 3
  // elements".
  static constexpr FieldRule fields[] = {
      field<&DayBreak::start>("start"),
      field<&DayBreak::end>("end"),
      field<&DayBreak::duration_ms>("duration_ms"),
  };
};

template <>
struct zarne_core::Record<zarne_core::WorkDay> {
  static constexpr std::string_view name = "WorkDay";
  // Nine keys; giving one of them twice, say worked_ms, fails as a duplicate field instead of
  // keeping the later value.
  static constexpr FieldRule fields[] = {
      field<&WorkDay::company_id>("company_id"),
      field<&WorkDay::user_id>("user_id"),
      field<&WorkDay::from>("from"),
      field<&WorkDay::to>("to"),
      field<&WorkDay::as_of>("as_of"),
      field<&WorkDay::worked_ms>("worked_ms"),
      field<&WorkDay::break_ms>("break_ms"),
      field<&WorkDay::sessions>("sessions"),
      field<&WorkDay::breaks>("breaks"),
  };
};

template <>
struct zarne_core::Record<zarne_core::TrackingSettings> {
  static constexpr std::string_view name = "TrackingSettings";
  static constexpr FieldRule fields[] = {
      field<&TrackingSettings::activity>("activity"),
      field<&TrackingSettings::screenshots>("screenshots"),
      field<&TrackingSettings::idle_minutes>("idle_minutes"),
  };
};

template <>
struct zarne_core::Record<zarne_core::ScreenshotRef> {
  static constexpr std::string_view name = "ScreenshotRef";
  static constexpr FieldRule fields[] = {
      field<&ScreenshotRef::id>("id"),
      field<&ScreenshotRef::taken_at>("taken_at"),
  };
};

template <>
struct zarne_core::Record<zarne_core::ClockIn> {
  static constexpr std::string_view name = "ClockIn";
  static constexpr FieldRule fields[] = {
      field<&ClockIn::request_id>("request_id"),
  };
};

template <>
struct zarne_core::Record<zarne_core::ActivityReport> {
  static constexpr std::string_view name = "ActivityReport";
  static constexpr FieldRule fields[] = {
      field<&ActivityReport::block_at>("block_at"),
      field<&ActivityReport::active_seconds>("active_seconds"),
      field<&ActivityReport::tracked_seconds>("tracked_seconds"),
  };
};

template <>
struct zarne_core::Record<zarne_core::RemoveTime> {
  static constexpr std::string_view name = "RemoveTime";
  static constexpr FieldRule fields[] = {
      field<&RemoveTime::from>("from"),
      field<&RemoveTime::to>("to"),
  };
};

template <>
struct zarne_core::Record<zarne_core::WorkDayQuery> {
  static constexpr std::string_view name = "WorkDayQuery";
  static constexpr FieldRule fields[] = {
      field<&WorkDayQuery::from>("from"),
      field<&WorkDayQuery::to>("to"),
      field<&WorkDayQuery::user_id>("user_id"),
  };
};

template <>
struct zarne_core::Record<zarne_core::UploadScreenshot> {
  static constexpr std::string_view name = "UploadScreenshot";
  static constexpr FieldRule fields[] = {
      field<&UploadScreenshot::taken_at>("taken_at"),
      field<&UploadScreenshot::request_id>("request_id"),
  };
};
