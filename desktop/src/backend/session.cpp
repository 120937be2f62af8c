#include "backend/session.hpp"

#include <mutex>

#include "backend/bundle.hpp"
#include "backend/device_name.hpp"
#include "backend/secret_service_store.hpp"
#include "backend/spawn.hpp"

namespace kelozarne::backend {
namespace {

using zarne_client::Client;
using zarne_core::mobile::MobileAuth;

constexpr std::string_view OPEN_CONTEXT = "open the system credential store";
constexpr std::string_view READ_CONTEXT = "read the system credential store";
constexpr std::string_view SAVE_CONTEXT = "save the session to the system credential store";

// A credential-store call, made on the blocking pool: the Secret Service may block on D-Bus (or on an
// unlock prompt) for as long as it likes, and must not stall the two workers meanwhile.
template <class F>
auto in_store(F call)
    -> asio::awaitable<std::expected<typename std::invoke_result_t<F&>::value_type, ErrorChain>> {
  auto outcome = co_await run_blocking(std::move(call));
  if (!outcome) {
    co_return std::unexpected(std::move(outcome.error()));
  }
  if (!*outcome) {
    co_return std::unexpected(ErrorChain(std::move(outcome->error())));
  }
  if constexpr (std::is_void_v<typename std::invoke_result_t<F&>::value_type>) {
    co_return std::expected<void, ErrorChain>{};
  } else {
    co_return std::move(**outcome);
  }
}

asio::awaitable<std::expected<CredentialItem, ErrorChain>> open_item(const Platform& platform,
                                                                     const std::string& server) {
  co_return context(co_await in_store([&] { return platform.store->open(std::string(BUNDLE_ID), server); }),
                    OPEN_CONTEXT);
}

// One change of a credential-store item at a time in this process: a sign-out reads, compares and
// deletes its item in one step, which another session's save must not split.
std::mutex& store_changes() {
  static std::mutex changes;
  return changes;
}

asio::awaitable<std::expected<void, ErrorChain>> save(const CredentialItem& item,
                                                      const std::string& refresh_token) {
  const std::string secret = zarne_core::to_json(Stored{refresh_token});
  co_return co_await in_store([&] {
    std::lock_guard changes(store_changes());
    return item.write(secret);
  });
}

bool is_api_status(const ErrorChain& error, std::uint16_t status) {
  const auto* client = error.downcast<zarne_client::Error>();
  return client != nullptr && client->status() == status;
}

}  // namespace

Platform system_platform() {
  return Platform{std::make_shared<SecretServiceStore>(), &system_now_ms};
}

Session::Session(std::string server, Tokens tokens, zarne_core::User user, Platform platform)
    : server_(std::make_shared<const std::string>(std::move(server))),
      shared_(std::make_shared<Shared>()),
      user_(std::move(user)),
      platform_(std::move(platform)) {
  shared_->saved_refresh_token = tokens.refresh_token;
  shared_->tokens = std::move(tokens);
}

asio::awaitable<std::expected<Session, ErrorChain>> Session::from_auth(std::string server, MobileAuth auth,
                                                                       Platform platform) {
  auto item = co_await open_item(platform, server);
  if (!item) {
    co_return std::unexpected(std::move(item.error()));
  }
  if (auto saved = co_await save(*item, auth.refresh_token); !saved) {
    co_return std::unexpected(std::move(saved.error()).context(std::string(SAVE_CONTEXT)));
  }
  Tokens tokens{std::move(auth.access_token), std::move(auth.refresh_token), auth.access_expires_at};
  co_return Session(std::move(server), std::move(tokens), std::move(auth.user), std::move(platform));
}

asio::awaitable<std::expected<Session, ErrorChain>> Session::sign_in(std::string server, std::string email,
                                                                     std::string password,
                                                                     Platform platform) {
  auto client = Client::create(server, std::nullopt);
  if (!client) {
    co_return std::unexpected(ErrorChain(std::move(client.error())));
  }
  zarne_core::mobile::MobileLogin login{std::move(email), std::move(password), device_name(),
                                        zarne_core::mobile::MobilePlatform::Macos};
  auto auth = co_await client->mobile_login(std::move(login));
  if (!auth) {
    co_return std::unexpected(ErrorChain(std::move(auth.error())));
  }
  co_return co_await from_auth(std::move(server), std::move(*auth), std::move(platform));
}

asio::awaitable<std::expected<std::optional<Session>, ErrorChain>> Session::resume(std::string server,
                                                                                   Platform platform) {
  auto item = co_await open_item(platform, server);
  if (!item) {
    co_return std::unexpected(std::move(item.error()));
  }
  auto secret = co_await in_store([&] { return item->read(); });
  if (!secret) {
    const auto* store_error = secret.error().downcast<CredentialStoreError>();
    if (store_error != nullptr && store_error->no_item()) {
      co_return std::nullopt;
    }
    co_return std::unexpected(std::move(secret.error()).context(std::string(READ_CONTEXT)));
  }
  auto stored = zarne_core::from_json<Stored>(*secret);
  if (!stored) {
    co_return std::unexpected(ErrorChain(std::move(stored.error())));
  }
  auto client = Client::create(server, std::nullopt);
  if (!client) {
    co_return std::unexpected(ErrorChain(std::move(client.error())));
  }
  auto auth = co_await client->mobile_refresh(stored->refresh_token);
  if (!auth) {
    ErrorChain error(std::move(auth.error()));
    if (!is_api_status(error, 401)) {
      co_return std::unexpected(std::move(error));
    }
    // The service no longer knows this token: forget it, whatever the deletion says.
    auto again = co_await open_item(platform, server);
    if (!again) {
      co_return std::unexpected(std::move(again.error()));
    }
    co_await in_store([&] { return again->remove(); });
    co_return std::nullopt;
  }
  auto session = co_await from_auth(std::move(server), std::move(*auth), std::move(platform));
  if (!session) {
    co_return std::unexpected(std::move(session.error()));
  }
  co_return std::move(*session);
}

asio::awaitable<std::expected<Client, ErrorChain>> Session::authorised_client() {
  Tokens& tokens = shared_->tokens;
  // Compared without subtracting: the service's expiry may lie so far in the past that the difference
  // would not fit.
  if (tokens.access_expires_at <= platform_.now_ms() + RENEW_WITHIN_MS) {
    auto renewer = Client::create(*server_, std::nullopt);
    if (!renewer) {
      co_return std::unexpected(ErrorChain(std::move(renewer.error())));
    }
    auto auth = co_await renewer->mobile_refresh(tokens.refresh_token);
    if (!auth) {
      co_return std::unexpected(ErrorChain(std::move(auth.error())));
    }
    // Save before replacing: the tokens in memory are never newer than the stored secret. A forgotten
    // session (signing out) keeps them in memory only.
    if (shared_->stored) {
      auto item = co_await open_item(platform_, *server_);
      if (!item) {
        co_return std::unexpected(std::move(item.error()));
      }
      const std::string secret = zarne_core::to_json(Stored{auth->refresh_token});
      auto saved = co_await in_store([&]() -> std::expected<void, CredentialStoreError> {
        std::lock_guard changes(store_changes());
        // Forgotten since the test above: the item is gone or belongs to a later sign-in.
        if (!shared_->stored) {
          return {};
        }
        auto written = item->write(secret);
        if (written) {
          shared_->saved_refresh_token = auth->refresh_token;
        }
        return written;
      });
      if (!saved) {
        co_return std::unexpected(std::move(saved.error()));
      }
    }
    tokens = Tokens{std::move(auth->access_token), std::move(auth->refresh_token), auth->access_expires_at};
  }
  auto client = Client::create(*server_, tokens.access_token);
  if (!client) {
    co_return std::unexpected(ErrorChain(std::move(client.error())));
  }
  co_return std::move(*client);
}

asio::awaitable<std::expected<void, ErrorChain>> Session::forget() {
  // The frame keeps its own copy, so the job does not depend on the caller's session staying alive.
  return [](Session self) -> asio::awaitable<std::expected<void, ErrorChain>> {
    Shared& shared = *self.shared_;
    auto item = co_await open_item(self.platform_, *self.server_);
    // No token lock: a request of this session may hang for its whole deadline, and the item must be
    // gone before that.
    auto removed = co_await in_store([&]() -> std::expected<void, CredentialStoreError> {
      std::lock_guard changes(store_changes());
      if (!shared.stored.exchange(false) || !item) {
        return {};
      }
      if (auto secret = item->read()) {
        auto stored = zarne_core::from_json<Stored>(*secret);
        if (stored && stored->refresh_token != shared.saved_refresh_token) {
          return {};
        }
      }
      auto deleted = item->remove();
      if (!deleted && deleted.error().no_item()) {
        return {};
      }
      return deleted;
    });
    if (!item) {
      co_return std::unexpected(std::move(item.error()));
    }
    co_return removed;
  }(*this);
}

asio::awaitable<void> Session::log_out() {
  return [](Session self) -> asio::awaitable<void> {
    // The logout and the end are one step under the lock: a call queued behind the logout would only
    // meet a revoked token.
    auto held = co_await self.shared_->lock.lock();
    if (self.shared_->ended) {
      co_return;
    }
    if (auto client = co_await self.authorised_client()) {
      co_await client->logout();
    }
    self.shared_->ended = true;
  }(*this);
}

asio::awaitable<std::expected<void, ErrorChain>> Session::sign_out() {
  return [](Session self) -> asio::awaitable<std::expected<void, ErrorChain>> {
    auto forgotten = co_await self.forget();
    co_await self.log_out();
    co_return forgotten;
  }(*this);
}

}  // namespace kelozarne::backend
