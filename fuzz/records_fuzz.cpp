// Whatever the record reader accepts, the writer writes, and the reader reads that back as the same value:
// for every answer record, alone, in a list and as an optional.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "zarne_core/mobile.hpp"
#include "zarne_core/records.hpp"

namespace {

template <class T>
void round_trip(std::string_view body) {
  const auto read = zarne_core::from_json<T>(body);
  if (!read)
    return;
  const std::string written = zarne_core::to_json(*read);
  const auto again = zarne_core::from_json<T>(written);
  if (!again) {
    std::fprintf(stderr, "%s: the reader refuses what the writer wrote: %s\n", typeid(T).name(),
                 written.c_str());
    std::abort();
  }
  if (!(*again == *read) || zarne_core::to_json(*again) != written) {
    std::fprintf(stderr, "%s: read back differs: %s\n", typeid(T).name(), written.c_str());
    std::abort();
  }
}

template <class... T>
void every_form(std::string_view body) {
  (round_trip<T>(body), ...);
  (round_trip<std::vector<T>>(body), ...);
  (round_trip<std::optional<T>>(body), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarne_core;
  every_form<mobile::MobileAuth, User, Company, ActiveSession, TimeSession, WorkDay, DaySession, DayBreak,
             TrackingSettings, ScreenshotRef, ApiError>(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
