/*
 * Turns Qt key events into Keystrokes for bindings. keystroke_from drops presses of modifier keys
 * alone. It names the keys in the table by a word, letters by their lowercase Latin letter, and
 * other printable keys by their lowercased character. latin_keystroke gives a second stroke to try
 * when a non-Latin key is pressed with control, alt or the platform key: it asks the X11 display
 * which Latin key sits at the same scan code. On other platforms it gives none.
 */
#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <array>
#include <utility>

#include "window_impl.hpp"
#include "x11.hpp"

namespace ui::detail {

namespace {
// Keys whose stroke name is a word.
constexpr std::array<std::pair<int, const char*>, 20> kNamedKeys{{
    {Qt::Key_Return, "enter"},
    {Qt::Key_Enter, "enter"},
    {Qt::Key_Tab, "tab"},
    {Qt::Key_Backtab, "tab"},
    {Qt::Key_Backspace, "backspace"},
    {Qt::Key_Delete, "delete"},
    {Qt::Key_Left, "left"},
    {Qt::Key_Right, "right"},
    {Qt::Key_Up, "up"},
    {Qt::Key_Down, "down"},
    {Qt::Key_Home, "home"},
    {Qt::Key_End, "end"},
    {Qt::Key_PageUp, "pageup"},
    {Qt::Key_PageDown, "pagedown"},
    {Qt::Key_Escape, "escape"},
    {Qt::Key_Space, "space"},
    {Qt::Key_Insert, "insert"},
    {Qt::Key_F1, "f1"},
    {Qt::Key_F2, "f2"},
    {Qt::Key_F3, "f3"},
}};
}  // namespace

std::optional<Keystroke> keystroke_from(const QKeyEvent& e) {
  int key = e.key();
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
      return std::nullopt;
    default:
      break;
  }
  Keystroke k;
  Qt::KeyboardModifiers m = e.modifiers();
  k.modifiers = {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier), m.testFlag(Qt::ShiftModifier),
                 m.testFlag(Qt::MetaModifier)};
  // Backtab is named "tab" in the table, so setting shift keeps it a different stroke from a plain
  // tab even if Qt reported no shift.
  if (key == Qt::Key_Backtab)
    k.modifiers.shift = true;
  // The typed text is kept for every stroke, named keys included, since those return just below
  // with it already set.
  k.key_char = e.text().toStdString();
  for (const auto& [code, name] : kNamedKeys) {
    if (code == key) {
      k.key = name;
      return k;
    }
  }
  // Qt's letter codes run in alphabet order, so Key_C lies two past Key_A and gives "c", whatever
  // the shift state.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    k.key = std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
  } else if (key > 0 && key < 0x110000 && QChar::isPrint(static_cast<char32_t>(key))) {
    char32_t c = static_cast<char32_t>(key);
    k.key = QString::fromUcs4(&c, 1).toLower().toStdString();
  } else if (!e.text().isEmpty() && e.text().at(0).isPrint()) {
    k.key = e.text().toLower().toStdString();
  } else {
    return std::nullopt;
  }
  return k;
}

// Bindings are written with Latin letters; a layout of another script puts its own letters on those
// keys. As desktop toolkits do, a stroke with a modifier that names a non-Latin key is also tried as
// the Latin key in the same place.
std::optional<Keystroke> latin_keystroke(const QKeyEvent& e, const Keystroke& typed) {
  const Modifiers& m = typed.modifiers;
  bool latin = std::all_of(typed.key.begin(), typed.key.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Only strokes whose name has a byte of 0x80 or above, which a UTF-8 non-Latin letter always
  // has, are retried. They also need a modifier and a scan code to look up; a bare non-Latin
  // letter stays text.
  if (latin || !(m.control || m.alt || m.platform) || e.nativeScanCode() == 0)
    return std::nullopt;
  // The native X11 interface is null outside an X11 session, and so is qGuiApp before the
  // application exists.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11)
    return std::nullopt;
  auto key = latin_key_of(x11->display(), e.nativeScanCode());
  if (!key)
    return std::nullopt;
  Keystroke k = typed;
  k.key = std::string(1, *key);
  return k;
}

}  // namespace ui::detail
