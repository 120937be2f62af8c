// The program itself and the process signals that end it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/stop_signals.hpp"
#include "ui/app.hpp"

// The test process's environment, copied into the spawned program's environment below.
extern char** environ;

namespace kelozarne::shell {
namespace {

// Each signal must make `run` return 0. That means the installed handler turns the signal into an
// ordinary quit rather than the signal's default termination.
TEST(StopSignals, TermAndInterruptQuitTheApplicationItsOrdinaryWay) {
  for (int stop : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop);
    ui::App app;
    auto stops = StopSignals::install(app);
    // `install` reports failure through `error()`, and a failed install stops this iteration.
    ASSERT_TRUE(stops) << stops.error();
    EXPECT_EQ(app.run([&](ui::App&) { raise(stop); }), 0);
  }
}

// The built program, run with the offscreen platform against a service address where nothing listens.
class Program {
 public:
  // Builds the child's environment from fixed overrides plus every inherited entry except the
  // overridden keys and `DISPLAY`. Dropping them keeps each key from appearing twice and keeps the
  // child off any X display.
  Program(const std::string& runtime_dir, const std::string& log) {
    std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime_dir, "QT_QPA_PLATFORM=offscreen",
                                 "ZARNE_SERVER=http://127.0.0.1:9", "HOME=" + runtime_dir};
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      if (!entry.starts_with("XDG_RUNTIME_DIR=") && !entry.starts_with("QT_QPA_PLATFORM=") &&
          !entry.starts_with("ZARNE_SERVER=") && !entry.starts_with("HOME=") &&
          !entry.starts_with("DISPLAY="))
        env.emplace_back(entry);
    }
    // `envp` points into the strings of `env`, so `env` must stay alive until `posix_spawn`
    // returns.
    std::vector<char*> envp;
    for (auto& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr goes to `log`, truncated and owner-only, so each test reads only this
    // run's messages; stdout is discarded.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = KELOZARNE_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // A program still running at the end of a test is killed and reaped. After a successful `wait`,
  // `pid_` is -1 and this step is skipped.
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit code, or 128 + the signal that ended it; -1 when it still runs at the deadline.
  int wait(std::chrono::seconds deadline) {
    auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      // Polls without blocking every 20 ms. For example, a child ended by SIGKILL (9) reports 137.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Marks the child as reaped, so the destructor does not signal a pid that may have been
        // reused.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// Waits for `ready()` with a deadline that only guards against a hang.
bool eventually(const std::function<bool()>& ready) {
  // The condition is checked before any sleep, so an already-true `ready()` returns at once.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Returns the whole file as one string; the logs are read this way for failure messages and exact
// comparisons.
std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` rewrites the X's in place, so `tmpl` then names a fresh directory for this test
    // alone.
    char tmpl[] = "/tmp/kelozarne-program-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The instance socket the program is expected to create inside its runtime directory.
    socket_ = dir_ + "/com.kelozarne.desktop.instance";
  }
  // Removes the logs and any leftover socket along with the directory.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
  std::string socket_;
};

TEST_F(ProgramTest, ASecondStartHandsOffAndTermEndsTheFirstCleanly) {
  Program first(dir_, dir_ + "/first.log");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(socket_); })) << read_all(dir_ + "/first.log");
  // Only the owner may read and write the socket.
  EXPECT_EQ(std::filesystem::status(socket_).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  Program second(dir_, dir_ + "/second.log");
  // The second start must exit 0 with an empty log, having handed off to the first instead of
  // running on.
  EXPECT_EQ(second.wait(std::chrono::seconds(60)), 0);
  EXPECT_EQ(read_all(dir_ + "/second.log"), "");

  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.wait(std::chrono::seconds(60)), 0) << read_all(dir_ + "/first.log");
  // The first instance must remove its socket when it ends on SIGTERM.
  EXPECT_FALSE(std::filesystem::exists(socket_)) << "the socket is removed on the way out";
}

TEST_F(ProgramTest, ASharedRunTimeDirectoryMeansNoHandOffSaidInOneLine) {
  // Sticky and world-writable, like a shared temporary directory, which the program must refuse to
  // listen in.
  chmod(dir_.c_str(), 01777);
  Program program(dir_, dir_ + "/program.log");
  std::string log;
  // Waits for a complete first line; only that line is compared, whatever follows it.
  ASSERT_TRUE(eventually([&] {
    log = read_all(dir_ + "/program.log");
    return log.find('\n') != std::string::npos;
  }));
  EXPECT_EQ(log.substr(0, log.find('\n') + 1),
            "starting without hand-off to a running instance: other users may write to " + dir_ + "\n");
  EXPECT_FALSE(std::filesystem::exists(socket_)) << "nor does it listen there";
}

}  // namespace
}  // namespace kelozarne::shell
