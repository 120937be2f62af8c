#pragma once
// A compositor double on libwayland-server: a seat and ext_idle_notifier_v1 at the version a test
// chooses, on a socket of its own. It has no clock: the test says when the notifications' timeouts
// pass and when input comes, and it answers each kind of notification as the protocol sets, a plain
// one held back by an idle inhibitor, an input one not.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelozarne::idle {

class IdleCompositor {
 public:
  explicit IdleCompositor(std::uint32_t notifier_version);
  ~IdleCompositor();
  IdleCompositor(const IdleCompositor&) = delete;
  IdleCompositor& operator=(const IdleCompositor&) = delete;

  // The socket's absolute path, for WAYLAND_DISPLAY.
  const std::string& socket() const;

  // No input has come for every notification's timeout: each that may become idle says so.
  void timeouts_pass();
  // Input on the seat: every idle notification says it resumed.
  void input();
  // Whether a visible window holds an idle inhibitor.
  void inhibit(bool on);

  struct Asked {
    int plain = 0;  // get_idle_notification
    int input = 0;  // get_input_idle_notification
    std::uint32_t timeout_ms = 0;
    int idled_sent = 0;
    int resumed_sent = 0;
  };
  Asked asked();

  struct State;

 private:
  void run(std::function<void()> work);

  std::unique_ptr<State> state_;
};

}  // namespace kelozarne::idle
