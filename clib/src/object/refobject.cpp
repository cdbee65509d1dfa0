#include "clib/object/refobject.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace clib {

void refobject::add_ref() { count_.fetch_add(1, std::memory_order_relaxed); }

void refobject::del_ref() {
    // The caller holds the only reference: nobody else can take one now, so
    // the object goes without a locked decrement (most objects die with the
    // reference they were born with). The acquire pairs with the releases of
    // the references dropped before, as the decrement's would.
    if (count_.load(std::memory_order_acquire) == 1) {
        count_.store(0, std::memory_order_relaxed);
        delete this;
        return;
    }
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
