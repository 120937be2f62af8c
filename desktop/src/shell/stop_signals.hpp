#pragma once

#include <expected>
#include <memory>
#include <string>

#include "ui/app.hpp"

namespace kelozarne::shell {

// While it lives, SIGTERM and SIGINT quit the application as `Quit` does, so the process ends through
// its normal way out (the instance socket is removed on it) instead of dying where it stands.
// UI thread only; at most one at a time in a process.
class StopSignals {
 public:
  static std::expected<StopSignals, std::string> install(ui::App& app);
  StopSignals(StopSignals&&) noexcept;
  StopSignals& operator=(StopSignals&&) noexcept;
  // Puts the handlers that were there before back.
  ~StopSignals();

  struct State;

 private:
  explicit StopSignals(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kelozarne::shell
