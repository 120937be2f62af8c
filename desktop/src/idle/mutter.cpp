#include "idle/mutter.hpp"

#include <gio/gio.h>

namespace kelozarne::idle {

namespace {

// Asked on the UI thread once a second; a monitor that hangs must not hold the window for long.
constexpr int call_timeout_ms = 500;

std::optional<std::uint64_t> idle_ms(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
      "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, call_timeout_ms, nullptr, nullptr);
  if (reply == nullptr) {
    return std::nullopt;
  }
  guint64 ms = 0;
  g_variant_get(reply, "(t)", &ms);
  g_variant_unref(reply);
  return ms;
}

}  // namespace

std::unique_ptr<MutterIdle> MutterIdle::connect() {
  auto bus = backend::connect_session_bus();
  if (!bus || !idle_ms(bus->get())) {
    return nullptr;
  }
  return std::unique_ptr<MutterIdle>(new MutterIdle(std::move(*bus)));
}

std::optional<double> MutterIdle::seconds() const {
  const auto ms = idle_ms(bus_.get());
  if (!ms) {
    return std::nullopt;
  }
  return static_cast<double>(*ms) / 1000.0;
}

}  // namespace kelozarne::idle
