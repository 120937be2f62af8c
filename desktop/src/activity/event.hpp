#pragma once
#include <cstdint>
#include <variant>

namespace kelozarne::activity {

// What one tick asks of the controller.
struct Event {
  // Take this block's screenshot now; `at` is the tick's time.
  struct Screenshot {
    std::int64_t at = 0;
    bool operator==(const Screenshot&) const = default;
  };
  // An idle spell has ended: from its start to the time of the input that ended it.
  struct Idle {
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool operator==(const Idle&) const = default;
  };

  Event(Screenshot screenshot) : kind(screenshot) {}
  Event(Idle idle) : kind(idle) {}
  bool operator==(const Event&) const = default;

  std::variant<Screenshot, Idle> kind;
};

// The result of reporting one block.
enum class Outcome : std::uint8_t {
  Sent = 0,      // the service accepted the report
  Rejected = 1,  // refused for good (400, 403, 404 or 409)
  Failed = 2,    // anything else; the block is reported again in a later round
};

}  // namespace kelozarne::activity
