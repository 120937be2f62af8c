#include "backend/text.hpp"

#include <utf8proc.h>

#include <vector>

namespace kelozarne::backend {

bool is_white_space(std::int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t first = text.size();
  std::size_t end = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t c = -1;
    auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                 static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    // A byte that starts no valid sequence is kept as text, one byte at a time.
    if (used <= 0) {
      used = 1;
      c = -1;
    }
    if (!is_white_space(c)) {
      first = std::min(first, at);
      end = at + static_cast<std::size_t>(used);
    }
    at += static_cast<std::size_t>(used);
  }
  return first < end ? text.substr(first, end - first) : std::string_view{};
}

namespace {

// Characters that break or separate lines, or draw nothing a reader could read: controls (tab, line
// feed, carriage return, next line among them) and the line and paragraph separators.
bool breaks_the_line(std::int32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// How far back from the limit a cut looks for a space, so that a long word is not lost whole.
constexpr std::size_t word_reach = 24;

}  // namespace

std::string one_line(std::string_view text, std::size_t most) {
  std::string line;
  std::vector<std::size_t> starts;  // byte offset in `line` of each character begun so far
  std::int32_t previous = -1;
  utf8proc_int32_t state = 0;
  bool pending_space = false;
  const auto add = [&](std::int32_t c) {
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, c, &state)) {
      starts.push_back(line.size());
    }
    previous = c;
    utf8proc_uint8_t bytes[4];
    line.append(reinterpret_cast<const char*>(bytes),
                static_cast<std::size_t>(utf8proc_encode_char(c, bytes)));
  };
  text = trim_white_space(text);
  std::size_t at = 0;
  // A character begun past the limit tells that the text is longer.
  while (at < text.size() && starts.size() <= most) {
    utf8proc_int32_t c = -1;
    auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                 static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    if (used <= 0) {
      used = 1;
      c = 0xFFFD;
    }
    at += static_cast<std::size_t>(used);
    if (breaks_the_line(c)) {
      pending_space = !line.empty();
      continue;
    }
    if (pending_space) {
      add(' ');
      pending_space = false;
    }
    add(c);
  }
  if (starts.size() <= most) {
    return line;
  }
  // Room for the ellipsis: most - 1 characters of the text.
  std::size_t keep = most - 1;
  for (std::size_t i = keep; i > 0 && i + word_reach >= keep; --i) {
    if (line[starts[i]] == ' ') {
      keep = i;
      break;
    }
  }
  line.resize(keep < starts.size() ? starts[keep] : line.size());
  return std::string(trim_white_space(line)) + "…";
}

}  // namespace kelozarne::backend
