#pragma once
// The system's idle time: how long no keyboard or mouse input has come, as the activity tracker takes it
// once a second (a second is active when the last input is under 1.5 s old, a spell starts past the
// company's threshold). The session decides the source (backend::desktop_session), never which call
// happens to succeed.
//
// The model, source by source:
// - X11: the X server's own count (XScreenSaver's idle time, and the SYNC extension's IDLETIME counter
//   that tells of the next input), kept on the server's monotonic millisecond clock. Between two
//   questions the answer grows on this process's steady clock. An application that keeps the screen on
//   with XResetScreenSaver (`xset s reset`) restarts the server's count as input does.
// - Wayland: the compositor's idle notification with a 1.5 s timeout on a connection of its own; the
//   notices' arrival, on this process's steady clock, places the last input. ext-idle-notify-v1 at
//   version 2 gives a notification of keyboard and pointer input alone. Version 1 and
//   org_kde_kwin_idle give one that the compositor holds back while a visible window holds an idle
//   inhibitor, so every second then reads as active; when the inhibitor comes while the notification
//   is idle, KWin 5.27 and sway 1.7 send no resume for input until it goes, so those seconds read as
//   idle.
// - GNOME (Mutter on Wayland): Mutter's count as Mutter keeps it, asked on the session bus once a
//   second.
// The X server's clock, the compositors' timers and this process's steady clock are all the monotonic
// clock, which stands still while the machine is suspended: a sleep adds nothing to an X11 or Wayland
// answer. Seconds go out as they are; the activity tracker adds the time the machine slept (the boot
// clock's growth over the monotonic one) as time without input.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace kelozarne::idle {

// Milliseconds from the seconds the system reported: negative counts as 0, beyond the unsigned 64-bit
// range as its largest value; none when the system gave no finite answer.
std::optional<std::uint64_t> ms_from(std::optional<double> seconds);

// Seconds since the last keyboard or mouse input on the X display, from the XScreenSaver extension;
// none without a display or the extension. Once two answers in a row have shown no input for over a
// second, the server is not asked again until it says (through a SYNC alarm on its IDLETIME counter)
// that input came: the answer is then the last one plus the time passed, and never strays from the
// server's by more than the notice's way here. While an application runs, its event loop reads those
// notices as they come. UI thread only.
std::optional<double> x11_seconds();
// How many times x11_seconds has asked the X server, and how many times it read the connection
// for notices itself (with no event loop to read them).
std::uint64_t x11_questions();
std::uint64_t x11_reads();

// --- Wayland sessions ---------------------------------------------------------------------------

// What a compositor's idle notification with one fixed timeout tells about the last input. It says
// "idled" once no input came for `timeout`, and "resumed" at the first input after that. While idled,
// the last input lies exactly `timeout` before the notice; otherwise it lies within the last
// `timeout`, and no earlier than the last input known (a resume, or the notification's creation), so
// the answer is then the most that can have passed, capped just under `timeout`. With `timeout` at
// the tracker's 1,500 ms activity rule, the rule is answered by the compositor itself, and an idle
// spell's start is the last input to within the notice's delivery.
class NotifiedIdle {
 public:
  using Clock = std::chrono::steady_clock;

  NotifiedIdle(std::chrono::milliseconds timeout, Clock::time_point created);

  void idled(Clock::time_point at);
  void resumed(Clock::time_point at);
  std::chrono::milliseconds idle(Clock::time_point now) const;

 private:
  std::chrono::milliseconds timeout_;
  Clock::time_point last_input_;  // the last input known, or the latest it can have been while idled
  bool idled_ = false;
};

// The tracker counts a second active when the last input is under this old.
inline constexpr std::chrono::milliseconds activity_window{1500};

enum class Source {
  ext_idle_notify_input,  // ext-idle-notify-v1 version 2: input alone, idle inhibitors ignored
  ext_idle_notify,        // version 1: a window's idle inhibitor holds the notice back
  kde_idle,               // org_kde_kwin_idle: the same
  mutter,
  none,
};

struct WaylandIdle {
  Source source = Source::none;
  // Seconds since the last input; none when the source cannot answer (always, for Source::none).
  std::function<std::optional<double>()> seconds;
};

// The idle source of a Wayland session, in this order: the compositor's ext-idle-notify-v1 (its input
// notification where version 2 is offered), else its org_kde_kwin_idle (each on a Wayland connection of its
// own, read by a thread of its own), else GNOME's org.gnome.Mutter.IdleMonitor on the session bus, else none.
// Never XWayland: it sees only its own clients' input. Call `seconds` from one thread at a time.
WaylandIdle wayland_idle();

// The app's probe in a Wayland session: wayland_idle() made at the first call and kept for the
// process's life. UI thread only.
std::optional<double> wayland_seconds();

}  // namespace kelozarne::idle
