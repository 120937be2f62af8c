// The text field under arbitrary edit scripts: whatever the editing actions, the input method and the
// mouse do, and whenever frames are painted in between, every offset the field holds stays on a
// character boundary within `content`, and `content` stays valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "field_fixture.hpp"

namespace {

using namespace input_test;
namespace in = kelozarne::input;

// Reads an edit script; past the end every read gives zero.
class Script {
 public:
  // Holds the fuzzer's buffer without copying it; the script lives only inside one call of
  // LLVMFuzzerTestOneInput, while the buffer stays valid.
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // The main loop checks this only between operations, so an operation that runs out of bytes
  // still completes, with zeros for its missing arguments.
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Offsets 0 through 23, e.g. byte 50 gives 50 % 24 = 2; small enough to land inside short
  // content often, large enough to run past it too.
  std::size_t small() { return byte() % 24; }
  // A byte divisible by 3 gives no range, so the field must pick its own. Otherwise both ends are
  // drawn independently, so start may exceed end.
  std::optional<ui::Utf16Range> range() {
    if (byte() % 3 == 0)
      return std::nullopt;
    return ui::Utf16Range{small(), small()};
  }
  // Text as an input method or the clipboard delivers it: valid UTF-8, drawn from characters of one to
  // four bytes, combining marks and emoji sequences, or raw bytes with every invalid sequence replaced.
  std::string text() {
    static constexpr std::string_view pieces[] = {"a",
                                                  "Z",
                                                  " ",
                                                  "\xC3\xA9",
                                                  "e\xCC\x81",
                                                  "\xE2\x82\xAC",
                                                  "\xF0\x9F\x98\x80",
                                                  "\xE2\x80\x8D",
                                                  "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                                  "\xD8\xB4",
                                                  "\xE0\xA4\x95\xE0\xA5\x8D",
                                                  "\t"};
    std::string out;
    // Zero to seven pieces, since length is byte % 8; an empty text is a valid case too.
    const std::size_t length = byte() % 8;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t b = byte();
      // A byte with the top bit set picks one of the twelve pieces by b % 12, e.g. 0x85 = 133
      // picks piece 1. Any other byte goes in as that ASCII character, with zero turned into a
      // space so the text holds no NUL.
      if (b & 0x80)
        out += pieces[b % std::size(pieces)];
      else
        out += static_cast<char>(b ? b : ' ');
    }
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// True for the end of the text, or for an offset whose byte is not a continuation byte (top bits
// 10). Any offset past the end fails.
bool on_boundary(const std::string& text, std::uint64_t offset) {
  return offset == text.size() ||
         (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

// Walks sequence by sequence: length from the lead byte, then every continuation byte checked,
// then the decoded value checked for overlong form, range and surrogates.
bool valid_utf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Lead byte classes: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three, 11110xxx four. A
    // stray continuation byte or 0xF8 and up gives 0 and fails. E.g. 0xE2 >> 4 is 14, so three
    // bytes.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size())
      return false;
    // 0x7F >> n keeps just the payload bits of the lead byte, e.g. mask 0x0F for n = 3.
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest value each length may carry; anything below is overlong, e.g. C0 80 decodes to
    // 0, under the 0x80 required for two bytes.
    constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

// Both the selection and any composition must be ordered, within content and on character
// boundaries. A failure aborts with the step's name, the content size and the selection, so the
// crash report points at the operation that broke it.
void check(const TextInput& field, const char* after) {
  const auto fail = [&](const char* what) {
    std::fprintf(stderr, "after %s: %s (content %zu bytes, selection %llu..%llu)\n", after, what,
                 field.content.size(), static_cast<unsigned long long>(field.selected_range.start),
                 static_cast<unsigned long long>(field.selected_range.end));
    std::abort();
  };
  if (!valid_utf8(field.content))
    fail("content is no valid UTF-8");
  const auto range_ok = [&](in::Range r) {
    return r.start <= r.end && r.end <= field.content.size() && on_boundary(field.content, r.start) &&
           on_boundary(field.content, r.end);
  };
  if (!range_ok(field.selected_range))
    fail("the selection leaves the characters of content");
  if (field.marked_range && !range_ok(*field.marked_range))
    fail("the composition leaves the characters of content");
}

// The one field of the run, in an offscreen window; made once, emptied before each script.
struct Bench {
  // Declared before the field because the field is built from it, and members initialise in
  // declaration order.
  ui::App app;
  Field field{app};
};

// Created once in LLVMFuzzerInitialize and kept for the whole run; each input reuses the same app
// and window.
Bench* bench = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Selects Qt's platform plugin, so the run needs no display. It must be set before the app
  // inside Bench is constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  bench = new Bench;
  // Focused once, so typing and input method calls reach the field in every script.
  bench->field.focus();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Field& field = bench->field;
  // Resetting, notifying and painting first gives every script the same empty, painted starting
  // state. Later pointer positions and bounds queries then have a layout to hit.
  field.update([](TextInput& f, ui::Context<TextInput>& cx) {
    f.reset();
    cx.notify();
  });
  field.window().draw();
  Script script(data, size);
  ui::Window& window = field.window();
  // Each operation byte picks one of twelve steps by op % 12 and reads its arguments from the
  // bytes after it. The invariants are checked after every step.
  while (!script.done()) {
    const std::uint8_t op = script.byte();
    const char* name = "?";
    switch (op % 12) {
      case 0: {
        name = "replace_text_in_range";
        // Arguments are read before the call in a fixed order, range then text, so a given input
        // replays exactly the same calls.
        auto range = script.range();
        auto text = script.text();
        field.with(
            [&](TextInput& f, ui::Window& w, auto& cx) { f.replace_text_in_range(range, text, w, cx); });
        break;
      }
      case 1: {
        name = "replace_and_mark_text_in_range";
        auto range = script.range();
        auto text = script.text();
        auto selection = script.range();
        field.with([&](TextInput& f, ui::Window& w, auto& cx) {
          f.replace_and_mark_text_in_range(range, text, selection, w, cx);
        });
        break;
      }
      case 2: {
        name = "an editing action";
        // Thirteen choices: values 0 to 11 map to the cases below, and 12 falls to cut in the
        // default.
        const std::uint8_t which = script.byte() % 13;
        field.with([&](TextInput& f, ui::Window& w, auto& cx) {
          switch (which) {
            case 0:
              f.backspace({}, w, cx);
              break;
            case 1:
              f.delete_({}, w, cx);
              break;
            case 2:
              f.left({}, w, cx);
              break;
            case 3:
              f.right({}, w, cx);
              break;
            case 4:
              f.select_left({}, w, cx);
              break;
            case 5:
              f.select_right({}, w, cx);
              break;
            case 6:
              f.select_all({}, w, cx);
              break;
            case 7:
              f.home({}, w, cx);
              break;
            case 8:
              f.end({}, w, cx);
              break;
            case 9:
              f.show_character_palette({}, w, cx);
              break;
            case 10:
              f.paste({}, w, cx);
              break;
            case 11:
              f.copy({}, w, cx);
              break;
            default:
              f.cut({}, w, cx);
              break;
          }
        });
        break;
      }
      case 3:
      case 4:
      case 5: {
        // The pointer anywhere on or around the line last painted, which may show older content.
        name = op % 12 == 3 ? "a press" : op % 12 == 4 ? "a drag" : "a release";
        const ui::Bounds box = field.bounds("field");
        // x spans from 10 left of the box to 10 right of it: byte 0 gives left - 10, byte 255
        // gives left + width + 10. y takes one of four rows, from 4 above the top to 4 below the
        // bottom.
        const ui::Point at{box.left() - 10 + static_cast<float>(script.byte()) * (box.size.width + 20) / 255,
                           box.top() - 4 + static_cast<float>(script.byte() % 4) * (box.size.height + 8) / 3};
        ui::Modifiers modifiers;
        // The low bit of the next byte decides whether shift is held.
        modifiers.shift = script.byte() & 1;
        if (op % 12 == 3)
          ui::testing::mouse_down(window, at, ui::MouseButton::Left, modifiers);
        else if (op % 12 == 4)
          ui::testing::mouse_move(window, at, true);
        else
          ui::testing::mouse_up(window, at, ui::MouseButton::Left, modifiers);
        break;
      }
      case 6:
        name = "a frame";
        // Frames are painted only when the script asks. In between, the painted line can lag
        // behind content, and the pointer and query steps run against that stale layout.
        window.draw();
        break;
      case 7:
        name = "unmark_text";
        field.with([&](TextInput& f, ui::Window& w, auto& cx) { f.unmark_text(w, cx); });
        break;
      case 8: {
        name = "the input method's queries";
        // Unlike script.range(), this always yields a range; either end may still exceed the
        // content.
        const ui::Utf16Range range{script.small(), script.small()};
        field.with([&](TextInput& f, ui::Window& w, auto& cx) {
          ui::Utf16Range adjusted;
          f.text_for_range(range, adjusted, w, cx);
          f.selected_text_range(w, cx);
          f.marked_text_range(w, cx);
          // bounds_for_range needs the bounds of an earlier paint, so it is queried only once the
          // field holds some.
          if (f.last_bounds)
            f.bounds_for_range(range, *f.last_bounds, w, cx);
          f.character_index_for_point(field.bounds("field").center(), w, cx);
        });
        break;
      }
      case 9: {
        name = "a selection from the input method";
        const ui::Utf16Range range{script.small(), script.small()};
        field.with([&](TextInput& f, ui::Window&, auto& cx) {
          // Input method offsets may run past the content or fall inside a character. The field's
          // own offsets derived here must still pass check after move_to and select_to.
          const in::Range r = f.range_from_utf16(range);
          f.move_to(r.start, cx);
          f.select_to(r.end, cx);
        });
        break;
      }
      case 10:
        name = "grapheme stepping";
        field.with([&](TextInput& f, ui::Window&, auto& cx) {
          // Steps forward one boundary from the cursor, then selects back one boundary from the
          // new cursor position.
          f.move_to(f.next_boundary(f.cursor_offset()), cx);
          f.select_to(f.previous_boundary(f.cursor_offset()), cx);
        });
        break;
      default:
        name = "typing";
        // Typing goes through the window's event path rather than calling the field directly.
        ui::testing::type_text(window, script.text());
        break;
    }
    // The name set by the step labels any failure report.
    check(*field, name);
  }
  return 0;
}
