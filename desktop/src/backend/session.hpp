#pragma once
// Session: the signed-in state: the user, the base URL it belongs to, and the tokens that authorise
// requests. A session exists only once its refresh token has been saved in the credential store.
//
// Every operation here is a coroutine meant to run inside a job on the network run-time
// (backend/spawn.hpp). Copies of a Session share `server` and the tokens, so a renewal made through
// any copy is seen by all of them; hand each job its own copy.

#include <asio/awaitable.hpp>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "backend/async_mutex.hpp"
#include "backend/clock.hpp"
#include "backend/credential_store.hpp"
#include "backend/error_chain.hpp"
#include "backend/stored.hpp"
#include "zarne_client/client.hpp"
#include "zarne_core/mobile.hpp"

namespace kelozarne::backend {

// The current tokens; the three are always replaced together. Never printed or logged.
struct Tokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t access_expires_at = 0;
};

// What a session needs from the machine: the credential store and the millisecond clock.
struct Platform {
  std::shared_ptr<CredentialStore> store;
  Clock now_ms;
};

// The Secret Service and the wall clock.
Platform system_platform();

// A token with this much time left, or less, is renewed before the request (60,000 ms left is used).
inline constexpr std::int64_t RENEW_WITHIN_MS = 59'999;

class Session {
 public:
  // The stored session for `server`, renewed with the service; none when nothing is stored or the
  // service refused the stored token (HTTP 401, the item is then deleted).
  static asio::awaitable<std::expected<std::optional<Session>, ErrorChain>> resume(
      std::string server, Platform platform = system_platform());

  // Signs in with the e-mail (already trimmed) and the password as typed.
  static asio::awaitable<std::expected<Session, ErrorChain>> sign_in(std::string server, std::string email,
                                                                     std::string password,
                                                                     Platform platform = system_platform());

  // Saves the answer's refresh token, then builds the session.
  static asio::awaitable<std::expected<Session, ErrorChain>> from_auth(std::string server,
                                                                       zarne_core::mobile::MobileAuth auth,
                                                                       Platform platform);

  // Runs `request(client)` on a client carrying a fresh enough access token, renewing it first when
  // needed. `request` returns asio::awaitable<std::expected<R, zarne_client::Error>>. Calls of one
  // session and its copies run one at a time, in the order they were made. Once the session has been
  // signed out, through any copy, a call fails at once with SessionEnded: nothing is sent, renewed or
  // saved.
  template <class Request>
  auto call(Request request);

  // The first step of a sign-out: deletes the stored item and, from then on, the renewals of this
  // session and its copies keep their tokens in memory only; nothing of it is ever written to the
  // store again, so a quit before the logout leaves nothing to resume. An item that holds another
  // session's refresh token (someone signed in again for this base URL meanwhile) is left alone. Only
  // the first call, through any copy, touches the store.
  asio::awaitable<std::expected<void, ErrorChain>> forget();

  // Logs out at the service (its outcome ignored) and ends the session for every copy. Forget the
  // session first, or a renewal made for the logout is saved.
  asio::awaitable<void> log_out();

  // forget(), then log_out(); the outcome is forget's.
  asio::awaitable<std::expected<void, ErrorChain>> sign_out();

  const std::string& server() const { return *server_; }
  const zarne_core::User& user() const { return user_; }

  // Calls waiting for the token lock right now.
  std::size_t queued_calls() const { return shared_->lock.waiters(); }

 private:
  struct Shared {
    AsyncMutex lock;
    Tokens tokens;       // only touched while `lock` is held
    bool ended = false;  // signed out; only touched while `lock` is held
    // Still the stored session: renewals save to the item. Cleared once by forget(), under the
    // process's store-change lock (session.cpp); read without it only to skip opening the store.
    std::atomic<bool> stored{true};
    std::string saved_refresh_token;  // what the item holds for this session; under the same lock
  };

  Session(std::string server, Tokens tokens, zarne_core::User user, Platform platform);

  // Under the lock: renews the tokens when they are close to expiry, then makes the client.
  asio::awaitable<std::expected<zarne_client::Client, ErrorChain>> authorised_client();

  std::shared_ptr<const std::string> server_;
  std::shared_ptr<Shared> shared_;
  zarne_core::User user_;
  Platform platform_;
};

namespace detail {
template <class A>
struct RequestResult;
template <class R>
struct RequestResult<asio::awaitable<std::expected<R, zarne_client::Error>>> {
  using type = R;
};
}  // namespace detail

template <class Request>
auto Session::call(Request request) {
  using R = typename detail::RequestResult<std::invoke_result_t<Request&, zarne_client::Client&>>::type;
  return [](Session self, Request request) -> asio::awaitable<std::expected<R, ErrorChain>> {
    auto held = co_await self.shared_->lock.lock();
    if (self.shared_->ended) {
      co_return std::unexpected(ErrorChain(SessionEnded{}));
    }
    auto client = co_await self.authorised_client();
    if (!client) {
      co_return std::unexpected(std::move(client.error()));
    }
    auto result = co_await request(*client);
    if (!result) {
      co_return std::unexpected(ErrorChain(std::move(result.error())));
    }
    if constexpr (std::is_void_v<R>) {
      co_return std::expected<void, ErrorChain>{};
    } else {
      co_return std::move(*result);
    }
  }(*this, std::move(request));
}

}  // namespace kelozarne::backend
