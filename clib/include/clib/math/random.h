#pragma once
#include <cstdint>
#include <string>

namespace clib {

// A new random (version 4) UUID in its 36-character text form; returns 1.
int gen_uuid_string(std::string& out);

// A pseudo-random integer between a and b inclusive, in either order.
std::int32_t get_random(std::int32_t a, std::int32_t b);

}  // namespace clib
