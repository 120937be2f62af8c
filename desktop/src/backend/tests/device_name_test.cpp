/*
 * Checks the order in which device_name picks its source: COMPUTERNAME, then HOSTNAME, then the
 * host-name file at the given path, with a fixed fallback name when nothing usable is found. Each
 * case rewrites both variables and the file in this very process, so cases run one after another
 * and the environment stays changed after the test. A variable that is present but empty or longer
 * than 60 characters ends the search with the fallback, while one that is not valid UTF-8 gives
 * way to the next source. Only the file's contents are trimmed.
 */
#include "backend/device_name.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kelozarne::backend {
namespace {

struct Case {
  const char* name;
  std::optional<std::string> computername;
  std::optional<std::string> hostname;
  std::optional<std::string> file;  // contents of the host-name file; none: no such file
  std::string expected;
};

// The overwrite flag 1 replaces whatever value the previous case left behind.
void set_or_unset(const char* variable, const std::optional<std::string>& value) {
  if (value) {
    setenv(variable, value->c_str(), 1);
  } else {
    unsetenv(variable);
  }
}

TEST(DeviceName, TakesTheFirstAvailableSourceWithoutFallingThrough) {
  const std::string sixty(60, 'a');
  const std::string sixty_one(61, 'a');
  // 60 scalar values in 120 bytes: the limit counts characters, not bytes.
  std::string sixty_wide;
  // Each two-byte UTF-8 sequence counts as one scalar value, so the string is 60 characters long
  // in 120 bytes.
  for (int i = 0; i < 60; ++i) {
    sixty_wide += "\xC3\xA9";
  }
  const Case cases[] = {
      {"computername first", "WORKSTATION", "host", "file-name", "WORKSTATION (desktop)"},
      {"hostname next", std::nullopt, "host", "file-name", "host (desktop)"},
      {"file last, trimmed", std::nullopt, std::nullopt, "  box-7\n", "box-7 (desktop)"},
      {"variables are taken untrimmed", " spaced ", std::nullopt, std::nullopt, " spaced  (desktop)"},
      {"set but empty does not fall through", "", "host", "file-name", "KeloZarne desktop"},
      {"too long does not fall through", std::nullopt, sixty_one, "file-name", "KeloZarne desktop"},
      {"60 characters are fine", sixty, std::nullopt, std::nullopt, sixty + " (desktop)"},
      {"counted as scalar values", sixty_wide, std::nullopt, std::nullopt, sixty_wide + " (desktop)"},
      {"invalid UTF-8 falls through", "bad\xFF", "host", std::nullopt, "host (desktop)"},
      {"blank file", std::nullopt, std::nullopt, " \n", "KeloZarne desktop"},
      {"file not UTF-8", std::nullopt, std::nullopt, "box\xFF\n", "KeloZarne desktop"},
      {"no source", std::nullopt, std::nullopt, std::nullopt, "KeloZarne desktop"},
  };
  // The process id in the name keeps test processes that run in parallel from sharing one file.
  const auto path = std::filesystem::temp_directory_path() / ("device-name-" + std::to_string(getpid()));
  for (const auto& c : cases) {
    set_or_unset("COMPUTERNAME", c.computername);
    set_or_unset("HOSTNAME", c.hostname);
    // Removed before every case so that a case without file contents finds no file at all.
    std::filesystem::remove(path);
    if (c.file) {
      std::ofstream(path, std::ios::binary) << *c.file;
    }
    EXPECT_EQ(device_name(path.c_str()), c.expected) << c.name;
  }
  std::filesystem::remove(path);

  // A host-name file that opens but cannot be read leaves no name.
  unsetenv("COMPUTERNAME");
  unsetenv("HOSTNAME");
  // A directory now sits at the path, and with both variables unset it is the only source
  // device_name can consult.
  std::filesystem::create_directory(path);
  EXPECT_EQ(device_name(path.c_str()), "KeloZarne desktop");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace kelozarne::backend
