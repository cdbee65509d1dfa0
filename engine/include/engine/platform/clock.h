#pragma once
// The one clock of the frame loop: monotonic, in microseconds, injectable.
//
// The frame drivers pace frames with it and the director measures its delta
// time with it, so a test that installs a fake source controls both.
#include <cstdint>
#include <functional>

namespace engine {
namespace platform {

// A point in time as seconds and microseconds (microseconds 0..999999).
struct TimeValue {
    std::int64_t seconds = 0;
    std::int32_t microseconds = 0;
};

// Microseconds on the monotonic clock (or on the installed source).
std::int64_t monotonicMicros();

// Fills the time value from monotonicMicros; null fills nothing. Returns 0.
int getTime(TimeValue* out);

// Replaces the clock (tests); an empty function restores the real one.
using ClockSource = std::function<std::int64_t()>;
void setClockSource(ClockSource source);

// Seconds from a to b (negative when b is earlier).
double secondsBetween(const TimeValue& a, const TimeValue& b);

}  // namespace platform
}  // namespace engine
