#pragma once
// Random version-4 UUIDs: as request ids, and as the random numbers the activity tracker plans with.

#include <cstdint>
#include <string>

namespace kelozarne::app {

// Hyphenated lower-case text, 36 characters.
std::string new_request_id();

// The first 8 of a fresh UUID's 16 bytes, big-endian: the version bits lie in bits 12 to 15.
std::uint64_t random_from_uuid();

}  // namespace kelozarne::app
