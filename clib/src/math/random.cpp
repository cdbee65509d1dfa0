/*
 * Produces random UUID strings and uniform integers in an inclusive range, each guarded by its own
 * function-local mutex over a lazily built shared generator.
 */
#include "clib/math/random.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <mutex>
#include <random>

namespace clib {

int gen_uuid_string(std::string& out) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    static boost::uuids::random_generator gen;
    out = boost::uuids::to_string(gen());
    return 1;
}

std::int32_t get_random(std::int32_t a, std::int32_t b) {
    if (a == b) return a;
    static std::mutex mutex;
    // Seeded once, on the first call with a != b, from the system clock.
    static std::mt19937_64 engine(static_cast<std::uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    std::int64_t lo = a < b ? a : b;
    std::int64_t hi = a < b ? b : a;
    // Example: a = INT32_MIN, b = INT32_MAX gives span 2^32; 64-bit arithmetic keeps this from
    // overflowing.
    std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;  // at most 2^32, never 0
    std::lock_guard<std::mutex> lock(mutex);
    std::uniform_int_distribution<std::uint64_t> dist(0, span - 1);
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(dist(engine)));
}

}  // namespace clib
