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

// The server tells of input by itself through an alarm on its IDLETIME counter, which fires as the
// counter falls from above this value to at most it.
//
// The alarm compares the fall with the counter's value as the server last recorded it, and the server
// records it each time it goes to wait, not as it answers. An answer of exactly this value followed
// within the millisecond by input, or input that the server takes after answering and before it next
// waits, falls from a recorded value at or below the alarm's: no alarm, and an idle time counted on
// from that answer would grow while the person works. A margin above the value only narrows that
// window. So the display is taken as still only once it has been asked twice: a first answer above
// the value, then a second one larger than the time from sending the first question to receiving the
// second answer, which places the last input before the server took the first question. The server
// has waited between the two (it sent the first answer as it went to wait) and recorded the counter
// above the value then, so from then on the next input fires the alarm, however it is timed. The price
// is one more question per still spell.
constexpr unsigned long alarm_ms = 1000;

// The time between two instants in the server's whole milliseconds, rounded up, one more for its own
// rounding.
unsigned long ms_between(Clock::time_point from, Clock::time_point to) {
  return static_cast<unsigned long>(std::chrono::ceil<std::chrono::milliseconds>(to - from).count()) + 1;
}

struct X11Idle {
  Display* display = nullptr;
  bool screensaver = false;
  int sync_event_base = 0;
  bool alarmed = false;  // the alarm exists
  // When the last question that found the idle time above alarm_ms was sent, while no input is known
  // since.
  std::optional<Clock::time_point> above_asked;
  // The answer that made the display still, while no alarm has come since: the idle time is then that
  // answer plus the time passed, without asking.
  bool still = false;
  unsigned long still_ms = 0;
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
    XSyncIntToValue(&attributes.trigger.wait_value, static_cast<int>(alarm_ms));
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
      if (event.type == sync_event_base + XSyncAlarmNotify) {
        still = false;
        above_asked.reset();
      }
    }
  }

  std::optional<unsigned long> ask() {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr)
      return std::nullopt;
    ++queries;
    const Status ok = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    const unsigned long idle_ms = info->idle;
    XFree(info);
    if (!ok)
      return std::nullopt;
    return idle_ms;
  }

  std::optional<double> seconds() {
    if (display == nullptr || !screensaver)
      return std::nullopt;
    if (alarmed) {
      read_notices();
      if (still)
        return (static_cast<double>(still_ms) +
                std::chrono::duration<double, std::milli>(Clock::now() - still_at).count()) /
               1000.0;
    }
    const auto sent = Clock::now();
    const auto answer = ask();
    const auto received = Clock::now();
    if (!answer)
      return std::nullopt;
    if (alarmed) {
      if (above_asked && *answer > ms_between(*above_asked, received)) {
        still = true;
        still_ms = *answer;
        still_at = received;
        above_asked.reset();
      } else if (*answer > alarm_ms) {
        above_asked = sent;
      } else {
        above_asked.reset();
      }
    }
    return static_cast<double>(*answer) / 1000.0;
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
