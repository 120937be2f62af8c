#include "app/views/blocks.hpp"

#include <utility>

#include "app/views/palette.hpp"

namespace kelozarne::app {

namespace {

struct ButtonColors {
  ui::Color background;
  ui::Color border;
  ui::Color text;
  ui::Color hover;
};

constexpr ButtonColors PRIMARY{ACCENT, ACCENT, SURFACE, ACCENT_DARK};
constexpr ButtonColors DESTRUCTIVE{opaque(0xFFF5F1), opaque(0xE9C7BD), opaque(0x9A3C32), opaque(0xFDE9E2)};

}  // namespace

ui::Div button(std::string id, std::string label, bool destructive, bool disabled) {
  const ButtonColors& colors = destructive ? DESTRUCTIVE : PRIMARY;
  auto b = ui::div()
               .id(std::move(id))
               .flex()
               .flex_row()
               .justify_center()
               .px(ui::px(16))
               .py(ui::px(11))
               .rounded(ui::px(7))
               .border_1()
               .bg(colors.background)
               .border_color(colors.border)
               .text_color(colors.text)
               .font_weight(600)
               .child(std::move(label));
  if (disabled)
    return std::move(b).opacity(0.55f);
  return std::move(b).cursor_pointer().hover(ui::style().bg(colors.hover));
}

ui::Div eyebrow(std::string text) {
  return ui::div().text_size(ui::px(10)).font_weight(600).text_color(ACCENT).child(std::move(text));
}

ui::Div link(std::string id, std::string label) {
  return ui::div()
      .id(std::move(id))
      .text_color(ACCENT)
      .font_weight(600)
      .cursor_pointer()
      .hover(ui::style().underline(ui::Underline{.thickness = 1, .color = std::nullopt, .wavy = false}))
      .child(std::move(label));
}

ui::Div panel() {
  return ui::div().p(ui::px(24)).rounded(ui::px(12)).bg(SURFACE).border_1().border_color(LINE);
}

}  // namespace kelozarne::app
