/*
 * Reports a failed engine assertion to the debug log and to stderr, flushes stderr so the message
 * is written, then aborts the process.
 */
#include "engine/base/assert.h"

#include <cstdio>
#include <cstdlib>

#include "clib/base/log.h"

namespace engine {

void assertion_failed(const char* condition, const char* function, const char* file, int line) {
    clib::debug_log("[ENGINE ASSERT]: %s in %s (%s:%d)", condition, function, file, line);
    std::fprintf(stderr, "Assertion failed: %s, function %s, file %s, line %d.\n", condition, function, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine
