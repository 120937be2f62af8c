#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One running instance per user. Linux has no platform re-open event: starting the program again
// while it runs is how a worker asks for the running one, so a later start hands a re-open request to
// the running instance over a socket private to the user, and ends.
namespace kelozarne::shell {

// Where instances meet: a socket in the user's private run-time directory ("XDG_RUNTIME_DIR"); none
// when the session has no such directory.
std::optional<std::string> instance_socket_path();

// Hands a re-open request to the instance listening at `path`; true when one took it, false when none
// runs there. The error says why no hand-off is safe: the directory holding `path` is not the user's
// own, or other users may write into it, or the peer that answers runs as another user.
std::expected<bool, std::string> ask_running_instance(const std::string& path);

// Listens at `path` for later starts of the same user while it lives; the socket is the owner's alone,
// and one left behind by an instance that has ended is replaced.
class InstanceListener {
 public:
  // `on_request` runs on the listener's own thread, once per later start.
  static std::expected<InstanceListener, std::string> listen(const std::string& path,
                                                             std::function<void()> on_request);
  InstanceListener(InstanceListener&&) noexcept;
  InstanceListener& operator=(InstanceListener&&) noexcept;
  ~InstanceListener();

  struct State;

 private:
  explicit InstanceListener(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kelozarne::shell
