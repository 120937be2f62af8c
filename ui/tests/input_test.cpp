/*
 * Tests that typed text and input-method compositions reach an element's input handler only while
 * that element is focused. Editor is an entity implementing the handler operations over a UTF-8
 * string, converting to and from the UTF-16 offsets the window uses. EditorLine is a custom
 * element whose paint shapes the text, registers an EntityInputHandler for the editor with the
 * window, and stores the shaped line and bounds back in the editor for later geometry queries. The
 * fixture builds a scene holding the field and a second focusable element, then clicks the field
 * to focus it.
 */
#include <gtest/gtest.h>

#include <QString>

#include "fonts.hpp"
#include "scene.hpp"
#include "ui/entity_input_handler.hpp"

namespace {

using namespace ui;
namespace sim = ui::testing;

// A minimal editable line: enough of a text field to see what the window hands to its input handler.
struct Editor {
  std::string content;
  std::size_t caret = 0;  // bytes
  // Byte range of the current composition; set when text is marked, cleared on commit or unmark.
  std::optional<std::pair<std::size_t, std::size_t>> marked;
  FocusHandle focus;
  ShapedLine line;
  Bounds bounds;

  // Counts the UTF-16 units in the first byte bytes: "h\xc3\xa9" (3 bytes) gives 2.
  std::size_t to_utf16(std::size_t byte) const {
    return static_cast<std::size_t>(QString::fromStdString(content.substr(0, byte)).size());
  }
  // Clamps a unit count past the end to the text's length, then measures that prefix in UTF-8
  // bytes: 2 units of "h\xc3\xa9!" give 3 bytes.
  std::size_t from_utf16(std::size_t unit) const {
    QString all = QString::fromStdString(content);
    unit = std::min<std::size_t>(unit, static_cast<std::size_t>(all.size()));
    return all.left(static_cast<qsizetype>(unit)).toStdString().size();
  }
  void splice(std::size_t start, std::size_t end, std::string_view text) {
    content = content.substr(0, start) + std::string(text) + content.substr(end);
  }
  // Picks the byte range to replace: the given range if any, else the composition, else the empty
  // range at the caret, so plain typing inserts.
  std::pair<std::size_t, std::size_t> target(std::optional<Utf16Range> r) const {
    if (r)
      return {from_utf16(r->start), from_utf16(r->end)};
    if (marked)
      return *marked;
    return {caret, caret};
  }

  // ---- the input handler's operations, run in updates of the entity ----
  std::optional<Utf16Selection> selected_text_range(Window&, Context<Editor>&) {
    // The editor has no selection of its own: it reports an empty range at the caret.
    return Utf16Selection{{to_utf16(caret), to_utf16(caret)}, false};
  }
  std::optional<Utf16Range> marked_text_range(Window&, Context<Editor>&) {
    if (!marked)
      return std::nullopt;
    return Utf16Range{to_utf16(marked->first), to_utf16(marked->second)};
  }
  // adjusted receives the requested range re-expressed from the byte offsets actually used.
  std::optional<std::string> text_for_range(Utf16Range r, Utf16Range& adjusted, Window&, Context<Editor>&) {
    auto s = from_utf16(r.start), t = from_utf16(r.end);
    adjusted = {to_utf16(s), to_utf16(t)};
    return content.substr(s, t - s);
  }
  // A commit: the caret lands after the new text and any composition ends.
  void replace_text_in_range(std::optional<Utf16Range> r, std::string_view text, Window&,
                             Context<Editor>& cx) {
    auto [s, t] = target(r);
    splice(s, t, text);
    caret = s + text.size();
    marked.reset();
    cx.notify();
  }
  // Inserts a composition and marks it; empty text leaves nothing marked. selection's end, in
  // UTF-16 units within text, places the caret: preedit "ni" with cursor 1 after "ab" gives caret
  // 2 + 1 = 3.
  void replace_and_mark_text_in_range(std::optional<Utf16Range> r, std::string_view text,
                                      std::optional<Utf16Range> selection, Window&, Context<Editor>& cx) {
    auto [s, t] = target(r);
    splice(s, t, text);
    marked = text.empty() ? std::nullopt : std::optional(std::pair{s, s + text.size()});
    std::size_t in_text = text.size();
    if (selection) {
      in_text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                    .left(static_cast<qsizetype>(selection->end))
                    .toStdString()
                    .size();
    }
    caret = s + in_text;
    cx.notify();
  }
  void unmark_text(Window&, Context<Editor>&) { marked.reset(); }
  // Maps the range to x positions on the last painted line, spanning the full height of b.
  std::optional<Bounds> bounds_for_range(Utf16Range r, const Bounds& b, Window&, Context<Editor>&) {
    float x0 = line.x_for_index(from_utf16(r.start)), x1 = line.x_for_index(from_utf16(r.end));
    return Bounds::from_corners({b.left() + x0, b.top()}, {b.left() + x1, b.bottom()});
  }
  // A point outside the painted bounds, or one the shaped line gives no index for, has no
  // character index.
  std::optional<std::size_t> character_index_for_point(Point p, Window&, Context<Editor>&) {
    if (!bounds.contains(p))
      return std::nullopt;
    auto i = line.index_for_x(p.x - bounds.left());
    if (!i)
      return std::nullopt;
    return to_utf16(*i);
  }
};

class EditorLine : public CustomElement {
 public:
  explicit EditorLine(Entity<Editor> e) : editor_(std::move(e)) {}
  // Takes the parent's full width and one line height.
  Style request_layout(Window& window, App&) override {
    Style s;
    s.width = relative(1);
    s.height = px(window.line_height());
    return s;
  }
  void paint(const Bounds& bounds, Window& window, App& app) override {
    const Editor& e = editor_.read(app);
    const TextStyle& style = window.text_style();
    TextRun run{e.content.size(), Font{style.font_family, style.font_weight, {}}, style.color, {}};
    ShapedLine line = window.text_system().shape_line(e.content, px(style.font_size_px(window.rem_size())),
                                                      std::span(&run, 1));
    // The handler is registered during paint, tied to the editor's focus handle and this frame's
    // bounds.
    window.handle_input(e.focus, bounds, std::make_shared<EntityInputHandler<Editor>>(editor_));
    window.paint_line(line, bounds.origin, window.line_height());
    // Stores this frame's shaped line and bounds in the editor, for bounds_for_range and
    // character_index_for_point to use later.
    editor_.update(app, [&](Editor& ed, Context<Editor>&) {
      ed.line = line;
      ed.bounds = bounds;
    });
  }

 private:
  Entity<Editor> editor_;
};

class TextInputTest : public ::testing::Test {
 protected:
  TextInputTest() {
    EXPECT_TRUE(ui_test::load_plex(app_));
    other_ = app_.focus_handle();
    editor_ = app_.new_entity<Editor>([](Context<Editor>& cx) {
      Editor e;
      e.focus = cx.focus_handle();
      return e;
    });
    scene_.emplace(app_, [this](Window&, Context<ui_test::Scene>&) {
      return div()
          .font_family("IBM Plex Sans")
          .text_size(px(15))
          .line_height(px(22))
          .p(px(10))
          .child(div().id("field").track_focus(editor_.read(app_).focus).child(EditorLine(editor_)))
          .child(div().id("elsewhere").h(px(30)).track_focus(other_));
    });
    // Clicking focuses the field through track_focus; the draw paints EditorLine, registering its
    // handler before a test types.
    sim::click(window(), scene_->center("field"));
    window().draw();
  }
  Window& window() { return scene_->window(); }
  const Editor& editor() { return editor_.read(app_); }

  App app_;
  FocusHandle other_;
  Entity<Editor> editor_;
  std::optional<ui_test::SceneWindow> scene_;
};

// ctrl-b is unbound and must not insert "b" while a modifier is held; backspace inserts nothing.
// The caret ends at byte 5: h (1) + \xc3\xa9 (2) + ! (1) + space (1).
TEST_F(TextInputTest, TypedKeysReachTheFocusedHandlerUnlessAModifierIsHeld) {
  sim::type_text(window(), "h\xc3\xa9!");
  EXPECT_EQ(editor().content, "h\xc3\xa9!");
  sim::keystroke(window(), "ctrl-b");
  sim::keystroke(window(), "backspace");  // unbound and typing nothing printable
  sim::keystroke(window(), "space");
  EXPECT_EQ(editor().content, "h\xc3\xa9! ");
  EXPECT_EQ(editor().caret, 5u);
}

TEST_F(TextInputTest, APreeditIsMarkedThenReplacedByTheCommit) {
  sim::type_text(window(), "ab");
  sim::input_method(window(), {.preedit = "n", .cursor = 1});
  EXPECT_EQ(editor().content, "abn");
  EXPECT_EQ(editor().marked, (std::pair<std::size_t, std::size_t>{2, 3}));
  sim::input_method(window(), {.preedit = "ni", .cursor = 1});
  EXPECT_EQ(editor().content, "abni");
  EXPECT_EQ(editor().caret, 3u);  // the preedit's own caret, inside the composition
  sim::input_method(window(), {.commit = "\xe4\xbd\xa0"});
  EXPECT_EQ(editor().content, "ab\xe4\xbd\xa0");
  EXPECT_FALSE(editor().marked);
  EXPECT_EQ(editor().caret, 5u);

  // After the commit the byte caret is 5 while the input method sees 3 units (a, b and one for the
  // committed character); the cursor rectangle is zero wide at the end of the shaped line and 22
  // high, the line height.
  window().draw();
  auto state = sim::query_input_method(window());
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(state.surrounding_text, "ab\xe4\xbd\xa0");
  EXPECT_EQ(state.cursor, 3);  // UTF-16 units
  Bounds field = scene_->bounds("field");
  EXPECT_FLOAT_EQ(state.cursor_rectangle.left(), field.left() + editor().line.width());
  EXPECT_EQ(state.cursor_rectangle.size.width, 0);
  EXPECT_EQ(state.cursor_rectangle.size.height, 22);
}

// An event with neither preedit nor commit removes the marked "ka" and keeps the text before it.
TEST_F(TextInputTest, AnEmptyInputMethodEventCancelsTheComposition) {
  sim::type_text(window(), "x");
  sim::input_method(window(), {.preedit = "ka"});
  EXPECT_EQ(editor().content, "xka");
  sim::input_method(window(), {});
  EXPECT_EQ(editor().content, "x");
  EXPECT_FALSE(editor().marked);
}

// With focus moved elsewhere, neither typing nor a commit reaches the handler, and the input
// method reports itself disabled.
TEST_F(TextInputTest, NothingReachesTheHandlerWithoutFocus) {
  sim::click(window(), scene_->center("elsewhere"));
  window().draw();
  sim::type_text(window(), "zz");
  sim::input_method(window(), {.commit = "q"});
  EXPECT_EQ(editor().content, "");
  EXPECT_FALSE(sim::query_input_method(window()).enabled);
}

}  // namespace
