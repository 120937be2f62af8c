// The tracker view: empty state, clock card, idle prompt, tracking notice and company list.
#include "activity/tracker.hpp"
#include "app/views/web.hpp"
#include "view_fixture.hpp"

namespace kelozarne::app::views_testing {
namespace {

using views_test::blend;
using views_test::pixel_is;
using views_test::text_bounds;
namespace sim = ui::testing;
using zarne_core::Role;

// Milliseconds in a minute and in an hour.
constexpr std::int64_t MIN = 60'000, HOUR = 3'600'000;

// Builds an open session for the user "u1". The company name "Company " plus the id is what the
// clock card shows, for example "Company c1".
zarne_core::ActiveSession active_at(std::int64_t started_at, const std::string& company = "c1") {
  zarne_core::ActiveSession a;
  a.session.id = "w1";
  a.session.company_id = company;
  a.session.user_id = "u1";
  a.session.started_at = started_at;
  a.company_name = "Company " + company;
  return a;
}

// Each test starts signed in with the tracker shown in `w`. `w` points into the fixture's window
// and stays valid while the test runs.
class TrackerViewTest : public ViewTest {
 protected:
  ui::Entity<TrackerApp> tracker;
  ui::Window* w = nullptr;

  void SetUp() override {
    serve_worker(false);
    tracker = signed_in_app();
    w = &show(tracker);
  }
  // Replaces the list with one company per role. `selected` may be empty or an id that is not in
  // the list.
  void three_companies(std::optional<std::string> selected) {
    set(tracker, [&](TrackerApp& t) {
      t.companies = {
          {"c1", "Acme", Role::Owner}, {"c2", "Birch", Role::Manager}, {"c3", "Cedar", Role::Worker}};
      t.company = selected;
    });
  }
};

TEST_F(TrackerViewTest, EmptyStateLoadsThenInvitesToTheWeb) {
  set(tracker, [](TrackerApp& t) {
    // With no companies while busy, the body shows only the loading line.
    t.companies.clear();
    t.busy = true;
  });
  // The whole list of texts in drawing order: header first, then the body's single line.
  EXPECT_EQ(texts(*w),
            (std::vector<std::string>{"Kelo", "Zarne", "Ana", "Sign out", "Loading your companies…"}));
  EXPECT_TRUE(drawn_in(*w, "Loading your companies…", MUTED));

  set(tracker, [](TrackerApp& t) {
    t.busy = false;
    // A message while not busy shows the error box above the empty-state panel.
    t.message = "Service down";
  });
  for (const char* text : {"GET STARTED", "Your first company",
                           "Create a company or follow an invitation link on the web. It will appear here.",
                           "Open KeloZarne on the web"})
    EXPECT_TRUE(shows(*w, text)) << text;
  // The message box stands 16 px above the panel.
  EXPECT_LT(text_bounds(*w, "Service down").bottom(), text_bounds(*w, "GET STARTED").top());
  // The "Open KeloZarne on the web" button opens the built-in address, not the configured server.
  sim::click(*w, bounds(*w, "open-web").center());
  EXPECT_EQ(opened_urls, std::vector<std::string>{std::string(DEFAULT_SERVER)});
}

TEST_F(TrackerViewTest, ClockCardOffAndOnTheClock) {
  EXPECT_TRUE(shows(*w, "READY WHEN YOU ARE"));
  EXPECT_TRUE(drawn_in(*w, "00:00:00", MUTED));
  EXPECT_TRUE(shows(*w, "Company c1"));
  EXPECT_TRUE(shows(*w, "Clock in"));
  // Off the clock the stripe is a hairline grey; the card's own left side has no border.
  ui::Bounds button = bounds(*w, "clock");
  // 25 px is the card's padding and hairline from the button to the card edge. Two more px land on
  // the stripe to the left of the card.
  float stripe_x = button.left() - 25 - 2;
  EXPECT_TRUE(pixel_is(w->snapshot(), stripe_x, button.top() - 40, LINE));
  EXPECT_TRUE(pixel_is(w->snapshot(), stripe_x + 4, button.top() - 40, SURFACE));

  set(tracker, [](TrackerApp& t) { t.active = active_at(NOW - 25 * HOUR); });
  EXPECT_TRUE(shows(*w, "ON THE CLOCK"));
  EXPECT_TRUE(drawn_in(*w, "25:00:00", INK));
  EXPECT_TRUE(shows(*w, "Clock out"));
  EXPECT_TRUE(pixel_is(w->snapshot(), stripe_x, button.top() - 40, ACCENT));
  // The 8 px dot before the eyebrow, 8 px from it.
  ui::Bounds eyebrow = text_bounds(*w, "ON THE CLOCK");
  // The dot is 8 px wide and stands 8 px before the eyebrow, so its centre is 8 + 4 px left of the
  // text.
  EXPECT_TRUE(pixel_is(w->snapshot(), eyebrow.left() - 8 - 4, eyebrow.center().y, ACCENT));
  // Clock out is the destructive button.
  EXPECT_TRUE(pixel_is(w->snapshot(), button.left() + 10, button.center().y, opaque(0xFFF5F1)));

  // The four labels by on-the-clock and busy.
  const std::vector<std::tuple<bool, bool, const char*>> labels = {{false, false, "Clock in"},
                                                                   {false, true, "Clocking in…"},
                                                                   {true, false, "Clock out"},
                                                                   {true, true, "Clocking out…"}};
  // Every pair of on-the-clock and busy gives its own label.
  for (const auto& [on, busy, label] : labels) {
    set(tracker, [&](TrackerApp& t) {
      t.active = on ? std::optional(active_at(NOW - HOUR)) : std::nullopt;
      t.busy = busy;
    });
    EXPECT_TRUE(shows(*w, label)) << label;
  }
}

// On the clock the card's right corners show its white and its hairline, with no accent of the stripe
// behind it seeping through where the hairline meets the white.
TEST_F(TrackerViewTest, ClockCardCornersShowNoAccentOfTheStripe) {
  set(tracker, [](TrackerApp& t) { t.active = active_at(NOW - HOUR); });
  const ui::Bounds button = bounds(*w, "clock");
  // The card's right edge is 24 px of padding and the 1 px hairline beyond the button.
  const float right = button.right() + 24 + 1;  // padding and hairline
  const float top = text_bounds(*w, "ON THE CLOCK").top() - 24 - 1;
  const float bottom = button.bottom() + 24 + 1;
  const ui::Image image = w->snapshot();
  // How far a pixel leans to green beyond the hairline and the white: the stripe's accent.
  const auto green = [](ui::Color c) { return c.g - (c.r + c.b) / 2; };
  float worst = 0;
  // Scans a 12 by 12 px square inside the card's top-right corner and another inside its
  // bottom-right corner.
  for (float y0 : {top, bottom - 12}) {
    for (int dy = 0; dy < 12; ++dy) {
      for (int dx = 1; dx <= 12; ++dx) {
        worst = std::max(worst, green(image.pixel(static_cast<int>(right) - dx, static_cast<int>(y0) + dy)));
      }
    }
  }
  // No pixel may lean to green more than the hairline itself, plus 2 levels out of 255.
  EXPECT_LE(worst * 255, green(LINE) * 255 + 2) << "a pixel of the corners leans to the accent";
}

TEST_F(TrackerViewTest, TimerAndDayTotalFollowTheWallClock) {
  struct Case {
    const char* name;
    std::int64_t now, started_at, worked;
    const char* timer;
    const char* total;
  };
  // NOW is 12:00 UTC and the fixture's zone is UTC.
  const std::int64_t midnight = NOW - 12 * HOUR;
  // Worked through: begun at 23:00 and seen at 01:30, the timer shows 02:30:00, while the total
  // counts only the 90 minutes since midnight plus 0 worked. A start in the future shows 00:00:00
  // and just the 20 worked minutes.
  const std::vector<Case> cases = {
      {"one hour in", NOW, NOW - HOUR - 5'000, 20 * MIN, "01:00:05", "1h 20m"},
      {"start in the future", NOW, NOW + HOUR, 20 * MIN, "00:00:00", "0h 20m"},
      {"begun before midnight", midnight + 90 * MIN, midnight - HOUR, 0, "02:30:00", "1h 30m"},
  };
  for (const Case& c : cases) {
    // `now` is the fixture's clock, which the views read through `now_ms`.
    now = c.now;
    set(tracker, [&](TrackerApp& t) {
      t.active = active_at(c.started_at);
      t.today.worked_ms = c.worked;
    });
    EXPECT_TRUE(shows(*w, c.timer)) << c.name;
    EXPECT_TRUE(shows(*w, c.total)) << c.name;
    EXPECT_TRUE(drawn_in(*w, c.total, INK)) << c.name;
  }
}

// Each tick on the clock draws the view again; the window paints again only the timer (and, as a minute
// turns, the day total), and shows just what a whole repaint of the same frame shows.
TEST_F(TrackerViewTest, ATickPaintsTheTimerAgainAndNothingElse) {
  three_companies("c1");
  set(tracker, [](TrackerApp& t) {
    // Two seconds short of two hours. With 20 worked minutes, the total starts at 139 minutes, 2h
    // 19m.
    t.active = active_at(NOW - HOUR - 59 * MIN - 58'000);
    t.today.worked_ms = 20 * MIN;
  });
  app.run_until_idle();
  ASSERT_TRUE(shows(*w, "01:59:58"));
  const ui::Bounds header = bounds(*w, "sign-out");
  const ui::Bounds list = bounds(*w, ui::ElementId("company", 0));
  const ui::Bounds clock = bounds(*w, "clock");
  struct Tick {
    const char* timer;
    const char* total;
  };
  // The first tick reaches 01:59:59, still 2h 19m. The second reaches 02:00:00, and the total
  // turns to 2h 20m.
  for (const Tick& t : {Tick{"01:59:59", "2h 19m"}, Tick{"02:00:00", "2h 20m"}}) {
    SCOPED_TRACE(t.timer);
    const ui::Image before = w->snapshot();
    // Only the fake clock moves; the tick then has to draw the view again.
    now += 1000;
    tick(tracker);
    app.run_until_idle();
    EXPECT_TRUE(shows(*w, t.timer));
    EXPECT_TRUE(shows(*w, t.total));
    const ui::Image after = w->snapshot();
    // The partial repaint must give exactly the pixels of a full repaint, so nothing stale is left
    // behind.
    EXPECT_TRUE(after.pixels == sim::repaint_whole(*w).pixels) << "the window differs from a whole repaint";
    EXPECT_NE(after.pixels, before.pixels);
    EXPECT_TRUE(drawn_in(*w, t.timer, INK));

    // The area painted last must miss the header control, the company list and the clock button,
    // vertically.
    const ui::Bounds painted = sim::last_painted_area(*w);
    EXPECT_GT(painted.size.width, 0);
    for (const ui::Bounds& elsewhere : {header, list, clock}) {
      EXPECT_TRUE(painted.bottom() <= elsewhere.top() || painted.top() >= elsewhere.bottom())
          << "painted " << painted.top() << "-" << painted.bottom() << " reaches " << elsewhere.top() << "-"
          << elsewhere.bottom();
    }
  }
}

TEST_F(TrackerViewTest, BreaksAreCountedInTheTodayRow) {
  // Each case is a break count, break time and the expected line after the day total. With 0
  // breaks there is no line, so the text after the total is the button's "Clock in". One break is
  // singular. A negative time shows as 0h 00m.
  const std::vector<std::tuple<std::uint64_t, std::int64_t, const char*>> cases = {
      {0, 0, nullptr},
      {1, 10 * MIN, "· 1 break 0h 10m"},
      {2, 45 * MIN, "· 2 breaks 0h 45m"},
      {3, -5, "· 3 breaks 0h 00m"}};
  for (const auto& [count, ms, text] : cases) {
    set(tracker, [&](TrackerApp& t) {
      t.today.break_count = count;
      t.today.break_ms = ms;
    });
    std::vector<std::string> all = texts(*w);
    auto today = std::find(all.begin(), all.end(), "Today");
    ASSERT_NE(today, all.end());
    ASSERT_LT(today + 1, all.end());
    // The fixture's day total reads 0h 00m whatever the breaks are.
    EXPECT_EQ(*(today + 1), "0h 00m");
    if (text) {
      EXPECT_EQ(*(today + 2), text);
    } else {
      EXPECT_EQ(*(today + 2), "Clock in");
    }
  }
}

TEST_F(TrackerViewTest, ClockButtonRunsTheClockOperation) {
  sim::click(*w, bounds(*w, "clock").center());
  // The click sets `busy` at once, and the label changes only on the next draw.
  EXPECT_TRUE(read(tracker).busy);
  w->draw();
  EXPECT_TRUE(shows(*w, "Clocking in…"));
}

TEST_F(TrackerViewTest, IdlePromptSentenceButtonsAndClicks) {
  set(tracker, [](TrackerApp& t) { t.idle = std::pair(NOW - 70 * MIN, NOW); });
  EXPECT_TRUE(shows(*w, "WERE YOU AWAY?"));
  // NOW is 12:00 UTC in a UTC zone, so 70 minutes earlier reads 10:50 AM, and the span reads 1h
  // 10m.
  EXPECT_TRUE(shows(
      *w, "No activity from 10:50 AM to 12:00 PM (1h 10m). Keep this time, or remove it from your hours?"));
  ui::Bounds keep = bounds(*w, "idle-keep"), remove = bounds(*w, "idle-remove");
  // The two buttons share the row equally, with a 10 px gap between them.
  EXPECT_FLOAT_EQ(keep.size.width, remove.size.width);
  EXPECT_FLOAT_EQ(remove.left() - keep.right(), 10);
  // The prompt comes before the clock card.
  EXPECT_LT(keep.bottom(), bounds(*w, "clock").top());

  set(tracker, [](TrackerApp& t) { t.idle = std::pair(NOW, NOW - 70 * MIN); });
  // With the ends reversed the times are shown as given, but the length is clamped to 0h 00m.
  EXPECT_TRUE(shows(
      *w, "No activity from 12:00 PM to 10:50 AM (0h 00m). Keep this time, or remove it from your hours?"));

  // While busy "Remove it" does nothing, yet "Keep it" dismisses the prompt.
  set(tracker, [](TrackerApp& t) { t.busy = true; });
  // While busy "Remove it" is ignored and the prompt stays.
  sim::click(*w, bounds(*w, "idle-remove").center());
  EXPECT_TRUE(read(tracker).idle.has_value());
  // "Keep it" dismisses the prompt even while busy.
  sim::click(*w, bounds(*w, "idle-keep").center());
  EXPECT_FALSE(read(tracker).idle.has_value());
}

TEST_F(TrackerViewTest, TrackingNoticeNamesWhatIsTracked) {
  // The notice names the host, not the full server address.
  std::string host(DEFAULT_SERVER_HOST);
  struct Case {
    bool screenshots, idle_available;
    std::string text;
  };
  const std::vector<Case> cases = {
      {false, true,
       "Your company tracks activity level while you're clocked in. Never keystrokes, apps or websites. See "
       "and "
       "remove it at " +
           host + "."},
      {true, false,
       "Your company tracks activity level and a screenshot every 10 minutes while you're clocked in. Never "
       "keystrokes, apps or websites. See and remove it at " +
           host + ". This desktop doesn't report idle time, so activity isn't measured."},
  };
  for (const Case& c : cases) {
    set(tracker, [&](TrackerApp& t) {
      // The second setting turns the screenshot clause on. `idle_available` decides whether the
      // last sentence is added.
      t.tracker = activity::Tracker::create("c1", {true, c.screenshots, std::nullopt});
      t.idle_available = c.idle_available;
    });
    EXPECT_TRUE(shows(*w, c.text)) << c.text;
    EXPECT_TRUE(drawn_in(*w, c.text, MUTED));
    // Four px into the column lands on the notice's tinted background.
    EXPECT_TRUE(pixel_is(w->snapshot(), 20 + 4, text_bounds(*w, c.text).center().y, TINT));
  }
}

TEST_F(TrackerViewTest, CompanyListOffTheClock) {
  set(tracker, [](TrackerApp& t) { t.companies.resize(1); });
  EXPECT_FALSE(shows(*w, "COMPANY"));
  EXPECT_FALSE(w->bounds_of(ui::ElementId("company", 0)));

  three_companies("c2");
  EXPECT_TRUE(shows(*w, "COMPANY"));
  EXPECT_FALSE(shows(*w, "Clock out to switch"));
  for (const char* role : {"Owner", "Manager", "Worker"})
    EXPECT_TRUE(drawn_in(*w, role, MUTED)) << role;
  EXPECT_TRUE(shows(*w, "Birch"));
  ui::Bounds selected = bounds(*w, ui::ElementId("company", 1));
  ui::Bounds other = bounds(*w, ui::ElementId("company", 2));
  ui::Image image = w->snapshot();
  // The selected row is tinted and the others stay white.
  EXPECT_TRUE(pixel_is(image, selected.right() - 4, selected.center().y, TINT));
  EXPECT_TRUE(pixel_is(image, other.right() - 4, other.center().y, SURFACE));
  // The selected row's dot is filled; the others keep an empty place.
  EXPECT_TRUE(pixel_is(image, selected.left() + 14 + 4, selected.center().y, ACCENT));
  EXPECT_TRUE(pixel_is(image, other.left() + 14 + 4, other.center().y, SURFACE));
  // The name follows the 14 px padding, the 8 px dot and a 10 px gap.
  EXPECT_FLOAT_EQ(text_bounds(*w, "Cedar").left(), other.left() + 14 + 8 + 10);
  // The hairline between rows.
  EXPECT_TRUE(pixel_is(image, other.center().x, other.top(), LINE));

  sim::mouse_move(*w, other.center());
  w->draw();
  EXPECT_EQ(w->cursor(), ui::Cursor::PointingHand);
  // An unselected row takes a light hover tint and a pointing cursor.
  EXPECT_TRUE(pixel_is(w->snapshot(), other.right() - 4, other.center().y, opaque(0xF7FAF6)));
  sim::mouse_move(*w, selected.center());
  w->draw();
  // The selected row keeps the arrow cursor.
  EXPECT_EQ(w->cursor(), ui::Cursor::Arrow);

  // Busy: the hover stays, a click does nothing.
  set(tracker, [](TrackerApp& t) { t.busy = true; });
  // While busy a click leaves the selection as it is.
  sim::click(*w, other.center());
  EXPECT_EQ(read(tracker).company, "c2");

  // Not busy: a click selects and refreshes, also on the row already selected.
  set(tracker, [](TrackerApp& t) { t.busy = false; });
  // A click selects the row at once and starts a refresh, which sets `busy`.
  sim::click(*w, other.center());
  EXPECT_EQ(read(tracker).company, "c3");
  EXPECT_TRUE(read(tracker).busy);
  settle(tracker);
  // The selection is set back so the next click lands on the row already selected.
  three_companies("c2");
  std::size_t before = requests_to("GET", COMPANIES).size();
  sim::click(*w, bounds(*w, ui::ElementId("company", 1)).center());
  EXPECT_TRUE(read(tracker).busy);
  settle(tracker);
  // Even the selected row sends one more request for the companies.
  EXPECT_EQ(requests_to("GET", COMPANIES).size(), before + 1);
}

TEST_F(TrackerViewTest, CompanyListOnTheClockCannotSwitch) {
  three_companies("c1");
  set(tracker, [](TrackerApp& t) { t.active = active_at(NOW - HOUR); });
  EXPECT_TRUE(drawn_in(*w, "Clock out to switch", MUTED));
  ui::Bounds list_row = bounds(*w, ui::ElementId("company", 0));
  // The note ends 1 px past the row's right edge, on the list's hairline.
  EXPECT_FLOAT_EQ(text_bounds(*w, "Clock out to switch").right(), list_row.right() + 1);
  // Other rows at half opacity: their names are lighter than the selected one's ink.
  EXPECT_TRUE(drawn_in(*w, "Acme", INK));
  // Half opacity turns the darkest ink of an unselected name into INK blended 50 % over white,
  // within 12 levels.
  EXPECT_TRUE(views_test::close_to(views_test::darkest(w->snapshot(), text_bounds(*w, "Birch")),
                                   blend(INK, SURFACE, 0.5f), 12));
  ui::Bounds other = bounds(*w, ui::ElementId("company", 2));
  sim::mouse_move(*w, other.center());
  w->draw();
  EXPECT_EQ(w->cursor(), ui::Cursor::Arrow);
  EXPECT_TRUE(pixel_is(w->snapshot(), other.right() - 4, other.center().y, SURFACE));
  // On the clock, a click on another row neither changes the selection nor starts any work.
  sim::click(*w, other.center());
  EXPECT_EQ(read(tracker).company, "c1");
  EXPECT_FALSE(read(tracker).busy);
}

TEST_F(TrackerViewTest, UnknownSelectionLeavesTheCompanyLineEmpty) {
  // "gone" matches no row, so no row is tinted.
  three_companies("gone");
  ui::Image image = w->snapshot();
  for (unsigned i = 0; i < 3; ++i) {
    ui::Bounds row = bounds(*w, ui::ElementId("company", i));
    EXPECT_TRUE(pixel_is(image, row.right() - 4, row.center().y, SURFACE)) << i;
  }
  std::vector<std::string> all = texts(*w);
  auto timer = std::find(all.begin(), all.end(), "00:00:00");
  ASSERT_NE(timer, all.end());
  // The company line after the timer is empty, and "Today" follows it directly.
  EXPECT_EQ(*(timer + 1), "");
  EXPECT_EQ(*(timer + 2), "Today");
}

}  // namespace
}  // namespace kelozarne::app::views_testing
