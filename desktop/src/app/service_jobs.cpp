#include "app/jobs.hpp"
#include "backend/spawn.hpp"

namespace kelozarne::app {

using zarne_client::Client;

asio::awaitable<std::expected<void, backend::ErrorChain>> clock_job(backend::Session session,
                                                                    Direction direction,
                                                                    std::string company_id,
                                                                    std::string second_id) {
  if (direction == Direction::In) {
    auto request = session.call([company_id, body = zarne_core::ClockIn{second_id}](Client& client) {
      return client.clock_in(company_id, body);
    });
    auto done = co_await std::move(request);
    if (!done) {
      co_return std::unexpected(std::move(done.error()));
    }
  } else {
    auto request = session.call(
        [company_id, second_id](Client& client) { return client.clock_out(company_id, second_id); });
    auto done = co_await std::move(request);
    if (!done) {
      co_return std::unexpected(std::move(done.error()));
    }
  }
  co_return std::expected<void, backend::ErrorChain>{};
}

asio::awaitable<std::expected<RoundResult, backend::ErrorChain>> report_round(
    backend::Session session, std::string company_id, std::vector<zarne_core::ActivityReport> reports,
    bool fetch_settings) {
  RoundResult result;
  for (const auto& report : reports) {
    auto request = session.call(
        [company_id, report](Client& client) { return client.report_activity(company_id, report); });
    auto sent = co_await std::move(request);
    const auto outcome = sent                             ? activity::Outcome::Sent
                         : refused_for_good(sent.error()) ? activity::Outcome::Rejected
                                                          : activity::Outcome::Failed;
    result.outcomes.emplace_back(report.block_at, outcome);
    // The later blocks are sent again in a later round anyway, with the grown totals.
    if (outcome == activity::Outcome::Failed) {
      break;
    }
  }
  if (fetch_settings) {
    auto request = session.call([company_id](Client& client) { return client.tracking(company_id); });
    auto settings = co_await std::move(request);
    if (settings) {
      result.settings = std::move(*settings);
    }
  }
  co_return result;
}

asio::awaitable<std::expected<void, backend::ErrorChain>> final_flush(backend::Session session,
                                                                      PendingFlush flush) {
  for (const auto& report : flush.reports) {
    auto request = session.call([company_id = flush.company_id, report](Client& client) {
      return client.report_activity(company_id, report);
    });
    co_await std::move(request);
  }
  co_return std::expected<void, backend::ErrorChain>{};
}

namespace {

asio::awaitable<std::expected<void, backend::ErrorChain>> flush_and_log_out(
    backend::Session session, std::optional<PendingFlush> flush) {
  if (flush) {
    co_await final_flush(session, std::move(*flush));
  }
  co_await session.log_out();
  co_return std::expected<void, backend::ErrorChain>{};
}

}  // namespace

asio::awaitable<std::expected<void, backend::ErrorChain>> sign_out_job(backend::Session session,
                                                                       std::optional<PendingFlush> flush) {
  auto forgotten = co_await session.forget();
  backend::detach([session, flush = std::move(flush)]() { return flush_and_log_out(session, flush); });
  co_return forgotten;
}

asio::awaitable<std::expected<void, backend::ErrorChain>> remove_time_job(backend::Session session,
                                                                          std::string company_id,
                                                                          std::int64_t from,
                                                                          std::int64_t to) {
  auto request = session.call([company_id, body = zarne_core::RemoveTime{from, to}](Client& client) {
    return client.remove_time(company_id, body);
  });
  co_return co_await std::move(request);
}

}  // namespace kelozarne::app
