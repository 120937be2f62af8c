#pragma once

#include <optional>
#include <vector>

#include "input/text_input.hpp"

// The line of a text field: shapes the display line with its caret or selection, registers the field
// as the platform's text-input client, paints, and hands the shaped line and its bounds back to the
// field for hit testing.
namespace kelozarne::input {

// A filled box with square corners and no border.
struct FilledQuad {
  ui::Bounds bounds;
  ui::Color color;
};

// What prepaint hands to paint.
struct PrepaintState {
  std::optional<ui::ShapedLine> line;
  std::optional<FilledQuad> cursor;     // exactly when the selection is empty
  std::optional<FilledQuad> selection;  // exactly when it is not
};

// The styled runs of the field's display line in the text style `style`: one run, or three around a
// live composition (the middle one underlined), runs of no length left out.
std::vector<ui::TextRun> display_runs(const TextInput& field, const ui::TextStyle& style);

class TextElement final : public ui::CustomElement {
 public:
  explicit TextElement(ui::Entity<TextInput> input) : input_(std::move(input)) {}

  ui::Style request_layout(ui::Window& window, ui::App& app) override;
  void prepaint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) override;
  void paint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) override;

 private:
  ui::Entity<TextInput> input_;
  PrepaintState state_;
};

}  // namespace kelozarne::input
