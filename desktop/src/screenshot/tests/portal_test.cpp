// The desktop portal's Screenshot request against a portal of the test's own on a private session bus
// (testing/harness --needs=bus), which answers when the test says so.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/session_bus.hpp"
#include "screenshot/wayland.hpp"

namespace kelozarne::screenshot::wayland {
namespace {

using namespace std::chrono_literals;

constexpr const char* portal_xml = R"(<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
</node>)";
constexpr const char* request_xml = R"(<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>)";

// The frontend's ways: the request object is made at the path the caller's handle_token names and
// answered with the Response signal, sent to the caller alone; a closed request is never answered.
class PortalDouble {
 public:
  // With an answer, every request is answered as soon as it is made; without, it is held until answer().
  explicit PortalDouble(std::optional<std::pair<guint32, std::string>> at_once = std::nullopt)
      : at_once_(std::move(at_once)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)) {
    g_main_context_push_thread_default(context_);
    // A connection of its own: closing it at the end takes the name and every object with it.
    auto connected = backend::connect_session_bus();
    if (!connected) {
      ADD_FAILURE() << "no session bus: " << connected.error();
    } else {
      connection_ = std::move(*connected);
      bus_ = connection_.get();
      portal_info_ = g_dbus_node_info_new_for_xml(portal_xml, nullptr);
      request_info_ = g_dbus_node_info_new_for_xml(request_xml, nullptr);
      g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", portal_info_->interfaces[0],
                                        &portal_vtable, this, nullptr, nullptr);
      GVariant* owned = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* do not queue */),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      guint32 reply = 0;
      if (owned != nullptr) {
        g_variant_get(owned, "(u)", &reply);
        g_variant_unref(owned);
      }
      EXPECT_EQ(reply, 1u) << "the portal's name is taken";
    }
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  PortalDouble(const PortalDouble&) = delete;
  PortalDouble& operator=(const PortalDouble&) = delete;
  ~PortalDouble() {
    g_main_loop_quit(loop_);
    thread_.join();
    connection_.reset();
    if (portal_info_ != nullptr) {
      g_dbus_node_info_unref(portal_info_);
      g_dbus_node_info_unref(request_info_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Answers the held request, unless it was closed.
  void answer(guint32 response, const std::string& uri) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 30s, [this] { return request_.has_value(); });
    ASSERT_TRUE(request_.has_value()) << "no request was made";
    if (!closed_) {
      emit(*request_, response, uri);
    }
  }

  // Whether the request gets closed within a generous bound.
  bool await_closed() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [this] { return closed_; });
  }

 private:
  struct Made {
    std::string caller;
    std::string path;
  };

  void emit(const Made& request, guint32 response, const std::string& uri) {
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (!uri.empty()) {
      g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri.c_str()));
    }
    g_dbus_connection_emit_signal(bus_, request.caller.c_str(), request.path.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", response, &results), nullptr);
  }

  static void on_portal_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer data) {
    auto& self = *static_cast<PortalDouble*>(data);
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", nullptr, &options);
    const gchar* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    std::string caller_part = sender + 1;
    for (char& c : caller_part) {
      c = c == '.' ? '_' : c;
    }
    Made request{sender, "/org/freedesktop/portal/desktop/request/" + caller_part + "/" + token};
    g_variant_unref(options);
    g_dbus_connection_register_object(bus, request.path.c_str(), self.request_info_->interfaces[0],
                                      &request_vtable, &self, nullptr, nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.path.c_str()));
    if (self.at_once_) {
      self.emit(request, self.at_once_->first, self.at_once_->second);
    }
    const std::lock_guard lock(self.mutex_);
    self.request_ = std::move(request);
    self.changed_.notify_all();
  }

  static void on_request_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<PortalDouble*>(data);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::lock_guard lock(self.mutex_);
    self.closed_ = true;
    self.changed_.notify_all();
  }

  static constexpr GDBusInterfaceVTable portal_vtable{on_portal_call, nullptr, nullptr, {}};
  static constexpr GDBusInterfaceVTable request_vtable{on_request_call, nullptr, nullptr, {}};

  std::optional<std::pair<guint32, std::string>> at_once_;
  GMainContext* context_;
  GMainLoop* loop_;
  backend::SessionBus connection_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* portal_info_ = nullptr;
  GDBusNodeInfo* request_info_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Made> request_;
  bool closed_ = false;
};

// A picture as a portal leaves it: a real file, named by its file:// uri.
class Picture {
 public:
  Picture() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("kelozarne-portal-" + std::to_string(::getpid()) + "-" + test->name());
    std::filesystem::create_directories(dir_);
    std::ofstream(path()) << bytes;
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() { std::filesystem::remove_all(dir_); }

  std::filesystem::path path() const { return dir_ / "Screenshot_20261217_101500.png"; }
  std::string uri() const {
    gchar* uri = g_filename_to_uri(path().c_str(), nullptr, nullptr);
    std::string text = uri;
    g_free(uri);
    return text;
  }
  // Whether the file is gone within a generous bound.
  bool removed() const {
    for (int i = 0; i < 600 && std::filesystem::exists(path()); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    return !std::filesystem::exists(path());
  }

  static constexpr std::string_view bytes = "not really a png";

 private:
  std::filesystem::path dir_;
};

TEST(PortalScreenshot, TheAnswerBecomesThePictureOrAnError) {
  struct Case {
    guint32 response;
    bool with_file;
    const char* error;  // nullptr: the picture's bytes
  };
  const Case cases[] = {
      {0, true, nullptr},
      // Without a dialog nobody cancels: KDE's portal answers 1 when it cannot save the picture.
      {1, false, "the desktop portal could not take the screenshot"},
      {2, false, "the desktop portal refused the screenshot"},
      {0, false, "the desktop portal refused the screenshot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "response " << c.response << (c.with_file ? " with a file" : ""));
    const Picture picture;
    const PortalDouble portal(std::pair{c.response, c.with_file ? picture.uri() : std::string()});
    auto taken = portal_screenshot();
    if (c.error == nullptr) {
      ASSERT_TRUE(taken.has_value()) << taken.error().text();
      EXPECT_EQ(std::string(taken->begin(), taken->end()), Picture::bytes);
      EXPECT_FALSE(std::filesystem::exists(picture.path()));
    } else {
      ASSERT_FALSE(taken.has_value());
      EXPECT_EQ(taken.error().text(), c.error);
    }
  }
}

TEST(PortalScreenshot, APictureThePortalSavesAfterTheDeadlineIsRemoved) {
  const Picture picture;
  PortalDouble portal;
  auto taken = portal_screenshot(100ms);
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().text(), "the desktop portal did not answer");
  // The portal wakes up, saves the picture and answers, long after the call gave up.
  portal.answer(0, picture.uri());
  EXPECT_TRUE(picture.removed());
}

TEST(PortalScreenshot, ARequestStillUnansweredAfterTheLateWaitIsClosed) {
  PortalDouble portal;
  auto taken = portal_screenshot(100ms, 0ms);
  ASSERT_FALSE(taken.has_value());
  EXPECT_TRUE(portal.await_closed());
}

}  // namespace
}  // namespace kelozarne::screenshot::wayland
