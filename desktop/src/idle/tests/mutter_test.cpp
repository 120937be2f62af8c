// GNOME's idle time from a real headless mutter (testing/wayland-session --mutter), whose Wayland side
// offers no idle protocol; a key comes through mutter's own remote-desktop interface.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "backend/session_bus.hpp"
#include "idle/idle.hpp"

namespace kelozarne::idle {
namespace {

constexpr const char* remote_desktop = "org.gnome.Mutter.RemoteDesktop";

// A remote-desktop session lives as long as the connection that made it.
class Keyboard {
 public:
  Keyboard() {
    auto bus = backend::connect_session_bus();
    if (!bus) {
      ADD_FAILURE() << bus.error();
      return;
    }
    bus_ = std::move(*bus);
    GVariant* made = call("/org/gnome/Mutter/RemoteDesktop", remote_desktop, "CreateSession", nullptr);
    if (made == nullptr) {
      return;
    }
    const gchar* path = nullptr;
    g_variant_get(made, "(&o)", &path);
    session_ = path;
    g_variant_unref(made);
    release(call(session_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr));
  }

  void press_space() {
    for (const gboolean down : {gboolean{TRUE}, gboolean{FALSE}}) {
      // Evdev's KEY_SPACE.
      release(call(session_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeycode",
                   g_variant_new("(ub)", 57u, down)));
    }
  }

 private:
  GVariant* call(const char* path, const char* interface, const char* method, GVariant* arguments) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus_.get(), remote_desktop, path, interface, method, arguments, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr) {
      ADD_FAILURE() << method << ": " << error->message;
      g_clear_error(&error);
    }
    return reply;
  }
  static void release(GVariant* reply) {
    if (reply != nullptr) {
      g_variant_unref(reply);
    }
  }

  backend::SessionBus bus_;
  std::string session_;
};

// Reads the probe until `holds` says yes; the deadline only guards against a hang.
template <class Holds>
std::optional<double> read_until(const WaylandIdle& idle, Holds holds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::optional<double> seconds;
  while (std::chrono::steady_clock::now() < deadline) {
    seconds = idle.seconds();
    if (seconds && holds(*seconds)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return seconds;
}

TEST(MutterIdle, GnomeIsAskedThroughMuttersIdleMonitor) {
  const WaylandIdle idle = wayland_idle();
  ASSERT_EQ(idle.source, Source::mutter);

  // No input yet: the idle time grows past the activity window.
  const auto still = read_until(idle, [](double s) { return s >= 2.0; });
  ASSERT_TRUE(still.has_value());
  EXPECT_GE(*still, 2.0);
  EXPECT_EQ(ms_from(still).value() / 1000, static_cast<std::uint64_t>(*still));

  Keyboard keyboard;
  keyboard.press_space();
  const auto after = read_until(idle, [](double s) { return s < 1.5; });
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(*after, 1.5);
}

}  // namespace
}  // namespace kelozarne::idle
