#include "x11.hpp"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <array>
#include <utility>

namespace ui::detail {

namespace {
bool is_latin(KeySym sym) {
  return sym > 0x20 && sym < 0x7f;
}

// The keys of the US layout on the usual PC keyboard, by X key code (the kernel's code + 8): what a
// layout without any Latin group falls back to, as the key's place is all that is left to go by.
constexpr std::array<std::pair<unsigned, char>, 47> kUsKeys{{
    {10, '1'}, {11, '2'}, {12, '3'},  {13, '4'}, {14, '5'},  {15, '6'}, {16, '7'}, {17, '8'},
    {18, '9'}, {19, '0'}, {20, '-'},  {21, '='}, {24, 'q'},  {25, 'w'}, {26, 'e'}, {27, 'r'},
    {28, 't'}, {29, 'y'}, {30, 'u'},  {31, 'i'}, {32, 'o'},  {33, 'p'}, {34, '['}, {35, ']'},
    {38, 'a'}, {39, 's'}, {40, 'd'},  {41, 'f'}, {42, 'g'},  {43, 'h'}, {44, 'j'}, {45, 'k'},
    {46, 'l'}, {47, ';'}, {48, '\''}, {49, '`'}, {51, '\\'}, {52, 'z'}, {53, 'x'}, {54, 'c'},
    {55, 'v'}, {56, 'b'}, {57, 'n'},  {58, 'm'}, {59, ','},  {60, '.'}, {61, '/'},
}};
}  // namespace

std::optional<char> latin_key_of(::Display* display, unsigned keycode) {
  if (!display || keycode == 0 || keycode > 255)
    return std::nullopt;
  // Read afresh: the worker may have switched layouts since the last key, and the toolkit owns the
  // connection's events, so a kept map would not hear of it.
  if (XkbDescPtr xkb = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd)) {
    std::optional<char> found;
    if (keycode >= xkb->min_key_code && keycode <= xkb->max_key_code) {
      auto code = static_cast<KeyCode>(keycode);
      for (int group = 0; group < XkbKeyNumGroups(xkb, code) && !found; ++group) {
        KeySym sym = XkbKeySymEntry(xkb, code, 0, group);
        if (is_latin(sym))
          found = static_cast<char>(sym);
      }
    }
    XkbFreeKeyboard(xkb, 0, True);
    if (found)
      return found;
  }
  for (const auto& [code, key] : kUsKeys) {
    if (code == keycode)
      return key;
  }
  return std::nullopt;
}

void set_window_class(::Display* display, unsigned long window, const std::string& app_id) {
  if (!display || window == 0)
    return;
  std::string name = app_id;
  XClassHint hint{name.data(), name.data()};
  XSetClassHint(display, window, &hint);
  XFlush(display);
}

}  // namespace ui::detail
