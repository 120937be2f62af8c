// The tracker's arithmetic at its edges: block bounds, the per-block cap, the active and idle
// thresholds, the screenshot plan, the hand-out rhythm, retention and forgetting removed time.
#include "activity/tracker.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelozarne::activity {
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
  t.tick(t0 + block_ms, 5'000, 0);
  t.tick(t0, 0, 0);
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

}  // namespace
}  // namespace kelozarne::activity
