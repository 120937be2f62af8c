#pragma once
// Client: the service's HTTP API. Made afresh for each call, with or without an access token; it checks the
// base URL once, when it is made, and turns every answer into a record or one Error. It does not retry,
// renew tokens or treat any status specially: those decisions are its callers'.
//
// Run-time: every operation is an awaitable for the caller's Asio executor, which also drives the exchange
// (its sockets and its deadline are watched there; no thread blocks on the network), and the operation
// resumes on that executor. Each operation copies what it needs when it is called, so the Client and
// the arguments may go away before the operation is awaited. Operations of one Client may run at once.

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarne_client/error.hpp"
#include "zarne_core/mobile.hpp"
#include "zarne_core/records.hpp"

namespace zarne_client {

namespace detail {
class Http;
}

// The most of an answer's body the client reads. The largest answers a real account gets are a day of
// clocking in and out every minute (about 420 KB of WorkDay) and a thousand companies with long names
// (about 190 KB); this leaves a wide margin. A success answer with a longer body is an Error::Http; a
// refusal with one counts by its status alone, as a refusal whose body is no ApiError.
inline constexpr std::size_t max_body = std::size_t{4} << 20;

template <class T>
using Operation = asio::awaitable<std::expected<T, Error>>;

class Client {
 public:
  // Error::InvalidServer when `server` breaks the base URL rules (https, or http only for localhost,
  // 127.0.0.1 and [::1]; no user information, query or fragment; no path beyond "/"; any port);
  // Error::Http when the HTTP handle cannot be built. The token, when present, is sent as a bearer
  // credential with every request.
  static std::expected<Client, Error> create(std::string server, std::optional<std::string> token);
  // The same with another limit for the whole exchange than the usual 20 seconds.
  static std::expected<Client, Error> create(std::string server, std::optional<std::string> token,
                                             std::chrono::milliseconds deadline);

  // The server text as given, every trailing "/" removed; request paths follow it directly.
  const std::string& base() const { return base_; }

  // ---- The service's operations. Identifiers from the service go into the path as one segment each. ----

  Operation<zarne_core::mobile::MobileAuth> mobile_login(const zarne_core::mobile::MobileLogin& login) const;
  Operation<zarne_core::mobile::MobileAuth> mobile_refresh(const std::string& refresh_token) const;
  Operation<void> logout() const;
  Operation<std::vector<zarne_core::Company>> companies() const;
  // None when the service answers null: no work session is open.
  Operation<std::optional<zarne_core::ActiveSession>> active_session() const;
  Operation<zarne_core::WorkDay> work_day(const std::string& company_id,
                                          const zarne_core::WorkDayQuery& query) const;
  Operation<zarne_core::TrackingSettings> tracking(const std::string& company_id) const;
  Operation<zarne_core::TimeSession> clock_in(const std::string& company_id,
                                              const zarne_core::ClockIn& body) const;
  Operation<zarne_core::TimeSession> clock_out(const std::string& company_id,
                                               const std::string& session_id) const;
  Operation<void> report_activity(const std::string& company_id,
                                  const zarne_core::ActivityReport& report) const;
  // The JPEG bytes are sent unchanged as "application/octet-stream".
  Operation<zarne_core::ScreenshotRef> upload_screenshot(const std::string& company_id,
                                                         const zarne_core::UploadScreenshot& query,
                                                         std::vector<std::uint8_t> jpeg) const;
  Operation<void> remove_time(const std::string& company_id, const zarne_core::RemoveTime& body) const;

 private:
  Client(std::shared_ptr<const detail::Http> http, std::string base, std::optional<std::string> token)
      : http_(std::move(http)), base_(std::move(base)), token_(std::move(token)) {}

  std::shared_ptr<const detail::Http> http_;
  std::string base_;
  std::optional<std::string> token_;
};

}  // namespace zarne_client
