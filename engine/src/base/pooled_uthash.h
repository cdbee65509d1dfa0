#pragma once
// uthash with its memory taken from the pooled allocator. uthash expands these
// macros where its operations are used, so this header goes after every other
// include that may pull in uthash.h. Running out of memory ends the process.
#include <uthash.h>

#include <cstdlib>

#include "clib/memory/memory_manager.h"

#undef uthash_malloc
#undef uthash_free
#undef uthash_fatal
#define uthash_malloc(sz) (::clib::memory_manager::get_mutable_instance().allocate(sz))
#define uthash_free(ptr, sz) (::clib::memory_manager::get_mutable_instance().free(ptr))
#define uthash_fatal(msg) (::std::exit(-1))
