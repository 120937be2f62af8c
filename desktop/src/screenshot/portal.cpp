// The desktop portal's Screenshot request over GDBus, without a main loop of the caller's: the
// request's answer arrives as a signal, dispatched here in a main context of this call's own.
#include <fmt/format.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <memory>
#include <string>

#include "backend/session_bus.hpp"
#include "screenshot/wayland.hpp"

namespace kelozarne::screenshot::wayland {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* request_token = "kelozarne_screenshot";

template <class T, auto Free>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

backend::ErrorChain failure(std::string text) {
  return backend::CaptureError{std::move(text)};
}

backend::ErrorChain failure(std::string_view what, GError* error) {
  std::string text = fmt::format("{}: {}", what, error != nullptr ? error->message : "unknown error");
  g_clear_error(&error);
  return failure(std::move(text));
}

// The portal's answer: 0 granted (with the picture's uri), 1 cancelled, 2 refused.
struct Answer {
  bool arrived = false;
  guint32 response = 2;
  Owned<GVariant, g_variant_unref> results;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
  auto& answer = *static_cast<Answer*>(data);
  if (answer.arrived || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
    return;
  }
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer.response, &results);
  answer.results.reset(results);
  answer.arrived = true;
}

// The request object the portal makes for our token: its path is known before the call, so the
// answer cannot slip past between the call's return and the subscription.
std::string request_path(GDBusConnection* bus) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':') {
    sender.erase(0, 1);
  }
  for (char& c : sender) {
    if (c == '.') {
      c = '_';
    }
  }
  return fmt::format("{}/request/{}/{}", portal_path, sender, request_token);
}

class Subscription {
 public:
  Subscription(GDBusConnection* bus, const std::string& path, Answer& answer)
      : bus_(bus),
        id_(g_dbus_connection_signal_subscribe(bus, portal_name, "org.freedesktop.portal.Request", "Response",
                                               path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response,
                                               &answer, nullptr)) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { g_dbus_connection_signal_unsubscribe(bus_, id_); }

 private:
  GDBusConnection* bus_;
  guint id_;
};

// Makes `context` the thread's default for as long as it lives, so signals are dispatched in it.
class ThreadContext {
 public:
  ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_.get()); }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  ~ThreadContext() { g_main_context_pop_thread_default(context_.get()); }
  GMainContext* get() const { return context_.get(); }

 private:
  Owned<GMainContext, g_main_context_unref> context_;
};

gboolean on_deadline(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

std::expected<std::vector<std::uint8_t>, backend::ErrorChain> read_and_remove(const char* uri) {
  GError* error = nullptr;
  Owned<gchar, g_free> path(g_filename_from_uri(uri, nullptr, &error));
  if (!path) {
    return std::unexpected(failure("the desktop portal gave no file", error));
  }
  gchar* contents = nullptr;
  gsize length = 0;
  const bool read = g_file_get_contents(path.get(), &contents, &length, &error);
  // The picture is ours alone: it is not left on the disk once read, whatever happens next.
  g_unlink(path.get());
  if (!read) {
    return std::unexpected(failure("read the desktop portal's picture", error));
  }
  Owned<gchar, g_free> owned(contents);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents);
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, backend::ErrorChain> portal_screenshot(
    std::chrono::milliseconds deadline) {
  const ThreadContext context;
  GError* error = nullptr;
  auto connected = backend::connect_session_bus();
  if (!connected) {
    return std::unexpected(failure("connect to the session bus: " + connected.error()));
  }
  // Our own connection: the portal answers only the connection that asked, and the answer is
  // dispatched in this call's context.
  GDBusConnection* bus = connected->get();
  Answer answer;
  const std::string expected_path = request_path(bus);
  std::optional<Subscription> subscription(std::in_place, bus, expected_path, answer);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(request_token));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  const auto timeout_ms = static_cast<gint>(deadline.count());
  Owned<GVariant, g_variant_unref> handle(g_dbus_connection_call_sync(
      bus, portal_name, portal_path, "org.freedesktop.portal.Screenshot", "Screenshot",
      g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms,
      nullptr, &error));
  if (!handle) {
    return std::unexpected(failure("ask the desktop portal for a screenshot", error));
  }
  const gchar* request = nullptr;
  g_variant_get(handle.get(), "(&o)", &request);
  if (expected_path != request) {
    // Portals before version 0.9 named the request object themselves.
    subscription.emplace(bus, request, answer);
  }

  bool expired = false;
  Owned<GSource, g_source_unref> timer(g_timeout_source_new(static_cast<guint>(timeout_ms)));
  g_source_set_callback(timer.get(), on_deadline, &expired, nullptr);
  g_source_attach(timer.get(), context.get());
  while (!answer.arrived && !expired) {
    g_main_context_iteration(context.get(), TRUE);
  }
  g_source_destroy(timer.get());
  if (!answer.arrived) {
    g_dbus_connection_call_sync(bus, portal_name, request, "org.freedesktop.portal.Request", "Close", nullptr,
                                nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  }
  subscription.reset();

  if (!answer.arrived) {
    return std::unexpected(failure("the desktop portal did not answer"));
  }
  if (answer.response == 1) {
    return std::unexpected(failure("the screenshot was cancelled"));
  }
  const gchar* uri = nullptr;
  if (answer.response != 0 || !g_variant_lookup(answer.results.get(), "uri", "&s", &uri)) {
    return std::unexpected(failure("the desktop portal refused the screenshot"));
  }
  return read_and_remove(uri);
}

}  // namespace kelozarne::screenshot::wayland
