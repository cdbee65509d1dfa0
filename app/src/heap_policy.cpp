#include "app/heap_policy.h"

#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under glibc's sliding defaults a large block first comes from mmap, then
// (the threshold having slid up once such a block is freed) from the top of
// the heap, and freeing it trims the heap again. The GL driver stages the
// vertices of every draw that reads client memory in such blocks, allocated
// and freed at every sprite-batch flush: each flush then grows the heap,
// faults its fresh pages in and gives them back, tens of milliseconds a
// frame on the first screens of a process. A download's receive buffer
// moves the same way between mmap and the heap with its size.
//
// Fixed thresholds keep the freed memory for the next block: blocks under
// 32 MiB come from the heap, and the heap is trimmed only past 64 MiB free at
// its top. The price is up to 64 MiB of freed heap kept resident.
void apply_heap_policy() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
#endif
}
