/*
 * Builds and paints a text field's single line. display_runs splits the display text into styled
 * runs. prepaint shapes the line and places either the caret or the selection quad in state_.
 * paint registers the field with the window's handle_input, fills the selection, draws the line
 * and fills the caret only under focus. It then stores the shaped line and its bounds in the field
 * for later hit testing. prepaint must run before paint each frame, since paint reads only state_.
 */
#include "input/text_element.hpp"

#include <algorithm>
#include <memory>

#include "ui/entity_input_handler.hpp"

namespace kelozarne::input {

namespace {

const ui::Color placeholder_color = ui::hsla(0, 0, 0, 0.35f);
const ui::Color caret_color = ui::rgb(0x226347);
const ui::Color selection_color = ui::rgba(0x3311FF30);
constexpr float caret_width = 2;

// A masked field tells the input method that it holds a password, so that nothing typed there is
// predicted from or learnt.
class FieldInputHandler final : public ui::EntityInputHandler<TextInput> {
 public:
  FieldInputHandler(ui::Entity<TextInput> field, bool masked)
      : EntityInputHandler(std::move(field)), masked_(masked) {}
  ui::TextInputPurpose input_purpose() override {
    return masked_ ? ui::TextInputPurpose::Password : ui::TextInputPurpose::Normal;
  }

 private:
  bool masked_;
};

}  // namespace

std::vector<ui::TextRun> display_runs(const TextInput& field, const ui::TextStyle& style) {
  const std::size_t length = field.display_text().size();
  const ui::Font font{style.font_family, style.font_weight, style.font_features};
  // Empty content means the placeholder is displayed, and the placeholder takes the faded colour.
  const ui::Color color = field.content.empty() ? placeholder_color : style.color;
  if (!field.marked_range)
    return {ui::TextRun{length, font, color, std::nullopt}};

  // The marked range is in content bytes, so display_offset converts it, and the clamps keep ms <=
  // me <= length so no run length can underflow. For example, masked abc marked 1..2 gives ms 3,
  // me 6 and runs of 3, 3, 3.
  const std::size_t ms = std::min<std::size_t>(field.display_offset(field.marked_range->start), length);
  const std::size_t me = std::clamp<std::size_t>(field.display_offset(field.marked_range->end), ms, length);
  std::vector<ui::TextRun> runs;
  for (auto run : {ui::TextRun{ms, font, color, std::nullopt},
                   ui::TextRun{me - ms, font, color, ui::Underline{1, color, false}},
                   ui::TextRun{length - me, font, color, std::nullopt}}) {
    // Empty runs are dropped, so a composition at either end gives two runs and one over the whole
    // text gives a single run.
    if (run.len > 0)
      runs.push_back(std::move(run));
  }
  return runs;
}

ui::Style TextElement::request_layout(ui::Window& window, ui::App&) {
  ui::Style style;
  style.width = ui::relative(1);
  // The height is one line and the width is the parent's full width.
  style.height = ui::px(window.line_height());
  return style;
}

void TextElement::prepaint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) {
  const TextInput& field = input_.read(app);
  const ui::TextStyle& style = window.text_style();
  std::vector<ui::TextRun> runs = display_runs(field, style);
  ui::ShapedLine line = window.text_system().shape_line(field.display_text(),
                                                        ui::px(style.font_size_px(window.rem_size())), runs);

  const auto x = [&](std::uint64_t offset) {
    return bounds.left() + line.x_for_index(field.display_offset(offset));
  };
  // Cleared each frame so that a caret from an earlier frame cannot survive once the selection
  // becomes non-empty, and the reverse.
  state_ = {};
  if (field.selected_range.empty()) {
    // The caret is placed even without focus; paint decides whether to fill it.
    state_.cursor = FilledQuad{{{x(field.cursor_offset()), bounds.top()}, {caret_width, bounds.size.height}},
                               caret_color};
  } else {
    state_.selection = FilledQuad{ui::Bounds::from_corners({x(field.selected_range.start), bounds.top()},
                                                           {x(field.selected_range.end), bounds.bottom()}),
                                  selection_color};
  }
  state_.line = std::move(line);
}

void TextElement::paint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) {
  const TextInput& field = input_.read(app);
  // Registered again on every paint with this frame's bounds. The handler reports a password
  // purpose when the field is masked.
  window.handle_input(field.focus_handle, bounds, std::make_shared<FieldInputHandler>(input_, field.masked));
  const auto fill = [&](const FilledQuad& q) { window.paint_quad(ui::Quad{q.bounds, q.color, {}, {}, {}}); };
  if (state_.selection)
    fill(*state_.selection);
  if (state_.line)
    window.paint_line(*state_.line, bounds.origin, window.line_height());
  if (state_.cursor && field.focus_handle.is_focused(window))
    fill(*state_.cursor);
  // Writing the painted line and bounds back lets index_for_mouse_position and x_of work against
  // exactly what was drawn until the next frame.
  input_.update(app, [&](TextInput& f, ui::Context<TextInput>&) {
    f.last_layout = state_.line;
    f.last_bounds = bounds;
  });
}

}  // namespace kelozarne::input
