#include <date/tz.h>

#include <chrono>

#include "app/local_zone.hpp"
#include "app/tracker_app.hpp"

namespace kelozarne::app {

namespace {

const date::time_zone* or_system(const date::time_zone* zone) {
  return zone ? zone : system_zone();
}

// The instant of local midnight on `day`: the earlier one when it occurs twice, 0 when it does not occur.
// Without a zone database the day is UTC's.
std::int64_t local_midnight(date::year_month_day day, const date::time_zone* zone) {
  const auto midnight = date::local_days(day);
  if (zone == nullptr) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(midnight.time_since_epoch()).count();
  }
  const auto info = zone->get_info(midnight);
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  switch (info.result) {
    case date::local_info::nonexistent:
      return 0;
    case date::local_info::ambiguous:
      // The first offset is the one in force before the clock was set back, so it gives the earlier instant.
    case date::local_info::unique:
      return duration_cast<milliseconds>(midnight.time_since_epoch() - info.first.offset).count();
  }
  return 0;
}

}  // namespace

std::pair<std::int64_t, std::int64_t> local_day(date::year_month_day day, const date::time_zone* zone) {
  zone = or_system(zone);
  const date::year_month_day last{date::year::max() / date::December / date::last};
  const date::year_month_day next =
      day == last ? day : date::year_month_day(date::sys_days(day) + date::days(1));
  return {local_midnight(day, zone), local_midnight(next, zone)};
}

std::pair<std::int64_t, std::int64_t> local_day(date::year_month_day day) {
  return local_day(day, nullptr);
}

date::year_month_day local_date(std::int64_t now_ms, const date::time_zone* zone) {
  const date::sys_time<std::chrono::milliseconds> instant{std::chrono::milliseconds(now_ms)};
  zone = or_system(zone);
  if (zone == nullptr) {
    return date::year_month_day(date::floor<date::days>(instant));
  }
  const auto local = zone->to_local(instant);
  return date::year_month_day(date::floor<date::days>(local));
}

}  // namespace kelozarne::app
