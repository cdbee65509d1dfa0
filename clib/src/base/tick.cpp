/*
 * Gives a millisecond tick from the steady clock, counted from the first get_tick call, unless a
 * source installed with set_tick_source answers instead. The acquire load pairs with the release
 * store, so a source set on one thread is seen whole on others.
 */
#include "clib/base/tick.h"

#include <atomic>
#include <chrono>

namespace clib {

namespace {
std::atomic<tick_source> g_source{nullptr};

std::int64_t monotonic_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::int64_t get_tick() {
    if (tick_source s = g_source.load(std::memory_order_acquire)) return s();
    static const std::int64_t base = monotonic_ms();
    return monotonic_ms() - base;
}

void set_tick_source(tick_source source) { g_source.store(source, std::memory_order_release); }

}  // namespace clib
