// The desktop portal's Screenshot request over GDBus, without a main loop of the caller's: the
// request's answer arrives as a signal, dispatched here in a main context of this call's own.
#include <fmt/format.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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

// The portal's answer: 0 granted (with the picture's uri), 1 cancelled (or, without a dialog, failed),
// 2 refused.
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

// Makes `context` the thread's default while it lives, so signals subscribed meanwhile are dispatched in it.
class ThreadDefault {
 public:
  explicit ThreadDefault(GMainContext* context) : context_(context) {
    g_main_context_push_thread_default(context);
  }
  ThreadDefault(const ThreadDefault&) = delete;
  ThreadDefault& operator=(const ThreadDefault&) = delete;
  ~ThreadDefault() { g_main_context_pop_thread_default(context_); }

 private:
  GMainContext* context_;
};

gboolean on_deadline(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

// One request and all it listens with, kept together so that a request the portal has not answered
// in time can go on waiting on a thread of its own. Members end in reverse order: the subscription
// before the bus it is on.
struct Request {
  Owned<GMainContext, g_main_context_unref> context{g_main_context_new()};
  backend::SessionBus bus;
  std::string path;
  Answer answer;
  std::optional<Subscription> subscription;

  // Dispatches the answer until it arrives or `wait` has passed; whether it arrived.
  bool await_answer(std::chrono::milliseconds wait) {
    bool expired = false;
    Owned<GSource, g_source_unref> timer(g_timeout_source_new(static_cast<guint>(wait.count())));
    g_source_set_callback(timer.get(), on_deadline, &expired, nullptr);
    g_source_attach(timer.get(), context.get());
    while (!answer.arrived && !expired) {
      g_main_context_iteration(context.get(), TRUE);
    }
    g_source_destroy(timer.get());
    return answer.arrived;
  }

  // The picture's uri when the portal granted the request and named one.
  const gchar* picture() const {
    const gchar* uri = nullptr;
    if (answer.response != 0 || !answer.results ||
        !g_variant_lookup(answer.results.get(), "uri", "&s", &uri)) {
      return nullptr;
    }
    return uri;
  }
};

// A portal may still take the picture after we stopped waiting: KDE's, resumed late, saves it into
// ~/Pictures even when the request was closed, and a closed request is never answered, so the file's
// name would never be known. A request without an answer in time therefore stays open for `wait` on a
// thread of its own: the picture of a late answer is removed; a request still unanswered then is
// closed. A picture saved later than that, or after the process ends, cannot be known and stays.
void remove_late_picture(std::unique_ptr<Request> request, std::chrono::milliseconds wait) {
  std::thread([request = std::move(request), wait] {
    const ThreadDefault thread_default(request->context.get());
    if (!request->await_answer(wait)) {
      g_dbus_connection_call_sync(request->bus.get(), portal_name, request->path.c_str(),
                                  "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
      return;
    }
    if (const gchar* uri = request->picture()) {
      Owned<gchar, g_free> path(g_filename_from_uri(uri, nullptr, nullptr));
      if (path) {
        g_unlink(path.get());
      }
    }
  }).detach();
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
    std::chrono::milliseconds deadline, std::chrono::milliseconds late_answer_wait) {
  auto request = std::make_unique<Request>();
  std::optional<backend::ErrorChain> call_failed;
  bool call_timed_out = false;
  {
    const ThreadDefault thread_default(request->context.get());
    auto connected = backend::connect_session_bus();
    if (!connected) {
      return std::unexpected(failure("connect to the session bus: " + connected.error()));
    }
    // Our own connection: the portal answers only the connection that asked, and the answer is
    // dispatched in this request's context.
    request->bus = std::move(*connected);
    GDBusConnection* bus = request->bus.get();
    request->path = request_path(bus);
    request->subscription.emplace(bus, request->path, request->answer);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(request_token));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    // The portal returns the request at once and answers it later; the call itself is given at least
    // D-Bus's usual time whatever the deadline for the answer.
    const auto call_timeout = std::max<std::chrono::milliseconds>(deadline, std::chrono::seconds(25));
    GError* error = nullptr;
    Owned<GVariant, g_variant_unref> handle(g_dbus_connection_call_sync(
        bus, portal_name, portal_path, "org.freedesktop.portal.Screenshot", "Screenshot",
        g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(call_timeout.count()), nullptr, &error));
    if (handle) {
      const gchar* path = nullptr;
      g_variant_get(handle.get(), "(&o)", &path);
      if (request->path != path) {
        // Portals before version 0.9 named the request object themselves.
        request->path = path;
        request->subscription.emplace(bus, request->path, request->answer);
      }
      request->await_answer(deadline);
    } else {
      call_timed_out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
      call_failed = failure("ask the desktop portal for a screenshot", error);
    }
  }
  if (call_failed) {
    // A portal too slow even to return the request may still make it, at the path it is known by.
    if (call_timed_out) {
      remove_late_picture(std::move(request), late_answer_wait);
    }
    return std::unexpected(std::move(*call_failed));
  }
  if (!request->answer.arrived) {
    remove_late_picture(std::move(request), late_answer_wait);
    return std::unexpected(failure("the desktop portal did not answer"));
  }
  // Without a dialog there is nobody to cancel: KDE's portal answers 1 when it cannot save the picture.
  if (request->answer.response == 1) {
    return std::unexpected(failure("the desktop portal could not take the screenshot"));
  }
  const gchar* uri = request->picture();
  if (uri == nullptr) {
    return std::unexpected(failure("the desktop portal refused the screenshot"));
  }
  return read_and_remove(uri);
}

}  // namespace kelozarne::screenshot::wayland
