/*
 * Opens a private session-bus connection: it looks up the bus address, then connects with client
 * authentication as a message-bus connection, and hands it out owned by CloseBus. On release,
 * CloseBus closes the connection and drops the reference.
 */
#include "backend/session_bus.hpp"

#include <gio/gio.h>

namespace kelozarne::backend {

void CloseBus::operator()(GDBusConnection* bus) const {
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

std::expected<SessionBus, std::string> connect_session_bus() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusConnection* bus = nullptr;
  if (address != nullptr) {
    bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  if (bus == nullptr) {
    // Reached both when the address lookup fails and when connecting fails; either way, the GError
    // is cleared once its message is copied.
    std::string reason = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
    return std::unexpected(std::move(reason));
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return SessionBus(bus);
}

}  // namespace kelozarne::backend
