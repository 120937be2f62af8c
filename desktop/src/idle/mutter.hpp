#pragma once
// GNOME's idle time: Mutter tells it on the session bus (org.gnome.Mutter.IdleMonitor), since it
// offers no Wayland idle protocol.

#include <memory>
#include <optional>

#include "backend/session_bus.hpp"

namespace kelozarne::idle {

class MutterIdle {
 public:
  // Null when no session bus or no Mutter answers.
  static std::unique_ptr<MutterIdle> connect();

  // Mutter's GetIdletime in seconds; none when it does not answer.
  std::optional<double> seconds() const;

 private:
  explicit MutterIdle(backend::SessionBus bus) : bus_(std::move(bus)) {}
  backend::SessionBus bus_;
};

}  // namespace kelozarne::idle
