/*
 * Builds the sign-in device name from the first of two environment variables or a hostname file
 * that is valid UTF-8. It measures length in Unicode scalar values through utf8proc, and it falls
 * back to a fixed name.
 */
#include "backend/device_name.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <iterator>
#include <optional>
#include <string_view>

#include "backend/text.hpp"

namespace kelozarne::backend {
namespace {

constexpr std::size_t MAX_NAME_CHARS = 60;

// Unicode scalar values in `text`, or none when it is not valid UTF-8.
std::optional<std::size_t> scalar_count(std::string_view text) {
  std::size_t count = 0;
  auto* at = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t scalar = 0;
    // utf8proc_iterate returns the bytes it consumed, or a negative value on malformed input; "é"
    // (2 bytes) counts as 1.
    const auto used = utf8proc_iterate(at, left, &scalar);
    if (used < 0) {
      return std::nullopt;
    }
    at += used;
    left -= used;
    ++count;
  }
  return count;
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is not valid UTF-8 counts as unset, so the next source is tried.
  if (value == nullptr || !scalar_count(value)) {
    return std::nullopt;
  }
  return std::string(value);
}

std::optional<std::string> file_name(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // The stream buffer throws a read error (a directory, an I/O error) instead of flagging it.
    return std::nullopt;
  }
  if (file.bad() || !scalar_count(text)) {
    return std::nullopt;
  }
  // Only file text is trimmed; a file holding just white space gives an empty name and so the
  // fallback.
  return std::string(trim_white_space(text));
}

}  // namespace

std::string device_name(const char* hostname_file) {
  std::optional<std::string> name = variable("COMPUTERNAME");
  if (!name) {
    name = variable("HOSTNAME");
  }
  if (!name) {
    name = file_name(hostname_file);
  }
  // A name of 60 scalar values passes; one of 61 gets the fixed name.
  if (name && !name->empty() && *scalar_count(*name) <= MAX_NAME_CHARS) {
    return *name + " (desktop)";
  }
  return "KeloZarne desktop";
}

}  // namespace kelozarne::backend
