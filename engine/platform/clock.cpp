/*
 * Gives monotonic time in microseconds from a source that can be replaced: the installed
 * ClockSource when it holds a callable, else the steady clock. getTime splits it into seconds and
 * microseconds, and secondsBetween takes differences.
 */
#include "engine/platform/clock.h"

#include <chrono>
#include <utility>

namespace engine {
namespace platform {

namespace {
ClockSource& source() {
    static ClockSource s;
    return s;
}
}  // namespace

std::int64_t monotonicMicros() {
    const ClockSource& s = source();
    if (s) return s();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int getTime(TimeValue* out) {
    if (!out) return 0;
    std::int64_t us = monotonicMicros();
    // Division truncates toward zero. So -1500000 gives sec -1 and rem -500000, and the step below
    // turns that into -2 s plus 500000 us.
    std::int64_t sec = us / 1000000;
    std::int64_t rem = us % 1000000;
    if (rem < 0) {  // floor for clocks that start below zero
        rem += 1000000;
        sec -= 1;
    }
    out->seconds = sec;
    out->microseconds = static_cast<std::int32_t>(rem);
    return 0;
}

// An empty source makes monotonicMicros fall back to the steady clock.
void setClockSource(ClockSource s) { source() = std::move(s); }

// Gives b minus a. A negative microsecond difference is simply added: (1 s, 900000) to (2 s,
// 100000) gives 1 - 0.8 = 0.2.
double secondsBetween(const TimeValue& a, const TimeValue& b) {
    return static_cast<double>(b.seconds - a.seconds) +
           static_cast<double>(b.microseconds - a.microseconds) / 1000000.0;
}

}  // namespace platform
}  // namespace engine
