#include "backend/device_name.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <iterator>
#include <optional>
#include <string_view>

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

// The Unicode White_Space property.
bool is_white_space(utf8proc_int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// `text` (valid UTF-8) without white space at either end.
std::string_view trim(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t scalar = 0;
    const auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                       static_cast<utf8proc_ssize_t>(text.size() - at), &scalar);
    if (!is_white_space(scalar)) {
      begin = std::min(begin, at);
      end = at + static_cast<std::size_t>(used);
    }
    at += static_cast<std::size_t>(used);
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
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
  return std::string(trim(text));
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
  if (name && !name->empty() && *scalar_count(*name) <= MAX_NAME_CHARS) {
    return *name + " (desktop)";
  }
  return "KeloZarne desktop";
}

}  // namespace kelozarne::backend
