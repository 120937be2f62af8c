#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>

#include <chrono>
#include <cstring>

#include "idle/idle.hpp"
#include "ui/task.hpp"

namespace kelozarne::idle {

namespace {

using Clock = std::chrono::steady_clock;

// Once the server has said that no input came for this long, the same server tells of the next input by
// itself: an alarm on its IDLETIME counter fires as the idle time falls back below this.
constexpr int still_ms = 1000;

struct X11Idle {
  Display* display = nullptr;
  bool screensaver = false;
  int sync_event_base = 0;
  bool alarmed = false;  // the alarm exists
  // The last answer, when it was at least still_ms and no alarm has come since: the idle time is then
  // that answer plus the time passed, without asking.
  bool still = false;
  double still_seconds = 0;
  Clock::time_point still_at;
  std::uint64_t queries = 0;
  std::uint64_t reads = 0;
  ui::FdWatch watch;

  X11Idle() : display(XOpenDisplay(nullptr)) {
    if (display == nullptr)
      return;
    int event_base = 0;
    int error_base = 0;
    screensaver = XScreenSaverQueryExtension(display, &event_base, &error_base);
    int major = 0;
    int minor = 0;
    if (!screensaver || !XSyncQueryExtension(display, &sync_event_base, &error_base) ||
        !XSyncInitialize(display, &major, &minor)) {
      return;
    }
    int count = 0;
    XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
    XSyncCounter idle_counter = None;
    for (int i = 0; i < count; ++i) {
      if (std::strcmp(counters[i].name, "IDLETIME") == 0)
        idle_counter = counters[i].counter;
    }
    if (counters != nullptr)
      XSyncFreeSystemCounterList(counters);
    if (idle_counter == None)
      return;
    XSyncAlarmAttributes attributes{};
    attributes.trigger.counter = idle_counter;
    attributes.trigger.value_type = XSyncAbsolute;
    XSyncIntToValue(&attributes.trigger.wait_value, still_ms);
    attributes.trigger.test_type = XSyncNegativeTransition;
    XSyncIntToValue(&attributes.delta, 0);
    attributes.events = True;
    alarmed = XSyncCreateAlarm(display,
                               XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType |
                                   XSyncCADelta | XSyncCAEvents,
                               &attributes) != None;
    XFlush(display);
  }

  // Whether input came since the last answer: the alarm's notice is sent as the server takes the input.
  // The event loop watches the connection and reads a notice as it comes, so a still display costs no
  // system call here; what is left is what Xlib took in with a reply. Without an event loop the
  // connection is read here, without waiting.
  void read_notices() {
    if (watch.active()) {
      take_notices(QueuedAlready);
      return;
    }
    watch = ui::FdWatch(ConnectionNumber(display), [this] { take_notices(QueuedAfterReading); });
    ++reads;
    take_notices(QueuedAfterReading);
  }

  void take_notices(int mode) {
    while (XEventsQueued(display, mode) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == sync_event_base + XSyncAlarmNotify)
        still = false;
    }
  }

  std::optional<double> ask() {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr)
      return std::nullopt;
    ++queries;
    const Status ok = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    const unsigned long idle_ms = info->idle;
    XFree(info);
    if (!ok)
      return std::nullopt;
    return static_cast<double>(idle_ms) / 1000.0;
  }

  std::optional<double> seconds() {
    if (display == nullptr || !screensaver)
      return std::nullopt;
    if (alarmed) {
      read_notices();
      if (still)
        return still_seconds + std::chrono::duration<double>(Clock::now() - still_at).count();
    }
    const auto answer = ask();
    if (answer && alarmed && *answer * 1000 >= still_ms) {
      still = true;
      still_seconds = *answer;
      still_at = Clock::now();
    }
    return answer;
  }
};

X11Idle& x11_idle() {
  // One connection for the life of the process; used from the UI thread only.
  static X11Idle idle;
  return idle;
}

}  // namespace

std::optional<double> x11_seconds() {
  return x11_idle().seconds();
}

std::uint64_t x11_questions() {
  return x11_idle().queries;
}

std::uint64_t x11_reads() {
  return x11_idle().reads;
}

}  // namespace kelozarne::idle
