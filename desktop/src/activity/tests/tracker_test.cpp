// The tracker's arithmetic at its edges: block bounds, the per-block cap, the active and idle
// thresholds, the screenshot plan, the hand-out rhythm, retention and forgetting removed time.
#include "activity/tracker.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kelozarne::activity {

void PrintTo(const Event& event, std::ostream* os) {
  if (const auto* idle = std::get_if<Event::Idle>(&event.kind)) {
    *os << "Idle{" << idle->from << ", " << idle->to << "}";
  } else {
    *os << "Screenshot{" << std::get<Event::Screenshot>(event.kind).at << "}";
  }
}

namespace {

using zarne_core::ActivityReport;
using zarne_core::TrackingSettings;

// Some Tuesday, at the start of a block.
constexpr std::int64_t t0 = 1'765'000'200'000;
static_assert(t0 % block_ms == 0);

Tracker tracker(bool screenshots = false, std::optional<std::int32_t> idle_minutes = std::nullopt) {
  return Tracker::create("c-1", TrackingSettings{false, screenshots, idle_minutes});
}

std::vector<std::int64_t> keys(const Tracker& t) {
  std::vector<std::int64_t> out;
  for (const auto& [start, counts] : t.blocks) {
    out.push_back(start);
  }
  return out;
}

TEST(Tracker, CreateStartsEmptyWithActivityOn) {
  const Tracker t = Tracker::create("c-7", TrackingSettings{false, true, 5});
  EXPECT_EQ(t.company_id, "c-7");
  EXPECT_EQ(t.settings, (TrackingSettings{true, true, 5}));
  EXPECT_FALSE(t.idle_since);
  EXPECT_FALSE(t.shot);
  EXPECT_TRUE(t.blocks.empty());
  EXPECT_EQ(t.last_sent, INT64_MIN);
}

TEST(Tracker, EachTimeCountsIntoTheBlockThatHoldsIt) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 0},
      {599'999, 0},
      {600'000, 600'000},
      {-1, -600'000},
      {-600'000, -600'000},
      {-600'001, -1'200'000},
      {t0 + 123'456, t0},
  };
  for (const auto& [now, block] : cases) {
    SCOPED_TRACE(now);
    Tracker t = tracker();
    t.tick(now, 0, 0);
    EXPECT_EQ(keys(t), std::vector<std::int64_t>{block});
  }
}

TEST(Tracker, ASecondIsActiveWhenTheLastInputIsUnder1500Ms) {
  const std::pair<std::uint64_t, Counts> cases[] = {
      {0, {1, 1}},
      {1'499, {1, 1}},
      {1'500, {0, 1}},
      {UINT64_MAX, {0, 1}},
  };
  for (const auto& [idle, counts] : cases) {
    SCOPED_TRACE(idle);
    Tracker t = tracker();
    t.tick(t0, idle, 0);
    EXPECT_EQ(t.blocks.at(t0), counts);
  }
}

TEST(Tracker, ABlockCountsAtMost600SecondsEvenWhenTicksShareASecond) {
  Tracker t = tracker();
  for (int i = 0; i < 600; ++i) {
    t.tick(t0 + 500'000, 0, 0);
  }
  EXPECT_EQ(t.blocks.at(t0), (Counts{600, 600}));
  t.tick(t0 + 599'999, 0, 0);
  EXPECT_EQ(t.blocks.at(t0), (Counts{600, 600}));
  t.tick(t0 + 600'000, 0, 0);
  EXPECT_EQ(t.blocks.at(t0 + 600'000), (Counts{1, 1}));
}

TEST(Tracker, WithoutIdleTimeNothingIsCountedNorDue) {
  Tracker t = tracker(false, 5);
  t.idle_since = t0 - 400'000;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(t.tick(t0 + i * 1'000, std::nullopt, 0).empty());
  }
  EXPECT_TRUE(t.blocks.empty());
  EXPECT_EQ(t.idle_since, t0 - 400'000) << "a spell neither starts nor ends without idle time";
  EXPECT_FALSE(t.due(t0 + 5'000, true));
  EXPECT_TRUE(t.take_all(t0 + 5'000).empty());
}

// One tick of a scripted run and what it must leave behind.
struct Step {
  std::int64_t now;
  std::optional<std::uint64_t> idle;
  std::uint64_t random;
  std::vector<Event> events;
  std::optional<Shot> shot;
  std::optional<std::int64_t> idle_since;
};

struct Script {
  std::string name;
  bool screenshots;
  std::optional<std::int32_t> idle_minutes;
  std::vector<Step> steps;
};

void run(const Script& script) {
  SCOPED_TRACE(script.name);
  Tracker t = tracker(script.screenshots, script.idle_minutes);
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    const Step& step = script.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(t.tick(step.now, step.idle, step.random), step.events);
    EXPECT_EQ(t.shot, step.shot);
    EXPECT_EQ(t.idle_since, step.idle_since);
  }
}

TEST(Tracker, ScreenshotPlan) {
  const std::int64_t end = t0 + block_ms;
  const std::vector<Script> scripts = {
      {"a remainder of 0 fires in the tick that plans",
       true,
       std::nullopt,
       {{t0, 0, 600'000, {Event::Screenshot{t0}}, Shot{t0, t0, true}, std::nullopt},
        {t0 + 1'000, 0, 0, {}, Shot{t0, t0, true}, std::nullopt}}},
      {"a plan made at offset 599,999 can only be at now",
       true,
       std::nullopt,
       {{end - 1, 0, 987'654'321, {Event::Screenshot{end - 1}}, Shot{t0, end - 1, true}, std::nullopt}}},
      {"the moment lies before the block's end and fires once reached",
       true,
       std::nullopt,
       {{t0 + 100'000, 0, 499'999 + 3 * 500'000, {}, Shot{t0, end - 1, false}, std::nullopt},
        {end - 2, 0, 7, {}, Shot{t0, end - 1, false}, std::nullopt},
        {end - 1, 0, 7, {Event::Screenshot{end - 1}}, Shot{t0, end - 1, true}, std::nullopt}}},
      {"a late tick fires with its own time",
       true,
       std::nullopt,
       {{t0, std::nullopt, 250'000, {}, Shot{t0, t0 + 250'000, false}, std::nullopt},
        {t0 + 300'000,
         std::nullopt,
         1,
         {Event::Screenshot{t0 + 300'000}},
         Shot{t0, t0 + 250'000, true},
         std::nullopt}}},
      {"an untaken plan of an earlier block is replaced",
       true,
       std::nullopt,
       {{t0, 0, 599'999, {}, Shot{t0, end - 1, false}, std::nullopt},
        {end + 10, 0, 100, {}, Shot{end, end + 110, false}, std::nullopt}}},
      {"screenshots off plans nothing", false, std::nullopt, {{t0, 0, 0, {}, std::nullopt, std::nullopt}}},
  };
  for (const Script& script : scripts) {
    run(script);
  }
}

TEST(Tracker, IdleSpells) {
  const std::vector<Script> scripts = {
      {"five minutes: 299,999 is not idle, 300,000 starts a spell, less ends it",
       false,
       5,
       {{t0, 299'999, 0, {}, std::nullopt, std::nullopt},
        {t0 + 1'000, 300'000, 0, {}, std::nullopt, t0 + 1'000 - 300'000},
        {t0 + 2'000, 301'000, 0, {}, std::nullopt, t0 + 1'000 - 300'000},
        {t0 + 3'000, 900'000, 0, {}, std::nullopt, t0 + 1'000 - 300'000},
        {t0 + 4'000, std::nullopt, 0, {}, std::nullopt, t0 + 1'000 - 300'000},
        {t0 + 5'000,
         299'999,
         0,
         {Event::Idle{t0 + 1'000 - 300'000, t0 + 5'000 - 299'999}},
         std::nullopt,
         std::nullopt},
        {t0 + 6'000, 0, 0, {}, std::nullopt, std::nullopt}}},
      {"a screenshot comes before the idle event of the same tick",
       true,
       5,
       {{t0 - 1'000,
         400'000,
         0,
         {Event::Screenshot{t0 - 1'000}},
         Shot{t0 - block_ms, t0 - 1'000, true},
         t0 - 401'000},
        {t0,
         200,
         0,
         {Event::Screenshot{t0}, Event::Idle{t0 - 401'000, t0 - 200}},
         Shot{t0, t0, true},
         std::nullopt}}},
      {"zero minutes: a spell starts at once and never ends",
       false,
       0,
       {{t0, 0, 0, {}, std::nullopt, t0}, {t0 + 1'000, 0, 0, {}, std::nullopt, t0}}},
      {"negative minutes: never idle", false, -1, {{t0, UINT64_MAX / 2, 0, {}, std::nullopt, std::nullopt}}},
  };
  for (const Script& script : scripts) {
    run(script);
  }
}

TEST(Tracker, SettingsWithoutAThresholdCloseAnOpenSpell) {
  Tracker t = tracker(false, 5);
  t.tick(t0, 600'000, 0);
  ASSERT_EQ(t.idle_since, t0 - 600'000);
  t.settings.idle_minutes.reset();
  EXPECT_TRUE(t.tick(t0 + 1'000, std::nullopt, 0).empty()) << "without idle time the spell stays open";
  EXPECT_EQ(t.tick(t0 + 2'000, 10'000'000, 0),
            (std::vector<Event>{Event::Idle{t0 - 600'000, t0 + 2'000 - 10'000'000}}));
  EXPECT_FALSE(t.idle_since);
  EXPECT_TRUE(t.tick(t0 + 3'000, 10'000'000, 0).empty());
}

TEST(Tracker, DueHandsOutEveryBlockOldestFirstAtMostEveryMinute) {
  Tracker t = tracker();
  t.tick(t0, 0, 0);
  t.tick(t0 + block_ms, 5'000, 0);
  const std::vector<ActivityReport> both = {{t0, 1, 1}, {t0 + block_ms, 0, 1}};

  const std::int64_t first = t0 + block_ms + 1'000;
  EXPECT_EQ(t.due(first, false), both) << "the first call hands out at once";
  EXPECT_EQ(t.last_sent, first);
  EXPECT_FALSE(t.due(first + 59'999, false));
  EXPECT_EQ(t.last_sent, first);
  EXPECT_EQ(t.due(first + 60'000, false), both) << "handing out removes nothing";
  EXPECT_EQ(t.due(first + 60'001, true), both);
  EXPECT_EQ(t.last_sent, first + 60'001);
  EXPECT_EQ(t.take_all(first + 60'002), both);
}

TEST(Tracker, RetentionKeepsABlockExactly172200000MsOld) {
  const std::pair<std::int64_t, std::vector<ActivityReport>> cases[] = {
      {t0 + 172'200'000, {{t0, 1, 1}, {t0 + block_ms, 1, 1}}},
      {t0 + 172'200'001, {{t0 + block_ms, 1, 1}}},
      {t0 + block_ms + 172'200'001, {}},
  };
  for (const auto& [now, reports] : cases) {
    SCOPED_TRACE(now);
    Tracker t = tracker();
    t.tick(t0, 0, 0);
    t.tick(t0 + block_ms, 0, 0);
    if (reports.empty()) {
      EXPECT_FALSE(t.due(now, true));
      EXPECT_EQ(t.last_sent, INT64_MIN) << "nothing handed out";
    } else {
      EXPECT_EQ(t.due(now, false), reports);
    }
    EXPECT_EQ(t.blocks.size(), reports.size());
  }
}

TEST(Tracker, ForgetRemovesOnlyBlocksWhollyInsideTheInterval) {
  const std::int64_t b0 = t0, b1 = t0 + block_ms, b2 = t0 + 2 * block_ms;
  const std::tuple<std::string, std::int64_t, std::int64_t, std::vector<std::int64_t>> cases[] = {
      {"exactly one block", b1, b1 + block_ms, {b0, b2}},
      {"one millisecond short", b1, b1 + block_ms - 1, {b0, b1, b2}},
      {"starting one millisecond late", b1 + 1, b2 + block_ms, {b0, b1}},
      {"all three", b0, b2 + block_ms, {}},
      {"edges overlapped keep their counts", b0 + 1, b2 + block_ms - 1, {b0, b2}},
      {"reversed interval", b2 + block_ms, b0, {b0, b1, b2}},
  };
  for (const auto& [name, from, to, left] : cases) {
    SCOPED_TRACE(name);
    Tracker t = tracker();
    for (const std::int64_t block : {b0, b1, b2}) {
      t.tick(block, 0, 0);
    }
    t.idle_since = b0;
    t.last_sent = b1;
    t.forget(from, to);
    EXPECT_EQ(keys(t), left);
    EXPECT_EQ(t.idle_since, b0);
    EXPECT_EQ(t.last_sent, b1);
  }
}

// A machine's three clocks, each from an origin of its own. A sleep moves the wall clock and the
// clock that runs on through suspend; a step moves the wall clock alone.
struct Machine {
  Now now{t0 + 123'000, 7'000'000, 3'000'000};
  void pass(std::int64_t ms) {
    now.wall += ms;
    now.elapsed += ms;
    now.awake += ms;
  }
  void sleep(std::int64_t ms) {
    now.wall += ms;
    now.elapsed += ms;
  }
  void step(std::int64_t ms) { now.wall += ms; }
};

// A tick `after` awake milliseconds with the given idle time, or a sleep or a step of the wall clock.
struct Op {
  enum Kind { Tick, Sleep, Step } kind;
  std::int64_t ms;
  std::uint64_t idle = 0;
};
Op tick_after(std::int64_t ms, std::uint64_t idle) {
  return {Op::Tick, ms, idle};
}
Op sleep_for(std::int64_t ms) {
  return {Op::Sleep, ms};
}
Op step_by(std::int64_t ms) {
  return {Op::Step, ms};
}

TEST(Tracker, IdleSpellsAcrossASleepOrAStepOfTheWallClock) {
  constexpr std::int64_t minute = 60'000;
  // The machine's wall clock at the first tick.
  const std::int64_t w = Machine{}.now.wall + 1'000;
  struct Case {
    std::string name;
    std::vector<Op> ops;
    std::vector<Event> idle;  // every Idle event of the run
  };
  const Case cases[] = {
      {"asleep right after work: the spell runs from the last input to the first input after resume",
       {tick_after(1'000, 300), sleep_for(30 * minute), tick_after(1'000, 1'300), tick_after(1'000, 2'300),
        tick_after(1'000, 200)},
       {Event::Idle{w - 300, w + 3'000 + 30 * minute - 200}}},
      {"input in the first tick after resume ends the spell the sleep opened",
       {tick_after(1'000, 300), sleep_for(30 * minute), tick_after(1'000, 200)},
       {Event::Idle{w - 300, w + 1'000 + 30 * minute - 200}}},
      {"idle past the threshold before the sleep",
       {tick_after(1'000, 400'000), sleep_for(30 * minute), tick_after(1'000, 401'000),
        tick_after(1'000, 200)},
       {Event::Idle{w - 400'000, w + 2'000 + 30 * minute - 200}}},
      {"a short sleep adds to the idle time around it",
       {tick_after(1'000, minute), sleep_for(3 * minute), tick_after(1'000, minute + 1'000),
        tick_after(59'000, 2 * minute), tick_after(1'000, 100)},
       {Event::Idle{w - minute, w + 3 * minute + 61'000 - 100}}},
      {"a short sleep after work ended by input is no spell",
       {tick_after(1'000, 300), sleep_for(minute), tick_after(1'000, 200)},
       {}},
      {"a forward step of the wall clock is not time away",
       {tick_after(1'000, 300), step_by(30 * minute), tick_after(1'000, 1'300), tick_after(1'000, 200)},
       {}},
      {"a spell across a backward step is told on the corrected clock and ends after it starts",
       {tick_after(1'000, 300'000), step_by(-400'000), tick_after(1'000, 301'000), tick_after(1'000, 200)},
       {Event::Idle{w - 300'000 - 400'000, w + 2'000 - 400'000 - 200}}},
      {"a spell across a forward step keeps its length",
       {tick_after(1'000, 300'000), step_by(30 * minute), tick_after(1'000, 301'000), tick_after(1'000, 200)},
       {Event::Idle{w - 300'000 + 30 * minute, w + 2'000 + 30 * minute - 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tracker t = tracker(false, 5);
    Machine machine;
    std::vector<Event> idle;
    for (const Op& op : c.ops) {
      if (op.kind == Op::Sleep) {
        machine.sleep(op.ms);
      } else if (op.kind == Op::Step) {
        machine.step(op.ms);
      } else {
        machine.pass(op.ms);
        for (const Event& e : t.tick(machine.now, op.idle, 0)) {
          idle.push_back(e);
        }
      }
    }
    EXPECT_EQ(idle, c.idle);
  }
}

TEST(Tracker, ABackwardStepReopensNoBlockPlansNoSecondShotAndKeepsTheReportRhythm) {
  const std::int64_t b0 = t0, b1 = t0 + block_ms;
  Tracker t = tracker(true);
  Machine machine;
  machine.now.wall = b1 - 1'000;
  EXPECT_EQ(t.tick(machine.now, 0, 0), std::vector<Event>{Event::Screenshot{b1 - 1'000}});
  machine.pass(1'000);
  EXPECT_TRUE(t.tick(machine.now, 0, 10'000).empty()) << "b1's screenshot is planned at b1 + 10 s";
  EXPECT_EQ(t.due(machine.now, false), (std::vector<ActivityReport>{{b0, 1, 1}, {b1, 1, 1}}));
  t.blocks.erase(b0);  // reported after its end: the controller drops it

  // The wall clock steps back five minutes, into b0.
  machine.step(-300'000);
  for (int second = 1; second <= 59; ++second) {
    machine.pass(1'000);
    EXPECT_TRUE(t.tick(machine.now, 0, 0).empty()) << "no second screenshot for b0, at second " << second;
  }
  EXPECT_EQ(keys(t), std::vector<std::int64_t>{b1}) << "b0 is not counted again";
  EXPECT_TRUE(t.has_ended(b0, machine.now.wall)) << "though the wall clock reads inside it";
  EXPECT_FALSE(t.has_ended(b1, machine.now.wall));
  EXPECT_EQ(t.blocks.at(b1), (Counts{60, 60}));
  EXPECT_FALSE(t.due(machine.now, false)) << "59 s after the hand-out";
  machine.pass(1'000);
  EXPECT_EQ(t.due(machine.now, false), (std::vector<ActivityReport>{{b1, 60, 60}}))
      << "a minute after the last hand-out, whatever the wall clock says";

  // b1's screenshot comes once, when the wall clock reaches its moment.
  int shots = 0;
  while (machine.now.wall + 1'000 < b1 + block_ms) {
    machine.pass(1'000);
    shots += static_cast<int>(t.tick(machine.now, 0, 0).size());
    if (machine.now.wall == b1 + 10'000) {
      EXPECT_EQ(shots, 1);
    }
  }
  EXPECT_EQ(shots, 1);
}

}  // namespace
}  // namespace kelozarne::activity
