#include "shell/instance.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kelozarne::shell {
namespace {

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kelozarne-instance-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/app.instance";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
  std::string path_;
};

TEST_F(InstanceTest, LaterStartsReachTheRunningInstanceUntilItEnds) {
  EXPECT_EQ(ask_running_instance(path_), false) << "nobody runs yet";
  std::atomic<int> requests{0};
  {
    auto listener = InstanceListener::listen(path_, [&] { ++requests; });
    ASSERT_TRUE(listener) << listener.error();
    EXPECT_EQ(std::filesystem::status(path_).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "only the owner may connect";
    EXPECT_EQ(ask_running_instance(path_), true);
    EXPECT_EQ(ask_running_instance(path_), true);
    EXPECT_EQ(requests.load(), 2);
  }
  EXPECT_EQ(ask_running_instance(path_), false) << "the instance has ended";
  EXPECT_FALSE(std::filesystem::exists(path_)) << "the ended instance leaves no socket behind";
}

TEST_F(InstanceTest, ASocketLeftByACrashedInstanceIsTakenOver) {
  // Bound and closed without unlinking, as a killed process leaves it.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path_.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);

  EXPECT_EQ(ask_running_instance(path_), false);
  std::atomic<int> requests{0};
  auto listener = InstanceListener::listen(path_, [&] { ++requests; });
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_EQ(ask_running_instance(path_), true);
  EXPECT_EQ(requests.load(), 1);
}

// Another user's process, as a shared or misconfigured run-time directory lets one meet us: forked and
// switched to "nobody", it runs `body` and ends with its result as exit status. Only system calls run
// in the child, as a forked copy of a threaded process allows.
class OtherUser {
 public:
  static bool available() { return geteuid() == 0 && getpwnam("nobody") && getgrnam("nogroup"); }

  explicit OtherUser(std::function<int(int ready)> body) {
    uid_ = getpwnam("nobody")->pw_uid;
    gid_t gid = getgrnam("nogroup")->gr_gid;
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid_) != 0)
        _exit(100);
      _exit(body(ready[1]));
    }
    close(ready[1]);
    char byte = 0;
    ready_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~OtherUser() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  uid_t uid() const { return uid_; }
  // Whether the body got as far as saying it was ready.
  bool ready() const { return ready_; }
  int exit_status() {
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A peer that listens at `path` and answers every request as a running instance does.
  static int answering_peer(const char* path, int ready) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
      return 101;
    chmod(path, 0777);
    [[maybe_unused]] auto written = write(ready, "r", 1);
    for (;;) {
      int client = accept(fd, nullptr, nullptr);
      char request = 0;
      if (client >= 0 && read(client, &request, 1) == 1)
        written = write(client, "k", 1);
      close(client);
    }
  }

 private:
  uid_t uid_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
  bool ended_ = false;
};

// A run-time directory other users can reach, inside the test's own scratch directory.
std::string shared_directory(const std::string& scratch, mode_t mode, uid_t owner) {
  std::string dir = scratch + "/run";
  chmod(scratch.c_str(), 0711);
  mkdir(dir.c_str(), 0700);
  EXPECT_EQ(chown(dir.c_str(), owner, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(chmod(dir.c_str(), mode), 0);
  return dir;
}

TEST_F(InstanceTest, NoHandOffInADirectoryOthersCouldHavePlantedTheSocketIn) {
  if (!OtherUser::available())
    GTEST_SKIP() << "needs root to run a peer as another user";
  uid_t nobody = getpwnam("nobody")->pw_uid;
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"shared like /tmp", 01777, geteuid(), "other users may write to"},
      {"group-writable", 0770, geteuid(), "other users may write to"},
      {"another user's", 0700, nobody, "belongs to user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = shared_directory(dir_, c.mode, c.owner);
    std::string path = dir + "/app.instance";
    // The peer needs write access to plant its socket; it gets it for the moment it binds.
    chmod(dir.c_str(), 0777);
    OtherUser peer([&](int ready) { return OtherUser::answering_peer(path.c_str(), ready); });
    ASSERT_TRUE(peer.ready());
    chmod(dir.c_str(), c.mode);

    auto handed = ask_running_instance(path);
    ASSERT_FALSE(handed) << "handed off to user " << peer.uid();
    EXPECT_NE(handed.error().find(c.reason), std::string::npos) << handed.error();
    std::filesystem::remove_all(dir);
  }
}

TEST_F(InstanceTest, NoHandOffToAPeerOfAnotherUserInOurOwnDirectory) {
  if (!OtherUser::available())
    GTEST_SKIP() << "needs root to run a peer as another user";
  std::string dir = shared_directory(dir_, 0777, geteuid());
  std::string path = dir + "/app.instance";
  OtherUser peer([&](int ready) { return OtherUser::answering_peer(path.c_str(), ready); });
  ASSERT_TRUE(peer.ready());
  chmod(dir.c_str(), 0700);

  auto handed = ask_running_instance(path);
  ASSERT_FALSE(handed) << "handed off to user " << peer.uid();
  EXPECT_EQ(handed.error(), "the instance at " + path + " runs as user " + std::to_string(peer.uid()));
}

TEST_F(InstanceTest, TheRunningInstanceIgnoresRequestsOfAnotherUser) {
  if (!OtherUser::available())
    GTEST_SKIP() << "needs root to run a peer as another user";
  std::atomic<int> requests{0};
  auto listener = InstanceListener::listen(path_, [&] { ++requests; });
  ASSERT_TRUE(listener) << listener.error();
  // Opened up as a careless system could leave them, so that only the peer check stands in the way.
  chmod(dir_.c_str(), 0711);
  chmod(path_.c_str(), 0777);

  OtherUser stranger([&](int ready) {
    [[maybe_unused]] auto written = write(ready, "r", 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return 2;
    // The instance may have hung up before the request is even written.
    char answer = 0;
    bool taken = send(fd, "r", 1, MSG_NOSIGNAL) == 1 && read(fd, &answer, 1) == 1 && answer == 'k';
    return taken ? 0 : 1;
  });
  EXPECT_EQ(stranger.exit_status(), 1) << "0: the request was taken; 2: it never reached the instance";
  EXPECT_EQ(requests.load(), 0);
  EXPECT_EQ(ask_running_instance(path_), true) << "the owner is still heard";
  EXPECT_EQ(requests.load(), 1);
}

TEST(InstancePath, LivesInThePrivateRunTimeDirectoryOnly) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string keep = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(instance_socket_path(), "/run/user/1000/com.kelozarne.desktop.instance");
  setenv("XDG_RUNTIME_DIR", "", 1);
  EXPECT_EQ(instance_socket_path(), std::nullopt);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(instance_socket_path(), std::nullopt);
  if (saved)
    setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
}  // namespace kelozarne::shell
