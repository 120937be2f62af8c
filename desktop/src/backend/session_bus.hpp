#pragma once
// A D-Bus session bus connection of the caller's own (GDBus), for the desktop's own services: the
// desktop portal and GNOME's idle monitor.

#include <expected>
#include <memory>
#include <string>

using GDBusConnection = struct _GDBusConnection;

namespace kelozarne::backend {

struct CloseBus {
  void operator()(GDBusConnection* bus) const;
};
using SessionBus = std::unique_ptr<GDBusConnection, CloseBus>;

// A new connection, not the process-wide shared one: signals the caller subscribes to on it are
// dispatched in the caller's thread-default main context, and a bus that goes away does not end the
// process. Fails with the bus's own reason.
std::expected<SessionBus, std::string> connect_session_bus();

}  // namespace kelozarne::backend
