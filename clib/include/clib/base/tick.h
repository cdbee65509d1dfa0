#pragma once
#include <cstdint>

namespace clib {

// Milliseconds since the first call in the process (0 on the first call),
// read from a monotonic clock so wall-clock changes never move it.
std::int64_t get_tick();

// Tests replace the clock; null restores the real one.
using tick_source = std::int64_t (*)();
void set_tick_source(tick_source source);

}  // namespace clib
