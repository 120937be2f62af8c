#include <algorithm>

#include "app/jobs.hpp"

namespace kelozarne::app {

using zarne_client::Client;

Today today_from(const zarne_core::WorkDay& work_day, date::year_month_day day) {
  Today today;
  for (const auto& s : work_day.sessions) {
    if (s.session.ended_at) {
      today.worked_ms += s.duration_ms;
    }
  }
  today.break_ms = work_day.break_ms;
  today.break_count = work_day.breaks.size();
  today.day = day;
  return today;
}

asio::awaitable<std::expected<RefreshResult, backend::ErrorChain>> refresh_job(
    backend::Session session, std::optional<std::string> previous, std::string user_id, std::int64_t from,
    std::int64_t to, date::year_month_day day) {
  RefreshResult result;
  auto companies = co_await session.call([](Client& client) { return client.companies(); });
  if (!companies) {
    co_return std::unexpected(std::move(companies.error()));
  }
  result.companies = std::move(*companies);
  auto active = co_await session.call([](Client& client) { return client.active_session(); });
  if (!active) {
    co_return std::unexpected(std::move(active.error()));
  }
  result.active = std::move(*active);

  const auto listed = [&](const std::string& id) {
    return std::find_if(result.companies.begin(), result.companies.end(),
                        [&](const zarne_core::Company& c) { return c.id == id; });
  };
  if (result.active) {
    result.chosen = result.active->session.company_id;
  } else if (previous && listed(*previous) != result.companies.end()) {
    result.chosen = previous;
  } else if (!result.companies.empty()) {
    result.chosen = result.companies.front().id;
  }
  if (!result.chosen) {
    result.today.day = day;
    co_return result;
  }
  const std::string chosen = *result.chosen;

  // Neither a manager's work nor work at a company missing from the list is tracked.
  const auto entry = listed(chosen);
  if (entry != result.companies.end() && entry->role != zarne_core::Role::Manager) {
    auto request = session.call([chosen](Client& client) { return client.tracking(chosen); });
    auto settings = co_await std::move(request);
    if (!settings) {
      co_return std::unexpected(std::move(settings.error()));
    }
    result.settings = std::move(*settings);
  }

  const zarne_core::WorkDayQuery query{from, to, user_id};
  auto request = session.call([chosen, query](Client& client) { return client.work_day(chosen, query); });
  auto work_day = co_await std::move(request);
  if (!work_day) {
    co_return std::unexpected(std::move(work_day.error()));
  }
  result.today = today_from(*work_day, day);
  co_return result;
}

}  // namespace kelozarne::app
