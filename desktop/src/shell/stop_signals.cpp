#include "shell/stop_signals.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "ui/channel.hpp"

namespace kelozarne::shell {

namespace {

constexpr std::array STOPS{SIGTERM, SIGINT};
constexpr char STOP = 's';
constexpr char DONE = 'd';

// The write end of the wake-up pipe; a signal handler may only write to it.
std::atomic<int> wake_fd{-1};

void on_stop(int) {
  int saved = errno;
  int fd = wake_fd.load();
  if (fd >= 0) [[maybe_unused]]
    auto written = write(fd, &STOP, 1);
  errno = saved;
}

}  // namespace

struct StopSignals::State {
  int read_fd = -1;
  int write_fd = -1;
  std::array<struct sigaction, STOPS.size()> previous{};
  std::thread thread;
};

StopSignals::StopSignals(std::unique_ptr<State> state) : state_(std::move(state)) {}
StopSignals::StopSignals(StopSignals&&) noexcept = default;
StopSignals& StopSignals::operator=(StopSignals&&) noexcept = default;

StopSignals::~StopSignals() {
  if (!state_)
    return;
  for (std::size_t i = 0; i < STOPS.size(); ++i)
    sigaction(STOPS[i], &state_->previous[i], nullptr);
  wake_fd.store(-1);
  [[maybe_unused]] auto written = write(state_->write_fd, &DONE, 1);
  state_->thread.join();
  close(state_->read_fd);
  close(state_->write_fd);
}

std::expected<StopSignals, std::string> StopSignals::install(ui::App& app) {
  std::array<int, 2> fds{};
  if (pipe2(fds.data(), O_CLOEXEC) != 0)
    return std::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
  auto state = std::make_unique<State>();
  state->read_fd = fds[0];
  state->write_fd = fds[1];

  // Signal handlers can do almost nothing; a thread of our own turns the byte into a UI-thread quit.
  auto [stops, received] = ui::channel<char>();
  state->thread = std::thread([fd = fds[0], stops = std::move(stops)] {
    char byte = 0;
    for (;;) {
      auto got = read(fd, &byte, 1);
      if (got < 0 && errno == EINTR)
        continue;
      if (got != 1 || byte == DONE)
        return;
      stops.send(byte);
    }
  });
  app.spawn([received = std::move(received)](ui::App& app) mutable -> ui::Task {
       if (co_await received.recv())
         app.quit();
     })
      .detach();

  wake_fd.store(fds[1]);
  struct sigaction action {};
  action.sa_handler = on_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < STOPS.size(); ++i)
    sigaction(STOPS[i], &action, &state->previous[i]);
  return StopSignals(std::move(state));
}

}  // namespace kelozarne::shell
