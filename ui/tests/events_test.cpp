/*
 * Tests for pointer, focus and keyboard input on windows built by the scene helper and driven
 * through the simulation functions in ui::testing. The mouse tests log which callbacks fire to
 * check hover styles, cursors, clicks and the raw down, up and move listeners; the focus test
 * checks which tracked handle a press focuses. The KeyBindings fixture binds keystrokes to four
 * unit actions, some only within a key context, and logs which element or app-level handler
 * receives each. The last tests build actions by their registered name and parse keystroke text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene.hpp"

namespace {

using namespace ui;
namespace sim = ui::testing;

// Unit actions carry no data; action_name is the name build_action finds them by once they are
// registered.
struct Submit : UnitAction<Submit> {
  static constexpr std::string_view action_name = "test::Submit";
};
struct NextField : UnitAction<NextField> {
  static constexpr std::string_view action_name = "test::NextField";
};
struct Quit : UnitAction<Quit> {
  static constexpr std::string_view action_name = "test::Quit";
};
struct Orphan : UnitAction<Orphan> {
  static constexpr std::string_view action_name = "test::Orphan";
};
// Each RegisterAction at namespace scope registers its action during static initialisation, before
// any test runs, so build_action can find it by name.
const RegisterAction<Submit> submit_registered;
const RegisterAction<NextField> next_registered;
const RegisterAction<Quit> quit_registered;
const RegisterAction<Orphan> orphan_registered;

// Two distinct colours, so a sampled pixel shows whether the hover style applied.
const Color kPlain = rgb(0x226347);
const Color kHover = rgb(0x174b34);

TEST(Mouse, HoverStyleAndCursorFollowThePointerById) {
  App app;
  ui_test::SceneWindow scene(app, [](Window&, Context<ui_test::Scene>&) {
    return div()
        .size_full()
        .flex()
        .flex_col()
        .child(div().id("button").w(px(100)).h(px(40)).bg(kPlain).hover(style().bg(kHover)).cursor_pointer())
        .child(div().id("field").w(px(100)).h(px(40)).cursor_text())
        .child(div().id("plain").w(px(100)).h(px(40)));
  });
  Window& w = scene.window();
  // Pixel (50, 20) lies inside the first 100×40 child, the button; with the pointer over it, the
  // draw uses the hover background and the cursor is the pointing hand.
  sim::mouse_move(w, scene.center("button"));
  w.draw();
  EXPECT_EQ(w.cursor(), Cursor::PointingHand);
  EXPECT_EQ(w.snapshot().pixel(50, 20), kHover);

  // With the pointer moved to the field, the button is drawn plain again and the field's text
  // cursor shows.
  sim::mouse_move(w, scene.center("field"));
  w.draw();
  EXPECT_EQ(w.cursor(), Cursor::IBeam);
  EXPECT_EQ(w.snapshot().pixel(50, 20), kPlain);

  // The plain element sets no cursor, so the default arrow shows; this is checked without a draw.
  sim::mouse_move(w, scene.center("plain"));
  EXPECT_EQ(w.cursor(), Cursor::Arrow);
}

// A click is reported only when press and release land on the same element, and it bubbles from
// the row to the list around it.
TEST(Mouse, ClickNeedsPressAndReleaseOnTheSameElement) {
  App app;
  std::vector<std::string> clicks;
  ui_test::SceneWindow scene(app, [&](Window&, Context<ui_test::Scene>&) {
    auto row = [&](int i) {
      return div()
          .id("row", static_cast<unsigned>(i))
          .h(px(30))
          .on_click([&clicks, i](const ClickEvent&, Window&, App&) {
            clicks.push_back("row " + std::to_string(i));
          });
    };
    return div()
        .id("list")
        .on_click([&](const ClickEvent&, Window&, App&) { clicks.push_back("list"); })
        .child(row(0))
        .child(row(1));
  });
  Window& w = scene.window();
  Point first = scene.center(ElementId("row", 0));
  Point second = scene.center(ElementId("row", 1));

  sim::click(w, first);
  EXPECT_EQ(clicks, (std::vector<std::string>{"row 0", "list"}));

  clicks.clear();
  sim::mouse_down(w, first);
  sim::mouse_up(w, second);  // released on another row: only the box holding both gets it
  EXPECT_EQ(clicks, (std::vector<std::string>{"list"}));

  clicks.clear();
  // Right-button presses produce no click for these on_click listeners.
  sim::mouse_down(w, first, MouseButton::Right);
  sim::mouse_up(w, first, MouseButton::Right);
  EXPECT_TRUE(clicks.empty());
}

TEST(Mouse, DownUpOutsideAndMoveListenersSeeWhereThePointerIs) {
  App app;
  std::vector<std::string> log;
  ui_test::SceneWindow scene(app, [&](Window&, Context<ui_test::Scene>&) {
    return div().size_full().child(
        div()
            .id("box")
            .w(px(100))
            .h(px(50))
            .on_mouse_down(MouseButton::Left,
                           [&](const MouseDownEvent& e, Window&, App&) {
                             // Logs the press's x position, 10, to show the listener receives
                             // where the pointer was.
                             log.push_back("down " + std::to_string(static_cast<int>(e.position.x)));
                           })
            .on_mouse_up(MouseButton::Left, [&](const MouseUpEvent&, Window&, App&) { log.push_back("up"); })
            .on_mouse_up_out(MouseButton::Left,
                             [&](const MouseUpEvent&, Window&, App&) { log.push_back("up out"); })
            .on_mouse_move([&](const MouseMoveEvent&, Window&, App&) { log.push_back("move"); }));
  });
  Window& w = scene.window();
  sim::mouse_down(w, {10, 10});
  sim::mouse_move(w, {20, 10}, true);
  // The move to (20, 10) lies inside the 100×50 box and is logged; this one, at (200, 200), lies
  // outside it.
  sim::mouse_move(w, {200, 200}, true);  // outside: no move reported
  // The release outside the box fires on_mouse_up_out only; the later release inside fires
  // on_mouse_up, giving "up out" before "up".
  sim::mouse_up(w, {200, 200});
  sim::mouse_up(w, {30, 10});
  EXPECT_EQ(log, (std::vector<std::string>{"down 10", "move", "up out", "up"}));
}

// cx.listener wraps a member function of the entity: a click through it updates the model, and
// once the last strong handle is dropped a click must neither run Model::click nor keep the entity
// alive.
TEST(Mouse, AnEntityListenerDoesNothingOnceItsEntityIsGone) {
  App app;
  struct Model {
    int clicks = 0;
    void click(const ClickEvent&, Window&, Context<Model>&) { ++clicks; }
  };
  auto model = app.new_entity<Model>([](Context<Model>&) { return Model{}; });
  WeakEntity<Model> weak = model.downgrade();
  Listener<ClickEvent> on_click =
      model.update(app, [](Model&, Context<Model>& cx) { return cx.listener<ClickEvent>(&Model::click); });
  ui_test::SceneWindow scene(app, [&](Window&, Context<ui_test::Scene>&) {
    return div().id("button").w(px(50)).h(px(50)).on_click(on_click);
  });
  sim::click(scene.window(), scene.center("button"));
  EXPECT_EQ(model.read(app).clicks, 1);
  model = {};
  sim::click(scene.window(), scene.center("button"));
  EXPECT_FALSE(weak.upgrade());
}

// A press focuses the nearest enclosing element that tracks a handle: a press in inner focuses
// inner, while "bare" tracks none, so a press there focuses outer, which contains it.
TEST(Focus, APressInsideATrackingBoxFocusesItsHandle) {
  App app;
  FocusHandle outer = app.focus_handle();
  FocusHandle inner = app.focus_handle();
  ui_test::SceneWindow scene(app, [&](Window&, Context<ui_test::Scene>&) {
    return div()
        .id("outer")
        .size_full()
        .track_focus(outer)
        .child(div().id("inner").w(px(50)).h(px(50)).track_focus(inner))
        .child(div().id("bare").w(px(50)).h(px(50)));
  });
  Window& w = scene.window();
  // Nothing is focused before the first click.
  EXPECT_FALSE(w.focused_id());
  sim::click(w, scene.center("inner"));
  EXPECT_TRUE(inner.is_focused(w));
  sim::click(w, scene.center("bare"));
  EXPECT_TRUE(outer.is_focused(w));
  EXPECT_FALSE(inner.is_focused(w));
}

// A form with a field inside a key context, plus a sibling outside it.
struct Keys {
  std::vector<std::string> log;
  FocusHandle field;
  FocusHandle elsewhere;
};

class KeyBindings : public ::testing::Test {
 protected:
  // Enter and tab act only within the SignIn context, the quit chord acts anywhere, and
  // ctrl-cmd-space has no handler at all. The form carries SignIn; the field inside it adds
  // TextInput and its own NextField handler.
  KeyBindings() {
    keys_.field = app_.focus_handle();
    keys_.elsewhere = app_.focus_handle();
    app_.bind_keys({KeyBinding::create("enter", Submit{}, "SignIn"),
                    KeyBinding::create("tab", NextField{}, "SignIn"),
                    KeyBinding::create(std::string(command_modifier) + "-q", Quit{}),
                    KeyBinding::create("ctrl-cmd-space", Orphan{})});
    app_.on_action<Quit>([this](const Quit&, App&) { keys_.log.push_back("app quit"); });
    // scene_ is optional so it is built only after app_, the handles and the bindings exist.
    scene_.emplace(app_, [this](Window&, Context<ui_test::Scene>&) {
      // log(what) builds a generic handler that records what, usable for each action type.
      auto log = [this](std::string what) {
        return [this, what](const auto&, Window&, App&) { keys_.log.push_back(what); };
      };
      return div()
          .size_full()
          .child(div()
                     .id("form")
                     .key_context("SignIn")
                     .on_action<Submit>(log("form submit"))
                     .on_action<NextField>(log("form next"))
                     .child(div()
                                .id("field")
                                .h(px(40))
                                .key_context("TextInput")
                                .track_focus(keys_.field)
                                .on_action<NextField>(log("field next"))))
          .child(div().id("other").h(px(40)).track_focus(keys_.elsewhere));
    });
  }
  Window& window() { return scene_->window(); }

  App app_;
  Keys keys_;
  std::optional<ui_test::SceneWindow> scene_;
};

TEST_F(KeyBindings, ActOnlyInsideTheirContextAndBubbleFromTheFocusedElement) {
  window().focus(keys_.field);
  window().draw();
  EXPECT_TRUE(sim::keystroke(window(), "enter"));   // handled by the form, an ancestor of the field
  EXPECT_TRUE(sim::keystroke(window(), "tab"));     // the field handles it first and stops it
  EXPECT_TRUE(sim::keystroke(window(), "ctrl-q"));  // no context: reaches the application handler
  EXPECT_EQ(keys_.log, (std::vector<std::string>{"form submit", "field next", "app quit"}));

  keys_.log.clear();
  // Focused outside the SignIn form, enter matches no binding in its context and nothing logs;
  // only the context-free quit binding still acts.
  window().focus(keys_.elsewhere);
  window().draw();
  sim::keystroke(window(), "enter");
  sim::keystroke(window(), "ctrl-q");
  EXPECT_EQ(keys_.log, (std::vector<std::string>{"app quit"}));
}

// A keystroke bound to an action nobody handles still counts as matched (true) and runs nothing,
// as does a directly dispatched orphan action; an unbound key such as f3 returns false.
TEST_F(KeyBindings, AnActionNobodyHandlesGoesNowhere) {
  window().focus(keys_.field);
  window().draw();
  EXPECT_TRUE(sim::keystroke(window(), "ctrl-cmd-space"));
  window().dispatch_action(Orphan{});
  EXPECT_TRUE(keys_.log.empty());
  EXPECT_FALSE(sim::keystroke(window(), "f3"));
}

// build_action finds Submit by its registered name and accepts a JSON argument even though a unit
// action has no fields; an unknown name yields an error that quotes it.
TEST(Actions, RegisteredAtLoadTimeAndBuiltByName) {
  auto built = build_action("test::Submit", "{\"ignored\": true}");
  ASSERT_TRUE(built);
  EXPECT_EQ((*built)->name(), "test::Submit");
  EXPECT_TRUE((*built)->equals(Submit{}));
  EXPECT_FALSE((*built)->equals(Quit{}));
  EXPECT_TRUE((*built)->clone()->equals(Submit{}));
  auto missing = build_action("test::Nothing", "null");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "no action named \"test::Nothing\"");
}

TEST(Actions, KeystrokesParseTheirModifiers) {
  struct Case {
    const char* text;
    Modifiers modifiers;
    const char* key;
  };
  const Case cases[] = {
      {"enter", {}, "enter"},
      {"shift-left", {.shift = true}, "left"},
      {"ctrl-a", {.control = true}, "a"},
      {"ctrl-cmd-space", {.control = true, .platform = true}, "space"},
      {"-", {}, "-"},
  };
  // A lone "-" parses as the key "-", not as a separator, while an unknown modifier such as
  // "hyper" makes parse fail.
  for (const auto& c : cases) {
    auto k = Keystroke::parse(c.text);
    ASSERT_TRUE(k) << c.text;
    EXPECT_EQ(k->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(k->key, c.key) << c.text;
  }
  EXPECT_FALSE(Keystroke::parse("hyper-a"));
  EXPECT_EQ(command_modifier, "ctrl");
}

}  // namespace
