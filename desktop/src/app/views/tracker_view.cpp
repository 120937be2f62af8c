/*
 * Builds the signed-in body of the window from the controller's state each time a frame is drawn.
 * render_tracker chooses between the empty state and a column made of the message, an optional
 * idle prompt, the clock card, the tracking notice and the company list. Each helper only reads
 * TrackerApp and returns an element. Clicks are wrapped with cx.listener, so they reach the
 * controller later through keep_idle, remove_idle, toggle_clock or select_company. Timer and day
 * totals come from the FrameTime passed in, so redrawing with a later now advances the clock
 * without changing the controller.
 */
#include "app/views/tracker_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/views/blocks.hpp"
#include "app/views/clock_text.hpp"
#include "app/views/palette.hpp"
#include "app/views/web.hpp"

namespace kelozarne::app {

namespace {

using Cx = TrackerApp::Cx;

// Tabular figures give every digit the same width, so the large timer and the totals do not shift
// sideways as digits change.
const std::vector<ui::FontFeature> TABULAR{{"tnum", 1}};
constexpr ui::Color ROW_HOVER = opaque(0xF7FAF6);

// A running session's own company name comes first. Otherwise the selected id is looked up in the
// list. The result is empty when there is no selection or the id is not in the list.
std::string selected_company_name(const TrackerApp& app) {
  if (app.active)
    return app.active->company_name;
  if (app.company) {
    auto it = std::ranges::find(app.companies, *app.company, &zarne_core::Company::id);
    if (it != app.companies.end())
      return it->name;
  }
  return {};
}

ui::Div dot() {
  return ui::div().w(ui::px(8)).h(ui::px(8)).rounded(ui::px(9999));
}

// While busy, only a loading line is shown; otherwise a get-started panel whose button opens the
// built-in web address. The controller's message sits above it in both cases.
ui::AnyElement render_empty_state(const TrackerApp& app) {
  ui::AnyElement content;
  if (app.busy) {
    content = ui::div().text_color(MUTED).child("Loading your companies…");
  } else {
    content =
        panel()
            .flex()
            .flex_col()
            .gap(ui::px(12))
            .child(eyebrow("GET STARTED"))
            .child(ui::div().text_size(ui::px(20)).font_weight(600).child("Your first company"))
            .child(ui::div().text_color(MUTED).child(
                "Create a company or follow an invitation link on the web. It will appear here."))
            .child(
                button("open-web", "Open KeloZarne on the web", false, false).on_click(open_default_server));
  }
  return ui::div().flex().flex_col().gap(ui::px(16)).child(app.render_message()).child(std::move(content));
}

// from and to are the two ends of the idle spell. The sentence shows both as local clock times in
// zone, followed by their span in hours and minutes.
ui::Div render_idle_prompt(const TrackerApp& app, std::int64_t from, std::int64_t to,
                           const date::time_zone* zone, Cx& cx) {
  auto sentence =
      fmt::format("No activity from {} to {} ({}). Keep this time, or remove it from your hours?",
                  local_clock_text(from, zone), local_clock_text(to, zone), hours_minutes(span_ms(from, to)));
  auto keep = cx.listener<ui::ClickEvent>(
      [](TrackerApp& self, const ui::ClickEvent&, ui::Window&, Cx& cx) { self.keep_idle(cx); });
  auto remove = cx.listener<ui::ClickEvent>(
      [](TrackerApp& self, const ui::ClickEvent&, ui::Window&, Cx& cx) { self.remove_idle(cx); });
  // Both buttons receive app.busy in the same position as the clock button, whose label reads
  // "…ing" while an operation is under way.
  return panel()
      .flex()
      .flex_col()
      .gap(ui::px(12))
      .child(eyebrow("WERE YOU AWAY?"))
      .child(std::move(sentence))
      .child(
          ui::div()
              .flex()
              .flex_row()
              .gap(ui::px(10))
              .child(button("idle-keep", "Keep it", false, app.busy).flex_1().on_click(std::move(keep)))
              .child(
                  button("idle-remove", "Remove it", true, app.busy).flex_1().on_click(std::move(remove))));
}

// started_at is the running session's start, or empty off the clock. clock_figures combines it
// with now, day_start and today.worked_ms into the large elapsed figure and the day total.
ui::Div render_clock_card(const TrackerApp& app, const FrameTime& time, Cx& cx) {
  bool on_clock = app.active.has_value();
  std::optional<std::int64_t> started_at;
  if (on_clock)
    started_at = app.active->session.started_at;
  ClockFigures figures = clock_figures(started_at, time.now, time.day_start, app.today.worked_ms);

  auto status = ui::div().flex().flex_row().items_center().gap(ui::px(8));
  if (on_clock)
    status.child(dot().bg(ACCENT)).child(eyebrow("ON THE CLOCK"));
  else
    status.child(eyebrow("READY WHEN YOU ARE"));

  auto today = ui::div()
                   .flex()
                   .flex_row()
                   .gap(ui::px(6))
                   .text_size(ui::px(13))
                   .text_color(MUTED)
                   .child("Today")
                   .child(ui::div().text_color(INK).font_weight(600).font_features(TABULAR).child(
                       hours_minutes(figures.day_total)));
  // The break note appears only when there is at least one break. For example, 1 gives "· 1 break
  // …" and 3 gives "· 3 breaks …". A negative break_ms is shown as zero.
  if (app.today.break_count > 0) {
    today.child(fmt::format("· {} {} {}", app.today.break_count,
                            app.today.break_count == 1 ? "break" : "breaks",
                            hours_minutes(std::max<std::int64_t>(app.today.break_ms, 0))));
  }

  // Off the clock, reads "Clock in" or "Clocking in…"; on the clock, "Clock out" or "Clocking
  // out…", depending on busy.
  const char* label =
      on_clock ? (app.busy ? "Clocking out…" : "Clock out") : (app.busy ? "Clocking in…" : "Clock in");
  auto card =
      ui::div()
          .flex_1()
          .flex()
          .flex_col()
          .gap(ui::px(6))
          .p(ui::px(24))
          .bg(SURFACE)
          .rounded_tr(ui::px(11))
          .rounded_br(ui::px(11))
          .border_t(ui::px(1))
          .border_r(ui::px(1))
          .border_b(ui::px(1))
          .border_color(LINE)
          .child(std::move(status))
          .child(ui::div()
                     .text_size(ui::px(44))
                     .font_features(TABULAR)
                     .text_color(on_clock ? INK : MUTED)
                     .child(timer_text(figures.elapsed)))
          .child(ui::div().text_size(ui::px(17)).font_weight(600).child(selected_company_name(app)))
          .child(std::move(today))
          .child(ui::div()
                     .pt(ui::px(10))
                     .child(button("clock", label, on_clock, app.busy)
                                .on_click(cx.listener<ui::ClickEvent>(
                                    [](TrackerApp& self, const ui::ClickEvent& event, ui::Window& window,
                                       Cx& cx) { self.toggle_clock(event, window, cx); }))));
  // The card rounds only its right corners. This outer box's 4px left padding, painted accent
  // while on the clock and line colour otherwise, shows as a coloured strip along the card's left
  // edge. Its radius of 12 sits just outside the card's 11.
  return ui::div()
      .flex()
      .flex_row()
      .pl(ui::px(4))
      .rounded(ui::px(12))
      .bg(on_clock ? ACCENT : LINE)
      .child(std::move(card));
}

// With screenshots on, the notice reads "tracks activity level and a screenshot every 10 minutes".
// If idle time is unavailable, one more sentence is appended.
std::string tracking_text(const TrackerApp& app) {
  std::string tracked = "activity level";
  if (app.tracker->settings.screenshots)
    tracked += " and a screenshot every 10 minutes";
  std::string text = fmt::format(
      "Your company tracks {} while you're clocked in. Never keystrokes, apps or websites. See and remove it "
      "at {}.",
      tracked, DEFAULT_SERVER_HOST);
  if (!app.idle_available)
    text += " This desktop doesn't report idle time, so activity isn't measured.";
  return text;
}

// Off the clock, the right side is an empty element, so justify_between leaves the eyebrow alone
// on the left.
ui::Div render_company_header(bool on_clock) {
  return ui::div()
      .flex()
      .flex_row()
      .justify_between()
      .child(eyebrow("COMPANY"))
      .child(on_clock ? ui::AnyElement(
                            ui::div().text_size(ui::px(12)).text_color(MUTED).child("Clock out to switch"))
                      : ui::AnyElement());
}

// Worker breaks out to the shared return below, which also covers any value the switch does not
// name.
std::string_view role_label(zarne_core::Role role) {
  switch (role) {
    case zarne_core::Role::Owner:
      return "Owner";
    case zarne_core::Role::Manager:
      return "Manager";
    case zarne_core::Role::Worker:
      break;
  }
  return "Worker";
}

// Exactly one of: the selected row's tint; half opacity for the others while on the clock; otherwise a
// hover and the pointer, since only then can a click choose the row.
ui::Div row_look(ui::Div&& row, bool selected, bool on_clock) {
  if (selected)
    return std::move(row).bg(TINT);
  if (on_clock)
    return std::move(row).opacity(0.5f);
  return std::move(row).cursor_pointer().hover(ui::style().bg(ROW_HOVER));
}

ui::Div render_company_list(const TrackerApp& app, Cx& cx) {
  bool on_clock = app.active.has_value();
  auto list = ui::div()
                  .flex()
                  .flex_col()
                  .rounded(ui::px(10))
                  .border_1()
                  .border_color(LINE)
                  .bg(SURFACE)
                  .overflow_hidden();
  // Row ids are ("company", i) by position in the list. Each row after the first draws a top
  // border as the separator between rows.
  for (std::size_t i = 0; i < app.companies.size(); ++i) {
    const zarne_core::Company& entry = app.companies[i];
    bool selected = app.company && *app.company == entry.id;
    auto row = row_look(
        ui::div()
            .id("company", i)
            .flex()
            .flex_row()
            .items_center()
            .justify_between()
            .px(ui::px(14))
            .py(ui::px(11))
            .when(i > 0, [](ui::Div&& d) { return std::move(d).border_t(ui::px(1)).border_color(LINE); }),
        selected, on_clock);
    auto name = ui::div().when(selected, [](ui::Div&& d) { return std::move(d).font_weight(600); });
    name.child(entry.name);
    list.child(std::move(row)
                   .on_click(cx.listener<ui::ClickEvent>(
                       [id = entry.id](TrackerApp& self, const ui::ClickEvent&, ui::Window&, Cx& cx) {
                         select_company(self, id, cx);
                       }))
                   .child(ui::div()
                              .flex()
                              .flex_row()
                              .items_center()
                              .gap(ui::px(10))
                              .child(selected ? dot().bg(ACCENT) : dot())
                              .child(std::move(name)))
                   .child(ui::div().text_size(ui::px(12)).text_color(MUTED).child(role_label(entry.role))));
  }
  return list;
}

}  // namespace

// The empty state is shown only with no companies and no running session. While on the clock the
// card is shown even if the list is empty. The notice needs app.tracker, and the list needs at
// least two companies.
ui::AnyElement render_tracker(const TrackerApp& app, const FrameTime& time, Cx& cx) {
  bool on_clock = app.active.has_value();
  if (app.companies.empty() && !on_clock)
    return render_empty_state(app);

  auto column = ui::div().flex().flex_col().gap(ui::px(16)).child(app.render_message());
  if (app.idle)
    column.child(render_idle_prompt(app, app.idle->first, app.idle->second, time.zone, cx));
  column.child(render_clock_card(app, time, cx));
  if (app.tracker) {
    column.child(ui::div()
                     .px(ui::px(14))
                     .py(ui::px(10))
                     .rounded(ui::px(7))
                     .bg(TINT)
                     .text_size(ui::px(13))
                     .text_color(MUTED)
                     .child(tracking_text(app)));
  }
  if (app.companies.size() >= 2) {
    column.child(render_company_header(on_clock)).child(render_company_list(app, cx));
  }
  return column;
}

// Clicks are ignored while on the clock or busy, which matches row_look dropping the pointer and
// hover while on the clock. The new id is stored before refresh so that refresh works with the
// chosen company.
void select_company(TrackerApp& app, const std::string& id, Cx& cx) {
  if (app.active || app.busy)
    return;
  app.company = id;
  app.refresh(cx);
}

}  // namespace kelozarne::app
