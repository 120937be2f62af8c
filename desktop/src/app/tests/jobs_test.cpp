// The screenshot job run on its own, and the small rules the controller builds on: local days,
// request ids, trimming.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>

#include "app/local_zone.hpp"
#include "app/request_id.hpp"
#include "backend/spawn.hpp"
#include "backend/text.hpp"
#include "tests/fixture.hpp"

namespace kelozarne::app::testing {
namespace {

class ScreenshotJobTest : public AppTest {
 protected:
  const std::string upload = company_path("c1", "/activity/screenshots");
  std::vector<std::chrono::milliseconds> waits;
  // The tracker that asked for the screenshot; it still runs unless a test resets it.
  std::shared_ptr<const int> tracking = std::make_shared<const int>(0);

  backend::Session session() {
    store_session();
    service.on("POST", REFRESH, reply(200, auth_body()));
    auto resumed = backend::spawn([this] {
                     return backend::Session::resume(service.url(), environment().platform);
                   }).wait();
    EXPECT_TRUE(resumed && *resumed);
    return std::move(**resumed);
  }

  void run(Capture capture = nullptr) { run_with(session(), std::move(capture)); }

  void run_with(backend::Session s, Capture capture = nullptr) {
    auto e = environment();
    auto job = backend::spawn([&, s, e, capture]() {
      return screenshot_job(
          s, "c1", 1234, tracking, capture ? capture : e.capture,
          [this](std::chrono::milliseconds d) -> asio::awaitable<void> {
            waits.push_back(d);
            co_return;
          },
          e.diagnostic);
    });
    ASSERT_TRUE(job.wait());
  }
};

TEST_F(ScreenshotJobTest, RetriesWithGrowingWaitsUntilAFinalAnswer) {
  using std::chrono::seconds;
  struct Case {
    std::vector<int> statuses;
    std::size_t attempts;
    std::vector<std::chrono::milliseconds> waits;
  };
  const Case cases[] = {
      {{200}, 1, {}},
      {{404}, 1, {}},
      {{400}, 1, {}},
      {{403}, 1, {}},
      {{409}, 1, {}},
      {{401, 200}, 2, {seconds(30)}},
      {{500, 500, 500, 500}, 4, {seconds(30), seconds(60), seconds(120)}},
      {{500, 503, 409}, 3, {seconds(30), seconds(60)}},
  };
  for (const auto& c : cases) {
    std::vector<Reply> replies;
    for (int status : c.statuses) {
      replies.push_back(status == 200 ? reply(200, R"({"id":"x","taken_at":1234})")
                                      : reply(status, api_error(status, "no")));
    }
    service.on("POST", upload, replies);
    const auto before = requests_to("POST", upload).size();
    waits.clear();
    run();
    const auto sent = requests_to("POST", upload);
    ASSERT_EQ(sent.size() - before, c.attempts) << c.statuses.front();
    EXPECT_EQ(waits, c.waits);
    // Every attempt of one job carries the same query, with a fresh id per job.
    for (std::size_t i = before; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].query, sent[before].query);
    }
    EXPECT_EQ(sent[before].query.rfind("taken_at=1234&request_id=", 0), 0u);
    if (before > 0) {
      EXPECT_NE(sent[before].query, sent[before - 1].query);
    }
  }
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(ScreenshotJobTest, FailedCaptureWritesOneLineAndUploadsNothing) {
  run([] {
    return std::expected<std::vector<std::uint8_t>, backend::ErrorChain>(
        std::unexpected(backend::ErrorChain(backend::CaptureError{"no screens"}).context("list screens")));
  });
  run([]() -> std::expected<std::vector<std::uint8_t>, backend::ErrorChain> {
    throw std::runtime_error("boom");
  });
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0], "screenshot failed: list screens: no screens");
  EXPECT_EQ(diagnostics[1].rfind("screenshot failed: ", 0), 0u);
  EXPECT_NE(diagnostics[1].find("boom"), std::string::npos);
  EXPECT_TRUE(requests_to("POST", upload).empty());
}

TEST_F(ScreenshotJobTest, NothingIsCapturedOnceItsTrackerHasStopped) {
  int captures = 0;
  tracking.reset();
  run([&] {
    ++captures;
    return std::expected<std::vector<std::uint8_t>, backend::ErrorChain>(std::vector<std::uint8_t>{1});
  });
  EXPECT_EQ(captures, 0);
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_TRUE(requests_to("POST", upload).empty());
}

TEST_F(ScreenshotJobTest, SignOutEndsTheRetriesOfAJobStartedBefore) {
  service.on("POST", upload, reply(503, api_error(503, "busy")));
  service.on("POST", LOGOUT, reply(204, ""));
  auto s = session();
  auto e = environment();
  auto job = backend::spawn([&, s, e]() {
    return screenshot_job(
        s, "c1", 1234, tracking, e.capture,
        [s](std::chrono::milliseconds) mutable -> asio::awaitable<void> {
          // The worker signs out while the job waits for its next attempt.
          co_await s.sign_out();
        },
        e.diagnostic);
  });
  ASSERT_TRUE(job.wait());
  EXPECT_EQ(requests_to("POST", upload).size(), 1u);
  EXPECT_EQ(requests_to("POST", LOGOUT).size(), 1u);
  EXPECT_EQ(requests_to("POST", REFRESH).size(), 1u);
  EXPECT_FALSE(store->secret(std::string(BUNDLE_ID), service.url()));
}

TEST(LocalDay, MidnightsOfTheZone) {
  using namespace date;
  struct Case {
    const char* zone;
    year_month_day day;
    std::int64_t from, to;
  };
  const Case cases[] = {
      {"Etc/UTC", 2025_y / June / 15, 1'749'945'600'000, 1'750'032'000'000},
      // Clocks went from 23:59:59 to 01:00 at the start of 2018-11-04: that midnight does not exist.
      {"America/Sao_Paulo", 2018_y / November / 4, 0, 1'541'383'200'000},
      {"America/Sao_Paulo", 2018_y / November / 3, 1'541'214'000'000, 0},
      // Clocks went back from 01:00 to 00:00 on 2020-11-01: the earlier midnight counts.
      {"America/Havana", 2020_y / November / 1, 1'604'203'200'000, 1'604'293'200'000},
      // A day with a change at 02:00 is 23 hours long.
      {"Europe/Berlin", 2025_y / March / 30, 1'743'289'200'000, 1'743'372'000'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(local_day(c.day, locate_zone(c.zone)), std::pair(c.from, c.to)) << c.zone;
  }
  const year_month_day last{year::max() / December / 31};
  const auto [from, to] = local_day(last, locate_zone("Etc/UTC"));
  EXPECT_EQ(from, to);
}

TEST(LocalDay, DateOfAnInstantFollowsTheZone) {
  using namespace date;
  EXPECT_EQ(local_date(NOW, locate_zone("Etc/UTC")), 2025_y / June / 15);
  EXPECT_EQ(local_date(NOW + 11 * 3'600'000, locate_zone("Asia/Tokyo")), 2025_y / June / 16);
}

// Sets TZ for one test and puts back what was there.
class ScopedTz {
 public:
  explicit ScopedTz(const char* value) {
    if (const char* old = std::getenv("TZ")) {
      old_ = old;
    }
    value ? ::setenv("TZ", value, 1) : ::unsetenv("TZ");
  }
  ~ScopedTz() { old_ ? ::setenv("TZ", old_->c_str(), 1) : ::unsetenv("TZ"); }

 private:
  std::optional<std::string> old_;
};

TEST(LocalZone, FoundAsTheCLibraryFindsIt) {
  namespace fs = std::filesystem;
  const fs::path zoneinfo = "/usr/share/zoneinfo";
  const fs::path dir = fs::path(::testing::TempDir()) / fmt::format("zones-{}", ::getpid());
  fs::remove_all(dir);
  fs::create_directories(dir / "etc");
  const fs::path link = dir / "etc/link", relative = dir / "etc/relative", copy = dir / "etc/copy";
  fs::create_symlink(zoneinfo / "Asia/Tokyo", link);
  fs::create_symlink(fs::relative(zoneinfo / "posix/Europe/Berlin", dir / "etc"), relative);
  // A copied file, as minimal images and some installers leave it: named by its data.
  fs::copy_file(zoneinfo / "America/Sao_Paulo", copy);

  struct Case {
    std::optional<std::string> tz;
    fs::path localtime;
    const char* zone;
  };
  const Case cases[] = {
      {std::nullopt, link, "Asia/Tokyo"},
      {std::nullopt, relative, "Europe/Berlin"},
      {std::nullopt, copy, "America/Sao_Paulo"},
      {std::nullopt, dir / "etc/missing", "Etc/UTC"},
      {"Europe/Berlin", link, "Europe/Berlin"},
      {":Asia/Kolkata", link, "Asia/Kolkata"},
      {(zoneinfo / "America/Sao_Paulo").string(), link, "America/Sao_Paulo"},
      {":" + copy.string(), link, "America/Sao_Paulo"},
      {"", link, "Etc/UTC"},
      {"No/Such_Zone", link, "Etc/UTC"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", link, "Etc/UTC"},
  };
  for (const auto& c : cases) {
    const auto* zone = find_zone(ZoneSources{c.tz, c.localtime, zoneinfo});
    ASSERT_NE(zone, nullptr) << c.localtime;
    EXPECT_EQ(zone->name(), c.zone) << c.tz.value_or("(unset)") << " " << c.localtime;
  }
  fs::remove_all(dir);
}

TEST(LocalZone, SystemZoneFollowsTz) {
  using namespace date;
  {
    ScopedTz tz("Asia/Tokyo");
    EXPECT_EQ(system_zone()->name(), "Asia/Tokyo");
    // Midnight in Tokyo is 15:00 UTC the day before; 15:00 UTC is past midnight there.
    EXPECT_EQ(local_day(2025_y / June / 15).first, 1'749'913'200'000);
    EXPECT_EQ(local_date(NOW + 3 * 3'600'000, nullptr), 2025_y / June / 16);
  }
  {
    ScopedTz tz(":America/Sao_Paulo");
    EXPECT_EQ(system_zone()->name(), "America/Sao_Paulo");
    EXPECT_EQ(local_day(2018_y / November / 4).first, 0);
  }
  {
    ScopedTz tz("Nowhere/Atlantis");
    EXPECT_EQ(system_zone()->name(), "Etc/UTC");
    EXPECT_EQ(local_date(NOW, nullptr), 2025_y / June / 15);
  }
}

TEST(RequestId, VersionFourInLowerCaseTextAndFreshEachTime) {
  const auto a = new_request_id();
  const auto b = new_request_id();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], '-');
    } else {
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(a[i])) &&
                  !std::isupper(static_cast<unsigned char>(a[i])));
    }
  }
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string_view("89ab").find(a[19]), std::string_view::npos);  // the RFC 4122 variant
  // The random number carries the UUID's version in bits 12 to 15.
  EXPECT_EQ((random_from_uuid() >> 12) & 0xF, 4u);
  // Ids come from random bytes asked of the kernel many at a time: none repeats across refills.
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const auto id = new_request_id();
    EXPECT_TRUE(seen.insert(id).second) << id;
    EXPECT_EQ(id[14], '4');
  }
}

TEST(Trim, UnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(backend::trim_white_space(" \t\u00A0\u3000a b\u2029\n"), "a b");
  EXPECT_EQ(backend::trim_white_space("\u200B x"), "\u200B x");  // zero-width space is not white space
  EXPECT_EQ(backend::trim_white_space("   "), "");
}

}  // namespace
}  // namespace kelozarne::app::testing
