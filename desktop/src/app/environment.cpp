#include "app/environment.hpp"

#include <fmt/format.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdio>

#include "backend/desktop_session.hpp"
#include "idle/idle.hpp"
#include "screenshot/screens.hpp"

namespace kelozarne::app {

namespace {

asio::awaitable<void> sleep_on_runtime(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

Environment system_environment() {
  Environment environment;
  environment.platform = backend::system_platform();
  environment.idle_seconds = backend::desktop_session() == backend::DesktopSession::wayland
                                 ? idle::wayland_seconds
                                 : idle::x11_seconds;
  environment.capture = screenshot::capture_jpeg;
  environment.sleep = sleep_on_runtime;
  environment.diagnostic = [](std::string_view line) { fmt::print(stderr, "{}\n", line); };
  return environment;
}

}  // namespace kelozarne::app
