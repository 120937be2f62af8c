#include "shell/instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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
  EXPECT_FALSE(ask_running_instance(path_)) << "nobody runs yet";
  std::atomic<int> requests{0};
  {
    auto listener = InstanceListener::listen(path_, [&] { ++requests; });
    ASSERT_TRUE(listener) << listener.error();
    EXPECT_TRUE(ask_running_instance(path_));
    EXPECT_TRUE(ask_running_instance(path_));
    EXPECT_EQ(requests.load(), 2);
  }
  EXPECT_FALSE(ask_running_instance(path_)) << "the instance has ended";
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

  EXPECT_FALSE(ask_running_instance(path_));
  std::atomic<int> requests{0};
  auto listener = InstanceListener::listen(path_, [&] { ++requests; });
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_TRUE(ask_running_instance(path_));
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
