#pragma once
// The X tools a test runs against its private X server (setxkbmap, xdotool, xprop), run while the
// application's event loop goes on, so that its windows answer the X server meanwhile (a window being
// mapped, a focus change).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ui/app.hpp"

extern char** environ;

namespace kelozarne::testing {

// Runs the tool to its end; its standard output when it succeeded, none when it failed or did not end.
inline std::optional<std::string> tool_output(ui::App& app, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  char path[] = "/tmp/x-tool-XXXXXX";
  int out = mkstemp(path);
  if (out < 0)
    return std::nullopt;
  unlink(path);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    close(out);
    return std::nullopt;
  }
  int status = 0;
  if (!app.run_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(out);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  lseek(out, 0, SEEK_SET);
  for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text;
}

inline bool run_tool(ui::App& app, std::vector<std::string> args) {
  return tool_output(app, std::move(args)).has_value();
}

}  // namespace kelozarne::testing
