/*
 * A test compositor serving a seat and ext_idle_notifier_v1 on a private Unix socket, with
 * libwayland-server's event loop on a thread of its own. Each call from the test goes through run,
 * which queues a closure, wakes the loop through an eventfd and blocks until the compositor thread
 * has run it, so notification state is only touched on that thread. State records each
 * notification made and counts what clients asked for and what was sent. timeouts_pass and input
 * flip the notifications' idle flags and send the matching idled or resumed events.
 */
#include "idle/tests/idle_compositor.hpp"

#include <ext-idle-notify-v1-server.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kelozarne::idle {

// One client's idle notification, deleted by forget_notification when its wl_resource is
// destroyed; idle is set while an idled has been sent with no resume after it.
struct Notification {
  IdleCompositor::State* state;
  wl_resource* resource;
  bool input;  // made by get_input_idle_notification: blind to inhibitors
  bool idle = false;
};

struct IdleCompositor::State {
  wl_display* display = nullptr;
  std::string dir;
  std::string path;
  int wake = -1;
  wl_event_source* wake_source = nullptr;
  std::thread thread;

  // Guards only work, the queue that run fills from the test's thread and on_wake drains on the
  // compositor's.
  std::mutex mutex;
  std::deque<std::function<void()>> work;

  // The compositor's thread alone touches these.
  bool stop = false;
  bool inhibited = false;
  std::vector<Notification*> notifications;
  Asked asked;
};

namespace {

using State = IdleCompositor::State;

void destroy_resource(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}

// Resource destructor: it removes the notification from the state's list before freeing it, so
// timeouts_pass and input never walk a freed pointer.
void forget_notification(wl_resource* resource) {
  auto* notification = static_cast<Notification*>(wl_resource_get_user_data(resource));
  std::erase(notification->state->notifications, notification);
  delete notification;
}

const struct ext_idle_notification_v1_interface notification_requests{destroy_resource};

// The new resource takes the notifier's version. Each request bumps its count, and the last
// timeout asked overwrites any earlier one.
void make_notification(wl_client* client, wl_resource* notifier, std::uint32_t id, std::uint32_t timeout,
                       bool input) {
  auto& state = *static_cast<State*>(wl_resource_get_user_data(notifier));
  wl_resource* resource =
      wl_resource_create(client, &ext_idle_notification_v1_interface, wl_resource_get_version(notifier), id);
  if (resource == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  auto* notification = new Notification{&state, resource, input};
  state.notifications.push_back(notification);
  ++(input ? state.asked.input : state.asked.plain);
  state.asked.timeout_ms = timeout;
  wl_resource_set_implementation(resource, &notification_requests, notification, forget_notification);
}

// Entries follow the interface's request order: destroy, get_idle_notification, then
// get_input_idle_notification; the seat argument is ignored.
const struct ext_idle_notifier_v1_interface notifier_requests{
    destroy_resource,
    [](wl_client* client, wl_resource* notifier, std::uint32_t id, std::uint32_t timeout, wl_resource*) {
      make_notification(client, notifier, id, timeout, false);
    },
    [](wl_client* client, wl_resource* notifier, std::uint32_t id, std::uint32_t timeout, wl_resource*) {
      make_notification(client, notifier, id, timeout, true);
    },
};

// data is the State passed to wl_global_create; notifier requests reach it through the resource's
// user data.
void bind_notifier(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource = wl_resource_create(client, &ext_idle_notifier_v1_interface, version, id);
  if (resource == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(resource, &notifier_requests, data, nullptr);
}

// A seat with no devices: the notifications only name it.
const struct wl_seat_interface seat_requests{
    // The three empty entries ignore get_pointer, get_keyboard and get_touch; the last entry
    // handles release.
    [](wl_client*, wl_resource*, std::uint32_t) {},
    [](wl_client*, wl_resource*, std::uint32_t) {},
    [](wl_client*, wl_resource*, std::uint32_t) {},
    destroy_resource,
};

void bind_seat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
  if (resource == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(resource, &seat_requests, nullptr, nullptr);
  // Capabilities 0 tells the client the seat has no devices.
  wl_seat_send_capabilities(resource, 0);
}

// Reading the eventfd resets its counter, so several writes before one dispatch cause a single
// wake that runs every queued job. Swapping the queue under the lock lets the jobs run without
// holding it.
int on_wake(int fd, std::uint32_t, void* data) {
  auto& state = *static_cast<State*>(data);
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = ::read(fd, &count, sizeof count);
  std::deque<std::function<void()>> work;
  {
    const std::lock_guard lock(state.mutex);
    work.swap(state.work);
  }
  for (auto& job : work) {
    job();
  }
  return 0;
}

}  // namespace

IdleCompositor::IdleCompositor(std::uint32_t notifier_version) : state_(std::make_unique<State>()) {
  State& state = *state_;
  // mkdtemp replaces the X's in place, so the template must be a writable array.
  char dir[] = "/tmp/kelozarne-compositor-XXXXXX";
  if (::mkdtemp(dir) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  state.dir = dir;
  state.path = state.dir + "/wayland-0";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zero-initialised and strncpy copies at most size − 1 bytes, so an overlong path
  // is cut but stays terminated.
  std::strncpy(address.sun_path, state.path.c_str(), sizeof address.sun_path - 1);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 8) != 0) {
    throw std::runtime_error("the compositor's socket failed");
  }
  state.display = wl_display_create();
  wl_display_add_socket_fd(state.display, listener);
  wl_global_create(state.display, &wl_seat_interface, 1, &state, bind_seat);
  wl_global_create(state.display, &ext_idle_notifier_v1_interface, static_cast<int>(notifier_version), &state,
                   bind_notifier);
  state.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wl_event_loop* loop = wl_display_get_event_loop(state.display);
  state.wake_source = wl_event_loop_add_fd(loop, state.wake, WL_EVENT_READABLE, on_wake, &state);
  // dispatch waits with no timeout and stop is checked only after it returns, so stop must be set
  // from inside the loop through run. Flushing after each dispatch sends the events the jobs
  // queued.
  state.thread = std::thread([&state, loop] {
    while (!state.stop) {
      wl_event_loop_dispatch(loop, -1);
      wl_display_flush_clients(state.display);
    }
  });
}

IdleCompositor::~IdleCompositor() {
  State& state = *state_;
  // Setting stop through run wakes the loop and ends it after that dispatch; the join comes before
  // anything the thread uses is destroyed.
  run([&state] { state.stop = true; });
  state.thread.join();
  wl_event_source_remove(state.wake_source);
  wl_display_destroy_clients(state.display);
  wl_display_destroy(state.display);
  ::close(state.wake);
  ::unlink(state.path.c_str());
  ::rmdir(state.dir.c_str());
}

const std::string& IdleCompositor::socket() const {
  return state_->path;
}

// The queued closure refers to run's local mutex, cv and done, which stay valid only because run
// does not return until done is set. done is set under the mutex before notify_one, so the wait
// cannot miss it.
void IdleCompositor::run(std::function<void()> work) {
  State& state = *state_;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  {
    const std::lock_guard lock(state.mutex);
    state.work.push_back([&] {
      work();
      const std::lock_guard done_lock(mutex);
      done = true;
      cv.notify_one();
    });
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(state.wake, &one, sizeof one);
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return done; });
}

void IdleCompositor::timeouts_pass() {
  run([&state = *state_] {
    for (Notification* notification : state.notifications) {
      // A plain notification stays quiet while inhibited and an input one ignores inhibition; a
      // notification that is already idle is skipped, so idled goes out once per spell.
      if (!notification->idle && (notification->input || !state.inhibited)) {
        notification->idle = true;
        ext_idle_notification_v1_send_idled(notification->resource);
        ++state.asked.idled_sent;
      }
    }
  });
}

void IdleCompositor::input() {
  run([&state = *state_] {
    for (Notification* notification : state.notifications) {
      if (notification->idle) {
        notification->idle = false;
        ext_idle_notification_v1_send_resumed(notification->resource);
        ++state.asked.resumed_sent;
      }
    }
  });
}

void IdleCompositor::inhibit(bool on) {
  run([&state = *state_, on] { state.inhibited = on; });
}

// The copy is taken on the compositor thread, where asked is written.
IdleCompositor::Asked IdleCompositor::asked() {
  Asked copy;
  run([&] { copy = state_->asked; });
  return copy;
}

}  // namespace kelozarne::idle
