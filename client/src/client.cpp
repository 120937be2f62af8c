#include "zarne_client/client.hpp"

#include <fmt/format.h>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "answer.hpp"
#include "base_url.hpp"
#include "exchange.hpp"
#include "path_segment.hpp"

namespace zarne_client {
namespace {

using namespace zarne_core;
using detail::Answer;
using detail::Http;
using detail::Request;

constexpr std::chrono::seconds usual_deadline{20};

using Exchanged = std::expected<Answer, Error>;

// Runs the exchange on the awaiting coroutine's own executor and resumes the coroutine there.
asio::awaitable<Exchanged> exchange(std::shared_ptr<const Http> http, Request request) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(Exchanged)>(
      [](auto resume, std::shared_ptr<const Http> http, Request request) {
        auto work = asio::make_work_guard(asio::get_associated_executor(resume));
        auto executor = work.get_executor();
        http->start(std::move(request), executor,
                    [resume = std::move(resume), work = std::move(work)](Exchanged answer) mutable {
                      auto executor = work.get_executor();
                      asio::post(executor,
                                 [resume = std::move(resume), answer = std::move(answer)]() mutable {
                                   std::move(resume)(std::move(answer));
                                 });
                      work.reset();
                    });
      },
      asio::use_awaitable, std::move(http), std::move(request));
}

template <class T>
asio::awaitable<std::expected<T, Error>> record_answer(std::shared_ptr<const Http> http, Request request) {
  Exchanged answer = co_await exchange(std::move(http), std::move(request));
  if (!answer) {
    co_return std::unexpected(std::move(answer.error()));
  }
  if (auto refused = detail::check(*answer)) {
    co_return std::unexpected(std::move(*refused));
  }
  co_return detail::decode<T>(*answer, [](std::string_view body) { return from_json<T>(body); });
}

asio::awaitable<std::expected<void, Error>> status_answer(std::shared_ptr<const Http> http, Request request) {
  request.wants_body = false;
  Exchanged answer = co_await exchange(std::move(http), std::move(request));
  if (!answer) {
    co_return std::unexpected(std::move(answer.error()));
  }
  if (auto refused = detail::check(*answer)) {
    co_return std::unexpected(std::move(*refused));
  }
  co_return std::expected<void, Error>{};
}

std::string company_path(const std::string& company_id, std::string_view rest) {
  return fmt::format("/api/companies/{}{}", detail::path_segment(company_id), rest);
}

}  // namespace

std::expected<Client, Error> Client::create(std::string server, std::optional<std::string> token) {
  return create(std::move(server), std::move(token), usual_deadline);
}

std::expected<Client, Error> Client::create(std::string server, std::optional<std::string> token,
                                            std::chrono::milliseconds deadline) {
  // First: the address is checked with curl's URL parser, which this opens.
  auto http = Http::create(deadline);
  if (!http) {
    return std::unexpected(std::move(http.error()));
  }
  auto base = detail::accepted_base(server);
  if (!base) {
    return std::unexpected(Error::InvalidServer{});
  }
  return Client(std::move(*http), std::move(*base), std::move(token));
}

namespace {

Request make_request(const std::string& base, const std::optional<std::string>& token, bool post,
                     std::string path) {
  Request request{.post = post, .url = base + path, .headers = {}, .body = {}};
  if (token) {
    request.headers.push_back("Authorization: Bearer " + *token);
  }
  return request;
}

Request with_json(Request request, std::string body) {
  request.headers.push_back("Content-Type: application/json");
  request.body = std::move(body);
  return request;
}

}  // namespace

Operation<mobile::MobileAuth> Client::mobile_login(const mobile::MobileLogin& login) const {
  return record_answer<mobile::MobileAuth>(
      http_, with_json(make_request(base_, token_, true, "/api/auth/mobile/login"), to_json(login)));
}

Operation<mobile::MobileAuth> Client::mobile_refresh(const std::string& refresh_token) const {
  return record_answer<mobile::MobileAuth>(
      http_, with_json(make_request(base_, token_, true, "/api/auth/mobile/refresh"),
                       to_json(mobile::MobileRefresh{refresh_token})));
}

Operation<void> Client::logout() const {
  return status_answer(http_, make_request(base_, token_, true, "/api/auth/logout"));
}

Operation<std::vector<Company>> Client::companies() const {
  return record_answer<std::vector<Company>>(http_, make_request(base_, token_, false, "/api/companies"));
}

Operation<std::optional<ActiveSession>> Client::active_session() const {
  return record_answer<std::optional<ActiveSession>>(
      http_, make_request(base_, token_, false, "/api/me/active-session"));
}

Operation<WorkDay> Client::work_day(const std::string& company_id, const WorkDayQuery& query) const {
  std::string path = company_path(company_id, "/day") + "?";
  std::string pairs;
  append_query(pairs, query);
  return record_answer<WorkDay>(http_, make_request(base_, token_, false, path + pairs));
}

Operation<TrackingSettings> Client::tracking(const std::string& company_id) const {
  return record_answer<TrackingSettings>(
      http_, make_request(base_, token_, false, company_path(company_id, "/tracking")));
}

Operation<TimeSession> Client::clock_in(const std::string& company_id, const ClockIn& body) const {
  return record_answer<TimeSession>(
      http_,
      with_json(make_request(base_, token_, true, company_path(company_id, "/clock-in")), to_json(body)));
}

Operation<TimeSession> Client::clock_out(const std::string& company_id, const std::string& session_id) const {
  const std::string path =
      company_path(company_id, "/sessions/" + detail::path_segment(session_id) + "/clock-out");
  return record_answer<TimeSession>(http_, with_json(make_request(base_, token_, true, path), "null"));
}

Operation<void> Client::report_activity(const std::string& company_id, const ActivityReport& report) const {
  return status_answer(
      http_,
      with_json(make_request(base_, token_, true, company_path(company_id, "/activity")), to_json(report)));
}

Operation<ScreenshotRef> Client::upload_screenshot(const std::string& company_id,
                                                   const UploadScreenshot& query,
                                                   std::vector<std::uint8_t> jpeg) const {
  std::string pairs;
  append_query(pairs, query);
  Request request =
      make_request(base_, token_, true, company_path(company_id, "/activity/screenshots?") + pairs);
  request.headers.push_back("Content-Type: application/octet-stream");
  request.body.assign(jpeg.begin(), jpeg.end());
  return record_answer<ScreenshotRef>(http_, std::move(request));
}

Operation<void> Client::remove_time(const std::string& company_id, const RemoveTime& body) const {
  return status_answer(
      http_,
      with_json(make_request(base_, token_, true, company_path(company_id, "/time/remove")), to_json(body)));
}

}  // namespace zarne_client
