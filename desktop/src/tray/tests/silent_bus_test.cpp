// The status-bar item on X11 with a session bus that takes connections and never answers them (a
// stuck bus daemon): the item is made without waiting for the bus, and once the bus gives up it
// goes to the XEmbed tray. One test per process: libdbus reads the bus address once per process.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tray/tests/tray_host.hpp"

namespace kelozarne::tray {
namespace {

using namespace testing;

// A listening socket of the session bus's kind that accepts connections, reads nothing and answers
// nothing.
class SilentBus {
 public:
  SilentBus() {
    char dir[] = "/tmp/silent-bus-XXXXXX";
    dir_ = mkdtemp(dir) ? dir : "";
    path_ = dir_ + "/bus";
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path_.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    ok_ = !dir_.empty() && listener_ >= 0 &&
          bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(listener_, 8) == 0;
  }
  ~SilentBus() {
    hang_up();
    std::filesystem::remove_all(dir_);
  }
  SilentBus(const SilentBus&) = delete;
  SilentBus& operator=(const SilentBus&) = delete;

  bool ok() const { return ok_; }
  std::string address() const { return "unix:path=" + path_; }

  // Connections taken so far that the client still holds open, waiting for an answer.
  int waiting_clients() {
    for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
      clients_.push_back(fd);
    int open = 0;
    for (int fd : clients_) {
      pollfd p{fd, POLLRDHUP, 0};
      if (poll(&p, 1, 0) == 0)
        ++open;
    }
    return open;
  }

  // Closes every connection and stops listening: clients see the bus fail at once.
  void hang_up() {
    for (int fd : clients_)
      close(fd);
    clients_.clear();
    if (listener_ >= 0)
      close(listener_);
    listener_ = -1;
    unlink(path_.c_str());
  }

 private:
  std::string dir_, path_;
  int listener_ = -1;
  bool ok_ = false;
  std::vector<int> clients_;
};

TEST(TrayWithASilentSessionBus, TheItemIsMadeWithoutWaitingAndGoesToTheXEmbedTrayWhenTheBusFails) {
  SilentBus bus;
  ASSERT_TRUE(bus.ok());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  TrayHost host;
  ASSERT_TRUE(host.wait_ready()) << "trayer did not take the tray selection";
  ui::App app;
  auto [tx, rx] = ui::channel<Command>();
  auto tray = Tray::create(std::move(tx));
  ASSERT_TRUE(tray) << tray.error().text();
  // Creating the item returned while its connection still waits for the bus's answer: the caller
  // (the launch, before the window's first frame) was not held up by it.
  EXPECT_TRUE(app.run_until([&] { return bus.waiting_clients() > 0; }, 10s))
      << "no connection to the bus is left waiting: creating the item waited for the bus until it gave up";
  EXPECT_EQ(tray->icon().host(), native::Icon::Host::None);

  bus.hang_up();
  EXPECT_TRUE(app.run_until([&] { return tray->icon().host() == native::Icon::Host::XEmbed; }, 10s));
  EXPECT_TRUE(placed_icon(app, *tray)) << "the XEmbed host never placed the icon";
}

}  // namespace
}  // namespace kelozarne::tray
