#include "clib/object/refobject.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace clib {

void refobject::add_ref() { count_.fetch_add(1, std::memory_order_relaxed); }

void refobject::del_ref() {
    std::int32_t old = count_.fetch_sub(1, std::memory_order_acq_rel);
    if (old == 1) {
        delete this;
        return;
    }
    if (old < 1) {
        std::fprintf(stderr, "refobject.cpp: del_ref: reference count below 1 (%d)\n", old);
        std::abort();
    }
}

}  // namespace clib
