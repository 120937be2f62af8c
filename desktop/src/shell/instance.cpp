#include "shell/instance.hpp"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "backend/bundle.hpp"

namespace kelozarne::shell {

namespace {

constexpr char REQUEST = 'r';
constexpr char TAKEN = 'k';

std::optional<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof(address.sun_path))
    return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0)
      close(fd);
  }
};

// Why `dir` is no place to meet: another user could plant a socket there, or swap ours.
std::optional<std::string> unsafe_directory(const std::string& dir) {
  struct stat status {};
  if (stat(dir.c_str(), &status) != 0)
    return fmt::format("{}: {}", dir, std::strerror(errno));
  if (!S_ISDIR(status.st_mode))
    return fmt::format("{} is not a directory", dir);
  if (status.st_uid != geteuid())
    return fmt::format("{} belongs to user {}", dir, status.st_uid);
  if (status.st_mode & (S_IWGRP | S_IWOTH))
    return fmt::format("other users may write to {}", dir);
  return std::nullopt;
}

// The user the process at the other end of `fd` ran as when it connected or started listening.
std::optional<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return std::nullopt;
  return credentials.uid;
}

}  // namespace

std::optional<std::string> instance_socket_path() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir)
    return std::nullopt;
  return fmt::format("{}/{}.instance", dir, BUNDLE_ID);
}

std::expected<bool, std::string> ask_running_instance(const std::string& path) {
  if (auto problem = unsafe_directory(std::filesystem::path(path).parent_path()))
    return std::unexpected(std::move(*problem));
  auto address = address_of(path);
  if (!address)
    return false;
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.fd < 0)
    return false;
  // An instance that does not answer within the time counts as gone.
  timeval timeout{2, 0};
  setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(socket.fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (connect(socket.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return false;
  auto peer = peer_uid(socket.fd);
  if (peer != geteuid())
    return std::unexpected(peer ? fmt::format("the instance at {} runs as user {}", path, *peer)
                                : fmt::format("the instance at {} does not say who runs it", path));
  char answer = 0;
  return send(socket.fd, &REQUEST, 1, MSG_NOSIGNAL) == 1 && recv(socket.fd, &answer, 1, 0) == 1 &&
         answer == TAKEN;
}

struct InstanceListener::State {
  std::string path;
  int fd = -1;
  std::thread thread;
};

InstanceListener::InstanceListener(std::unique_ptr<State> state) : state_(std::move(state)) {}
InstanceListener::InstanceListener(InstanceListener&&) noexcept = default;
InstanceListener& InstanceListener::operator=(InstanceListener&&) noexcept = default;

InstanceListener::~InstanceListener() {
  if (!state_)
    return;
  // Shutting the listening socket down wakes the blocked accept, which then fails and ends the loop.
  shutdown(state_->fd, SHUT_RDWR);
  state_->thread.join();
  close(state_->fd);
  unlink(state_->path.c_str());
}

std::expected<InstanceListener, std::string> InstanceListener::listen(const std::string& path,
                                                                      std::function<void()> on_request) {
  auto address = address_of(path);
  if (!address)
    return std::unexpected(fmt::format("socket path too long: {}", path));
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return std::unexpected(fmt::format("socket: {}", std::strerror(errno)));
  // Only a socket nobody answers on reaches this point: it was left by an instance that has ended.
  unlink(path.c_str());
  // Linux makes the file of a bound socket with the socket's own mode (less the umask): set before the
  // bind, the file is the owner's alone from the moment it exists, not from a chmod after it.
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::listen(fd, 4) != 0) {
    std::string error = std::strerror(errno);
    close(fd);
    return std::unexpected(fmt::format("listen at {}: {}", path, error));
  }
  auto state = std::make_unique<State>();
  state->path = path;
  state->fd = fd;
  state->thread = std::thread([fd, on_request = std::move(on_request)] {
    for (;;) {
      int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED)
          continue;
        return;
      }
      Fd connection(client);
      if (peer_uid(client) != geteuid())
        continue;
      timeval timeout{2, 0};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      char request = 0;
      if (recv(client, &request, 1, 0) == 1 && request == REQUEST) {
        on_request();
        send(client, &TAKEN, 1, MSG_NOSIGNAL);
      }
    }
  });
  return InstanceListener(std::move(state));
}

}  // namespace kelozarne::shell
