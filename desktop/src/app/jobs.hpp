#pragma once
// The jobs the controller starts on the network run-time. Each gets copies of what it needs and
// returns a value; none touches the controller. Start them with backend::spawn or backend::detach.

#include <date/date.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activity/event.hpp"
#include "app/environment.hpp"
#include "backend/error_chain.hpp"
#include "backend/session.hpp"
#include "zarne_core/records.hpp"

namespace kelozarne::app {

// The day totals under the timer.
struct Today {
  std::int64_t worked_ms = 0;  // the day's ended work sessions
  std::int64_t break_ms = 0;
  std::uint64_t break_count = 0;
  std::optional<date::year_month_day> day;  // the local date these totals belong to
  bool operator==(const Today&) const = default;
};

// ---- refresh --------------------------------------------------------------------------------------

struct RefreshResult {
  std::vector<zarne_core::Company> companies;
  std::optional<zarne_core::ActiveSession> active;
  std::optional<std::string> chosen;  // the company to select
  Today today;
  std::optional<zarne_core::TrackingSettings> settings;  // none when not fetched
};

// The company list, the open work session, the chosen company's tracking settings (not for a manager,
// nor for a company missing from the list) and its day totals, one request after the other; the first
// failure fails the whole job.
asio::awaitable<std::expected<RefreshResult, backend::ErrorChain>> refresh_job(
    backend::Session session, std::optional<std::string> previous, std::string user_id, std::int64_t from,
    std::int64_t to, date::year_month_day day);

// The day's totals: only ended work sessions count as worked time.
Today today_from(const zarne_core::WorkDay& work_day, date::year_month_day day);

// ---- clock in and out -----------------------------------------------------------------------------

enum class Direction { In, Out };

// Clock in: `second_id` is the request id; clock out: the open work session's id.
asio::awaitable<std::expected<void, backend::ErrorChain>> clock_job(backend::Session session,
                                                                    Direction direction,
                                                                    std::string company_id,
                                                                    std::string second_id);

// ---- activity reports -----------------------------------------------------------------------------

struct RoundResult {
  // One per report tried, in the order tried: (block start, outcome).
  std::vector<std::pair<std::int64_t, activity::Outcome>> outcomes;
  std::optional<zarne_core::TrackingSettings> settings;  // none when not asked for or the fetch failed
};

// Sends the reports one by one, stopping at the first Failed, then fetches the settings when asked.
asio::awaitable<std::expected<RoundResult, backend::ErrorChain>> report_round(
    backend::Session session, std::string company_id, std::vector<zarne_core::ActivityReport> reports,
    bool fetch_settings);

// What a stopped tracker still has to send.
struct PendingFlush {
  std::string company_id;
  std::vector<zarne_core::ActivityReport> reports;  // never empty
};

// Sends every report once, whatever each answer; errors are dropped.
asio::awaitable<std::expected<void, backend::ErrorChain>> final_flush(backend::Session session,
                                                                      PendingFlush flush);

// Sign-out: forgets the stored session (Session::forget) and ends with that outcome; the final flush,
// when there is one, and then the logout go on detached, with the tokens in memory, so each report is
// sent while the token is still valid. A quit before they are done loses those reports and the logout,
// never the sign-out: nothing is left in the store to resume.
asio::awaitable<std::expected<void, backend::ErrorChain>> sign_out_job(backend::Session session,
                                                                       std::optional<PendingFlush> flush);

// ---- screenshots ----------------------------------------------------------------------------------

inline constexpr int SCREENSHOT_ATTEMPTS = 4;

// Captures once, then uploads up to four times with one request id, waiting 30, 60 and 120 s after the
// first three failures; a final refusal or a signed-out session ends it. Only a failed capture leaves a
// diagnostic line. Nothing is captured once `tracking` has expired (the tracker that asked has stopped).
asio::awaitable<std::expected<void, backend::ErrorChain>> screenshot_job(
    backend::Session session, std::string company_id, std::int64_t taken_at,
    std::weak_ptr<const int> tracking, Capture capture, Sleep sleep,
    std::function<void(std::string_view)> diagnostic);

// ---- idle-time removal ----------------------------------------------------------------------------

asio::awaitable<std::expected<void, backend::ErrorChain>> remove_time_job(backend::Session session,
                                                                          std::string company_id,
                                                                          std::int64_t from, std::int64_t to);

// ---- how failures are read ------------------------------------------------------------------------

// The HTTP status of the service's refusal inside the chain, if that is what it holds.
std::optional<std::uint16_t> api_status(const backend::ErrorChain& error);

// 400, 403, 404 and 409 are final for activity reports and screenshot uploads.
bool refused_for_good(const backend::ErrorChain& error);

// The call was made through a session that has been signed out.
bool session_ended(const backend::ErrorChain& error);

}  // namespace kelozarne::app
