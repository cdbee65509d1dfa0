#include "math/contract.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

// Prints the failed condition with its function, file and line to stderr, flushes the output so
// the message is written before abort, then aborts the process.
void contractFailed(const char* condition, const char* function, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", condition, function, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine
