// Idle time in a Wayland session from the compositor's idle notifications, and the choice of source.
#include <ext-idle-notify-v1-client.h>
#include <idle-client.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "idle/idle.hpp"
#include "idle/mutter.hpp"

namespace kelozarne::idle {

namespace {

// One idle notification at activity_window on a connection of its own. A thread reads the connection
// and notes when each notice arrives, so the notices' times do not depend on how often the probe asks.
class Notifications {
 public:
  // On failure the unique_ptr destroys the half-built object, and the destructor skips every null
  // handle. The reader thread starts only after set_up succeeds, and the destructor joins it
  // before any member goes, so the raw pointer it captures stays valid.
  static std::unique_ptr<Notifications> connect() {
    std::unique_ptr<Notifications> self(new Notifications());
    if (!self->set_up()) {
      return nullptr;
    }
    self->reader_ = std::thread([raw = self.get()] { raw->read(); });
    return self;
  }

  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Wakes the reader through the eventfd and joins it before destroying any proxy, since the
  // reader dispatches events to them. Children are destroyed before their factories, and the
  // display is disconnected last.
  ~Notifications() {
    if (reader_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
      reader_.join();
    }
    if (ext_notification_ != nullptr) {
      ext_idle_notification_v1_destroy(ext_notification_);
    }
    if (kde_timeout_ != nullptr) {
      org_kde_kwin_idle_timeout_release(kde_timeout_);
    }
    if (ext_ != nullptr) {
      ext_idle_notifier_v1_destroy(ext_);
    }
    if (kde_ != nullptr) {
      org_kde_kwin_idle_destroy(kde_);
    }
    if (seat_ != nullptr) {
      wl_seat_destroy(seat_);
    }
    if (registry_ != nullptr) {
      wl_registry_destroy(registry_);
    }
    if (display_ != nullptr) {
      wl_display_disconnect(display_);
    }
    if (wake_ >= 0) {
      ::close(wake_);
    }
  }

  // set_up succeeds only with ext_ or kde_ bound, so a null ext_ means the kde protocol is in use.
  Source source() const {
    if (ext_ == nullptr) {
      return Source::kde_idle;
    }
    return input_only() ? Source::ext_idle_notify_input : Source::ext_idle_notify;
  }

  // The time is read before taking the lock, so waiting for the reader thread does not shift the
  // instant the idle time is computed for.
  std::optional<double> seconds() {
    const auto now = NotifiedIdle::Clock::now();
    const std::lock_guard lock(mutex_);
    if (broken_) {
      return std::nullopt;
    }
    return std::chrono::duration<double>(state_.idle(now)).count();
  }

 private:
  // state_ needs a start time here. set_up sets it again once the compositor's timer is running.
  Notifications() : state_(activity_window, NotifiedIdle::Clock::now()) {}

  bool set_up() {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
      return false;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registry_listener, this);
    // The roundtrip delivers the globals. A seat and at least one of the two notifiers are
    // required.
    if (wl_display_roundtrip(display_) < 0 || seat_ == nullptr || (ext_ == nullptr && kde_ == nullptr)) {
      return false;
    }
    // Both protocols take the timeout in milliseconds.
    const auto timeout = static_cast<std::uint32_t>(activity_window.count());
    // When the compositor offers both protocols, ext_idle_notifier_v1 is used.
    if (ext_ != nullptr) {
      ext_notification_ = input_only()
                              ? ext_idle_notifier_v1_get_input_idle_notification(ext_, timeout, seat_)
                              : ext_idle_notifier_v1_get_idle_notification(ext_, timeout, seat_);
      ext_idle_notification_v1_add_listener(ext_notification_, &ext_listener, this);
    } else {
      kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_, seat_, timeout);
      org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &kde_listener, this);
    }
    // Makes sure the compositor has created the notification before the local clock restarts
    // below.
    if (wl_display_roundtrip(display_) < 0) {
      return false;
    }
    // The compositor's timer runs from here: no input can be known from before it.
    state_ = NotifiedIdle(activity_window, NotifiedIdle::Clock::now());
    // The counter starts at 0, so the reader's poll never sees the wake fd readable until the
    // destructor writes to it.
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    return wake_ >= 0;
  }

  // prepare_read fails while events are already queued, so these are dispatched first. Then
  // requests are flushed and the connection and the wake fd are polled together. Every path that
  // leaves the prepared state without read_events calls cancel_read.
  void read() {
    const int fd = wl_display_get_fd(display_);
    for (;;) {
      while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
          return fail();
        }
      }
      wl_display_flush(display_);
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        wl_display_cancel_read(display_);
        if (errno == EINTR) {
          continue;
        }
        return fail();
      }
      // The wake fd is checked before the display's data, so shutdown wins even if events arrived
      // at the same moment.
      if (fds[1].revents != 0) {
        wl_display_cancel_read(display_);
        return;
      }
      // Listeners run on this thread and reach state_ only through idled and resumed, which take
      // the mutex.
      if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
        return fail();
      }
    }
  }

  // The compositor went away: no answer from now on, rather than an idle time that grows for ever.
  void fail() {
    const std::lock_guard lock(mutex_);
    broken_ = true;
  }

  // The arrival time is taken before locking, so contention with seconds() does not delay the
  // recorded time of the notice.
  void idled() {
    const auto at = NotifiedIdle::Clock::now();
    const std::lock_guard lock(mutex_);
    state_.idled(at);
  }

  void resumed() {
    const auto at = NotifiedIdle::Clock::now();
    const std::lock_guard lock(mutex_);
    state_.resumed(at);
  }

  // Only keyboard and pointer input counts: the notification ignores idle inhibitors.
  bool input_only() const {
    // ext_ is bound at no more than the version that added input-only notifications, so this is
    // true exactly when the compositor offers that version or later.
    return wl_proxy_get_version(reinterpret_cast<wl_proxy*>(ext_)) >=
           EXT_IDLE_NOTIFIER_V1_GET_INPUT_IDLE_NOTIFICATION_SINCE_VERSION;
  }

  static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version) {
    auto& self = *static_cast<Notifications*>(data);
    const std::string_view kind = interface;
    // Only the first seat and the first of each notifier are bound. Later ones are ignored.
    if (kind == wl_seat_interface.name && self.seat_ == nullptr) {
      self.seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (kind == ext_idle_notifier_v1_interface.name && self.ext_ == nullptr) {
      self.ext_ = static_cast<ext_idle_notifier_v1*>(wl_registry_bind(
          registry, name, &ext_idle_notifier_v1_interface,
          std::min<std::uint32_t>(version, EXT_IDLE_NOTIFIER_V1_GET_INPUT_IDLE_NOTIFICATION_SINCE_VERSION)));
    } else if (kind == org_kde_kwin_idle_interface.name && self.kde_ == nullptr) {
      self.kde_ =
          static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
  }
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}
  static void on_ext_idled(void* data, ext_idle_notification_v1*) {
    static_cast<Notifications*>(data)->idled();
  }
  static void on_ext_resumed(void* data, ext_idle_notification_v1*) {
    static_cast<Notifications*>(data)->resumed();
  }
  static void on_kde_idle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<Notifications*>(data)->idled();
  }
  static void on_kde_resumed(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<Notifications*>(data)->resumed();
  }

  static constexpr wl_registry_listener registry_listener{on_global, on_global_remove};
  static constexpr ext_idle_notification_v1_listener ext_listener{on_ext_idled, on_ext_resumed};
  static constexpr org_kde_kwin_idle_timeout_listener kde_listener{on_kde_idle, on_kde_resumed};

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* ext_ = nullptr;
  org_kde_kwin_idle* kde_ = nullptr;
  ext_idle_notification_v1* ext_notification_ = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
  int wake_ = -1;
  std::thread reader_;

  // Guards state_ and broken_, which the reader thread writes and seconds() reads from callers'
  // threads.
  std::mutex mutex_;
  NotifiedIdle state_;
  bool broken_ = false;
};

}  // namespace

// Tries the compositor's notifications first, then mutter, then a source that always answers
// empty. The shared_ptr keeps the connection alive for as long as any copy of the returned
// function exists.
WaylandIdle wayland_idle() {
  if (std::shared_ptr<Notifications> notifications = Notifications::connect()) {
    return {notifications->source(), [notifications] { return notifications->seconds(); }};
  }
  if (std::shared_ptr<MutterIdle> mutter = MutterIdle::connect()) {
    return {Source::mutter, [mutter] { return mutter->seconds(); }};
  }
  return {Source::none, [] { return std::optional<double>(); }};
}

std::optional<double> wayland_seconds() {
  // One probe for the whole process, made on the first call. The static's initialisation runs once
  // even if several threads call at the same time.
  static const WaylandIdle idle = wayland_idle();
  return idle.seconds();
}

}  // namespace kelozarne::idle
